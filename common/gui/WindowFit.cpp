#include "common/gui/WindowFit.h"

#include "common/gui/WrappedLabel.h"
#include "common/gui/WrappedTextArea.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace {
QMargins windowFitMarginsOf(const QWidget *w)
{
    const QRect inner = w->geometry();
    const QRect outer = w->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

bool windowFitFramed(const QMargins &m)
{
    return m.top() > 0 || m.left() > 0;
}

// A usual title bar and border, for a window not framed yet whose owner is not framed either.
constexpr QMargins kWindowFitUsualFrame(4, 30, 4, 4);
} // namespace

QMargins WindowFit::frameOf(const QWidget *window)
{
    if (window->isVisible()) {
        const QMargins own = windowFitMarginsOf(window);
        if (windowFitFramed(own))
            return own;
    }
    if (const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        owner && owner->isVisible()) {
        const QMargins theirs = windowFitMarginsOf(owner);
        if (windowFitFramed(theirs))
            return theirs;
    }
    return kWindowFitUsualFrame;
}

void WindowFit::holdText(QWidget *window, WrappedTextArea *text, int width, bool fixed, int minimumHeight)
{
    QLayout *layout = window->layout();
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!layout || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(window);
    // A window framed already keeps its place; one being shown stands over its owner, or in the screen's middle.
    const bool framed = window->isVisible() && windowFitFramed(windowFitMarginsOf(window));
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    const QPoint centre = framed                        ? window->geometry().center()
                          : owner && owner->isVisible() ? owner->frameGeometry().center()
                                                        : area.center();
    const auto heightAt = [layout, minimumHeight](int w) {
        return qMax(minimumHeight,
                    layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height());
    };
    const auto widthFor = [layout, width] {
        layout->activate();
        return qMax(width, layout->totalMinimumSize().width());
    };
    const auto apply = [window, fixed](int w, int h) {
        if (fixed) {
            window->setFixedSize(w, h);
        } else {
            window->setMinimumSize(w, h);
            window->resize(w, h);
        }
    };
    const int widest = text->label()->widestLine();
    // First as tall as the whole text; then, if the window would stand past the screen's free area, the text is
    // given that much less and scrolls.
    text->setLimits(widest, QWIDGETSIZE_MAX);
    int w = widthFor();
    int h = heightAt(w);
    const int room = area.height() - frame.top() - frame.bottom();
    if (h > room) {
        // What the window takes beside the text, with the text held to half the room (a text this tall fills
        // that); the text is then given the rest. The window is never sized to the whole text: thousands of lines
        // would make it taller than any window the X server maps.
        const int half = qMax(1, room / 2);
        text->setLimits(widest, half);
        w = widthFor();
        const int beside = heightAt(w) - text->tallest();
        text->setLimits(widest, room - beside);
        w = widthFor();
        h = qMin(heightAt(w), room);
    }
    w = qMin(w, area.width() - frame.left() - frame.right());
    apply(w, h);
    // Centred where it was, and inside the free area with its frame.
    const int left = qBound(area.left() + frame.left(), centre.x() - w / 2, area.right() + 1 - frame.right() - w);
    const int top = qBound(area.top() + frame.top(), centre.y() - h / 2, area.bottom() + 1 - frame.bottom() - h);
    // A framed window is moved by its frame; one not shown yet by its own corner (the frame comes around it).
    window->move(framed ? QPoint(left, top) - QPoint(frame.left(), frame.top()) : QPoint(left, top));
}

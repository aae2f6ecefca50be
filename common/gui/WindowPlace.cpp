#include "common/gui/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {
// A window manager frames a window some time after it is shown; without one the frame never comes. The outer
// place is put right once the frame is known, or given up after this long.
constexpr int kFrameWaitMs = 3000;
// The frame of a placed window is waited for this long once the program is free to hear of it: a window that
// does long work as it is shown (and a busy machine) must not use up the wait before the frame can come.
constexpr int kPlacedFrameWaitMs = 10000;
constexpr int kFrameLookMs = 50;

QMargins frameMarginsOf(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                    frame.bottom() - inner.bottom());
}

// Watches one window being shown, placed (moved or resized while visible) and hidden.
class WindowWatcher : public QObject
{
public:
    WindowWatcher(QWidget *window, const QString &name) : QObject(window), m_window(window)
    {
        setObjectName(name);
        window->installEventFilter(this);
    }

protected:
    virtual void shown() = 0;
    virtual void placed() = 0;
    virtual void hidden() = 0;
    // While the window manager reparents a window the platform may report a frame that only adds to its right and
    // bottom; moving by that would leave the title bar above the place. A frame counts once it lies above or left.
    bool framed() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        return frame != inner && frame.contains(inner) && frame.topLeft() != inner.topLeft();
    }

    QWidget *m_window;

private:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Show)
            shown();
        else if ((type == QEvent::Move || type == QEvent::Resize) && m_window->isVisible())
            placed();
        else if (type == QEvent::Hide)
            hidden();
        return false;
    }
};

// Until the window manager has framed a window, Qt knows no frame: a place set then is the inner area's, and
// the title bar would lie above it. Once the frame is known the outer place is set again, now exactly.
class FrameFitter : public WindowWatcher
{
public:
    // fittedTo: the frame the place was set with already, when one was known (it is fitted again only once the
    // frame has grown).
    FrameFitter(QWidget *window, const QRect &outer, std::optional<QMargins> fittedTo = std::nullopt)
        : WindowWatcher(window, name()), m_outer(outer), m_done(fittedTo.has_value()),
          m_fittedTo(fittedTo.value_or(QMargins()))
    {
        // Only the last place counts.
        const auto older = window->findChildren<QObject *>(name(), Qt::FindDirectChildrenOnly);
        for (QObject *o : older)
            if (o != this)
                delete o;
        if (window->isVisible())
            shown();
    }
    static QString name() { return QStringLiteral("zelvaneFrameFitter"); }

protected:
    void shown() override
    {
        // A frame the platform knows as it maps the window moves nothing: look once the mapping is done, and only
        // from then on count the wait.
        QTimer::singleShot(0, this, [this] {
            if (m_window->isVisible())
                placed();
            // Watched for the whole wait even when fitted at once: the frame may still be completed.
            QTimer::singleShot(kPlacedFrameWaitMs, this, &QObject::deleteLater);
            // The frame's size may come after the last move or resize the window manager sends: look again
            // now and then rather than wait for an event that may not come.
            auto *look = new QTimer(this);
            look->setInterval(kFrameLookMs);
            connect(look, &QTimer::timeout, this, [this] {
                if (m_window->isVisible())
                    placed();
            });
            look->start();
        });
    }
    void placed() override
    {
        if (m_window->isMaximized() || m_window->isFullScreen() || !framed())
            return;
        // The window manager may report the frame part-made (its title bar before its borders) and complete it
        // later: a place fitted to a part of the frame would leave the window larger than its place and up-left
        // of it, and be saved so. While the wait lasts, a frame grown since the fit is fitted again. A frame that
        // only shrank is the maximised one, still reported just after a restore: the window manager puts the
        // normal place back itself. A move or resize of the user's keeps the frame as it was and is left alone.
        const QMargins frame = frameMargins();
        const bool grown = frame != m_fittedTo && frame.left() >= m_fittedTo.left() &&
                           frame.top() >= m_fittedTo.top() && frame.right() >= m_fittedTo.right() &&
                           frame.bottom() >= m_fittedTo.bottom();
        if (m_done && !grown)
            return;
        m_done = true;
        m_fittedTo = frame;
        // Framed now: move() places the frame, the inner size is the outer one less the frame. The frame may make
        // the smallest size larger than the place, which then is kept whole on its screen at that size.
        const QSize smallest = WindowPlace::smallestFrame(m_window);
        const QRect outer = smallest.width() > m_outer.width() || smallest.height() > m_outer.height()
                                ? WindowPlace::onScreens(QRect(m_outer.topLeft(), m_outer.size().expandedTo(smallest)))
                                : m_outer;
        m_window->move(outer.topLeft());
        m_window->resize(outer.size() - (m_window->frameGeometry().size() - m_window->geometry().size()));
    }
    void hidden() override { deleteLater(); }

private:
    QMargins frameMargins() const { return frameMarginsOf(m_window); }

    QRect m_outer;
    bool m_done = false;
    QMargins m_fittedTo;
};

// Keeps a window that has no stored place whole on its screen each time it is shown: once the window manager
// has placed and framed it, or at once where the frame is already known, or after the wait where none comes.
class ScreenKeeper : public WindowWatcher
{
public:
    explicit ScreenKeeper(QWidget *window) : WindowWatcher(window, name())
    {
        m_wait.setSingleShot(true);
        m_wait.setInterval(kFrameWaitMs);
        connect(&m_wait, &QTimer::timeout, this, &ScreenKeeper::keep);
    }
    static QString name() { return QStringLiteral("zelvaneScreenKeeper"); }

protected:
    void shown() override
    {
        m_wait.start();
        // The platform places the window as it maps it; a frame already known is there once that is done.
        QTimer::singleShot(0, this, [this] {
            if (m_wait.isActive() && framed())
                keep();
        });
    }
    void placed() override
    {
        if (m_wait.isActive() && framed())
            keep();
    }
    void hidden() override { m_wait.stop(); }

private:
    void keep()
    {
        m_wait.stop();
        if (m_window->isVisible())
            WindowPlace::keepOnScreen(m_window);
    }

    QTimer m_wait;
};

int64_t overlap(int64_t start, int64_t extent, int64_t areaStart, int64_t areaExtent)
{
    const int64_t from = std::max(start, areaStart);
    const int64_t to = std::min(start + std::max<int64_t>(extent, 0), areaStart + areaExtent);
    return std::max<int64_t>(0, to - from);
}

// A value read from a file may be anything; ±2^40 pixels is beyond any screen, and sums of such stay far from
// the 64-bit limit.
int64_t bounded(int64_t v)
{
    constexpr int64_t limit = int64_t(1) << 40;
    return std::clamp(v, -limit, limit);
}
} // namespace

QList<QRect> WindowPlace::screenAreas()
{
    QList<QRect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    const auto screens = QGuiApplication::screens();
    for (const QScreen *s : screens)
        if (s != primary)
            areas.append(s->availableGeometry());
    if (areas.isEmpty())
        areas.append(QRect(0, 0, 1024, 768));
    return areas;
}

QRect WindowPlace::screenFor(const Wanted &wanted, const QList<QRect> &areas)
{
    if (areas.isEmpty())
        return QRect(0, 0, 1024, 768);
    const int64_t left = bounded(wanted.left), top = bounded(wanted.top);
    const int64_t width = bounded(wanted.width), height = bounded(wanted.height);
    QRect best = areas.first();
    int64_t bestArea = 0;
    for (const QRect &a : areas) {
        const int64_t held = overlap(left, width, a.x(), a.width()) * overlap(top, height, a.y(), a.height());
        if (held > bestArea) {
            bestArea = held;
            best = a;
        }
    }
    return best;
}

WindowPlace::Wanted WindowPlace::fitted(Wanted wanted, const QRect &area, int margin)
{
    // One axis: first moved inside, then shrunk when it is still too large.
    auto fit = [margin](int64_t &pos, int64_t &extent, int64_t areaStart, int64_t areaExtent) {
        pos = bounded(pos);
        extent = std::max<int64_t>(0, bounded(extent));
        const int64_t low = areaStart + margin;
        const int64_t high = areaStart + areaExtent - margin;
        if (pos < low)
            pos = low;
        if (pos + extent > high) {
            pos = std::max(low, high - extent);
            if (pos + extent > high)
                extent = std::max<int64_t>(0, high - pos);
        }
    };
    fit(wanted.left, wanted.width, area.x(), area.width());
    fit(wanted.top, wanted.height, area.y(), area.height());
    return wanted;
}

void WindowPlace::setFrame(QWidget *window, const QRect &outer)
{
    if (!window)
        return;
    const QSize extra = window->frameGeometry().size() - window->geometry().size();
    // move() places the frame of a window not created yet and of a framed one; a window created but not framed yet
    // (placed while it is being shown) would get its inner area there, the title bar above it. Its native window
    // is asked for the frame's place instead, and its size is set once the frame is known.
    window->move(outer.topLeft());
    window->resize(outer.size() - extra);
    if (extra.isNull()) {
        if (QWindow *native = window->windowHandle())
            native->setFramePosition(outer.topLeft());
        new FrameFitter(window, outer);
    } else if (window->isVisible()) {
        // A frame known only in part (the title bar before the borders, while the window manager frames a window
        // just shown) is fitted again once it is whole.
        new FrameFitter(window, outer, frameMarginsOf(window));
    }
}

QRect WindowPlace::onScreens(const QRect &outer)
{
    const Wanted wanted{outer.x(), outer.y(), outer.width(), outer.height()};
    const Wanted kept = fitted(wanted, screenFor(wanted, screenAreas()));
    return QRect(int(kept.left), int(kept.top), int(kept.width), int(kept.height));
}

QSize WindowPlace::smallestFrame(const QWidget *window)
{
    const QSize extra = window->frameGeometry().size() - window->geometry().size();
    return window->minimumSize().expandedTo(window->minimumSizeHint()) + extra;
}

void WindowPlace::setCentred(QWidget *window, const QSize &outer)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    const QRect area = screenFor({frame.x(), frame.y(), frame.width(), frame.height()}, screenAreas());
    // 64-bit: the size may be a picture's, of any size.
    const int64_t left = area.x() + (int64_t(area.width()) - outer.width()) / 2;
    const int64_t top = area.y() + (int64_t(area.height()) - outer.height()) / 2;
    const Wanted kept = fitted({left, top, outer.width(), outer.height()}, area);
    setFrame(window, QRect(int(kept.left), int(kept.top), int(kept.width), int(kept.height)));
}

void WindowPlace::keepOnScreen(QWidget *window)
{
    if (!window || window->isMaximized() || window->isFullScreen() || window->isMinimized())
        return;
    const QRect frame = window->frameGeometry();
    const QRect outer = onScreens(frame);
    if (outer != frame)
        setFrame(window, outer);
}

void WindowPlace::keepOnScreenWhenShown(QWidget *window)
{
    if (window && !window->findChild<QObject *>(ScreenKeeper::name(), Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}

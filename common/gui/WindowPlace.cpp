#include "common/gui/WindowPlace.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {
// A window manager frames a window some time after it is shown; without one the frame never comes. The outer
// place is put right once the frame is known, or given up after this long.
constexpr int kFrameWaitMs = 3000;
// The frame of a placed window is waited for this long once the program is free to hear of it: a window that
// does long work as it is shown (and a busy machine) must not use up the wait before the frame can come.
constexpr int kPlacedFrameWaitMs = 10000;
constexpr int kFrameLookMs = 50;

std::function<qint64()> &placeClock()
{
    static std::function<qint64()> clock;
    return clock;
}

// Milliseconds on the placers' clock: the steady clock, or a test's.
qint64 placeNow()
{
    if (placeClock())
        return placeClock()();
    static QElapsedTimer steady;
    if (!steady.isValid())
        steady.start();
    return steady.elapsed();
}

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
    virtual void stateChanged() {}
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
        else if (type == QEvent::WindowStateChange)
            stateChanged();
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
        : WindowWatcher(window, name()), m_outer(outer), m_placedAt(outer.topLeft()), m_done(fittedTo.has_value()),
          m_fittedTo(fittedTo.value_or(QMargins()))
    {
        // Only the last place counts. The window manager may still answer a move an older place asked for, after
        // this one's: that answer is put right as this place's own late answers are (placed()).
        // Found by its name: the class has no meta-object of its own to be told apart by.
        const auto older = window->findChildren<QObject *>(name(), Qt::FindDirectChildrenOnly);
        for (QObject *found : older) {
            if (found == this)
                continue;
            auto *o = static_cast<FrameFitter *>(found);
            if (o->m_placedAt != m_placedAt)
                m_staleFrames.push_back(o->m_placedAt);
            m_staleFrames.insert(m_staleFrames.end(), o->m_staleFrames.begin(), o->m_staleFrames.end());
            if (!m_staleInner)
                m_staleInner = o->m_staleInner;
            delete o;
        }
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
            // A window shown maximised gets its normal place from the window manager at its first restore, as the
            // inner area it was given: the place is fitted to the frame then, however much later that is.
            if (!normal()) {
                m_waitingForNormal = true;
                return;
            }
            watch();
        });
    }
    void stateChanged() override
    {
        if (m_waitingForNormal && m_window->isVisible() && normal()) {
            m_waitingForNormal = false;
            watch();
        }
    }
    void placed() override
    {
        if (ended())
            return;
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
        if (m_done && !grown) {
            // A late answer to the move asked for with a part-made frame puts the window back where that move
            // asked, by the part-made frame, after the fit to the whole one: put it at its place again. A move of
            // the user's lands anywhere else and is left alone.
            const QPoint at = m_window->frameGeometry().topLeft();
            const bool stale = (m_staleInner && m_window->geometry().topLeft() == *m_staleInner) ||
                               std::find(m_staleFrames.begin(), m_staleFrames.end(), at) != m_staleFrames.end();
            if (stale && at != m_placedAt)
                m_window->move(m_placedAt);
            return;
        }
        if (m_done)
            m_staleInner = m_placedAt + QPoint(m_fittedTo.left(), m_fittedTo.top());
        m_done = true;
        m_fittedTo = frame;
        // Framed now: move() places the frame, the inner size is the outer one less the frame. The frame may make
        // the smallest size larger than the place, which then is kept whole on its screen at that size.
        const QSize smallest = WindowPlace::smallestFrame(m_window);
        const QRect outer = smallest.width() > m_outer.width() || smallest.height() > m_outer.height()
                                ? WindowPlace::onScreens(QRect(m_outer.topLeft(), m_outer.size().expandedTo(smallest)))
                                : m_outer;
        m_placedAt = outer.topLeft();
        m_window->move(outer.topLeft());
        m_window->resize(outer.size() - (m_window->frameGeometry().size() - m_window->geometry().size()));
    }
    void hidden() override { deleteLater(); }

private:
    QMargins frameMargins() const { return frameMarginsOf(m_window); }
    bool normal() const { return !m_window->isMaximized() && !m_window->isFullScreen() && !m_window->isMinimized(); }
    // True once the wait that began when the window was first seen normal is over: the placer goes.
    bool ended()
    {
        if (m_watchedSince < 0 || placeNow() - m_watchedSince <= kPlacedFrameWaitMs)
            return false;
        deleteLater();
        return true;
    }
    void watch()
    {
        m_watchedSince = placeNow();
        if (m_window->isVisible())
            placed();
        // Watched for the whole wait even when fitted at once: the frame may still be completed. The frame's
        // size may come after the last move or resize the window manager sends: look again now and then rather
        // than wait for an event that may not come.
        auto *look = new QTimer(this);
        look->setInterval(kFrameLookMs);
        connect(look, &QTimer::timeout, this, [this] {
            if (m_window->isVisible())
                placed();
            else
                ended();
        });
        look->start();
    }

    QRect m_outer;
    QPoint m_placedAt; // where the frame was put last
    bool m_done = false;
    bool m_waitingForNormal = false;
    qint64 m_watchedSince = -1; // on the placers' clock; -1 until the window was seen normal
    QMargins m_fittedTo;
    std::optional<QPoint> m_staleInner; // the inner place asked for with the part-made frame, before the last fit
    std::vector<QPoint> m_staleFrames;  // the frame places older placers of the window asked for
};

// The frame a window had when the window manager last framed it, in its normal state. A window manager that ends
// before the program (a logout may end it first) gives its windows back to the screen unframed: the inner area
// then stands where the frame or the inner area stood, and saved as it is the next start would be lower, narrower
// and shorter by the frame, at every such end.
class FrameMemory : public QObject
{
public:
    explicit FrameMemory(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(name());
        window->installEventFilter(this);
        note();
    }
    static QString name() { return QStringLiteral("zelvaneFrameMemory"); }

    QRect outer() const
    {
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        if (!m_frame.isValid() || frame != inner)
            return frame;
        // The window manager put the inner area where the frame stood, or left it where it was.
        const QPoint corner = inner.topLeft() == m_inner.topLeft() || inner.topLeft() == m_frame.topLeft()
                                  ? m_frame.topLeft()
                                  : inner.topLeft() - (m_inner.topLeft() - m_frame.topLeft());
        return QRect(corner, inner.size() + (m_frame.size() - m_inner.size()));
    }
    // The frame last seen in the normal state; invalid when the window has had none in this run.
    QRect normal() const { return m_frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            // The frame becomes known on the native window, which tells the widget of no move.
            if (watched == m_window && m_window->windowHandle() && !m_watchingNative) {
                m_window->windowHandle()->installEventFilter(this);
                m_watchingNative = true;
            }
            note();
            break;
        case QEvent::WindowStateChange:
            // The window manager may frame the window at its maximised size before it says that it maximised
            // it: a frame that fills its screen's free area, noted just before, was no normal one.
            if (m_window->isMaximized() && m_frame.isValid() && m_frame == m_window->frameGeometry()) {
                const QScreen *screen = m_window->screen();
                const QRect free = screen ? screen->availableGeometry() : QRect();
                if (free.isValid() && m_frame.width() >= free.width() - 2 && m_frame.height() >= free.height() - 2) {
                    m_frame = m_before;
                    m_inner = m_innerBefore;
                }
            }
            note();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            note();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void note()
    {
        if (!m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen() || m_window->isMinimized())
            return;
        const QRect frame = m_window->frameGeometry();
        const QRect inner = m_window->geometry();
        if (frame != inner && frame.contains(inner) && frame.topLeft() != inner.topLeft() && frame != m_frame) {
            m_before = m_frame;
            m_innerBefore = m_inner;
            m_frame = frame;
            m_inner = inner;
        }
    }

    QWidget *m_window;
    QRect m_frame, m_inner;
    QRect m_before, m_innerBefore;
    bool m_watchingNative = false;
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

void WindowPlace::setClock(std::function<qint64()> clock)
{
    placeClock() = std::move(clock);
}

void WindowPlace::rememberFrame(QWidget *window)
{
    // Found by its name: the class has no meta-object of its own to be told apart by.
    if (window && !window->findChild<QObject *>(FrameMemory::name(), Qt::FindDirectChildrenOnly))
        new FrameMemory(window);
}

QRect WindowPlace::normalFrame(const QWidget *window)
{
    if (!window)
        return QRect();
    if (const QObject *memory = window->findChild<QObject *>(FrameMemory::name(), Qt::FindDirectChildrenOnly))
        return static_cast<const FrameMemory *>(memory)->normal();
    return QRect();
}

QRect WindowPlace::outerFrame(const QWidget *window)
{
    if (!window)
        return QRect();
    if (const QObject *memory = window->findChild<QObject *>(FrameMemory::name(), Qt::FindDirectChildrenOnly))
        return static_cast<const FrameMemory *>(memory)->outer();
    return window->frameGeometry();
}

void WindowPlace::keepOnScreenWhenShown(QWidget *window)
{
    if (window && !window->findChild<QObject *>(ScreenKeeper::name(), Qt::FindDirectChildrenOnly))
        new ScreenKeeper(window);
}

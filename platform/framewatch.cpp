#include "platform/framewatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QWindow>

#if ZELVANE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace platform {
#if ZELVANE_HAVE_XCB
namespace {
struct FrameWatchFree
{
    void operator()(void *p) const { std::free(p); }
};

class FrameWatch : public QAbstractNativeEventFilter
{
public:
    explicit FrameWatch(xcb_atom_t extents) : m_extents(extents) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *changed = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (changed->atom != m_extents)
            return false;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (!window->handle() || window->winId() != changed->window)
                continue;
            // Qt forgets the frame it knew only once this filter has passed the event on: the window reads the new
            // one from a move to where it stands, which comes after that. A widget's window reads its frame at a
            // move and tells the widget of no move, as it stands where it stood.
            QCoreApplication::postEvent(window, new QMoveEvent(window->position(), window->position()));
        }
        return false; // Qt's own handling of the event is what makes the new frame known
    }

private:
    xcb_atom_t m_extents;
};
} // namespace
#endif

void watchWindowFrames()
{
#if ZELVANE_HAVE_XCB
    static bool watching = false;
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (watching || !gui)
        return;
    auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers for X11 without a connection.
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    static const char name[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, FrameWatchFree> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr));
    if (!atom)
        return;
    gui->installNativeEventFilter(new FrameWatch(atom->atom));
    watching = true;
#endif
}
} // namespace platform

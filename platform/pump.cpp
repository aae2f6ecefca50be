#include "platform/pump.h"

#include <QCoreApplication>
#include <QGuiApplication>

#if ZELVANE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {
std::function<void()> &pumpHold()
{
    static std::function<void()> hold;
    return hold;
}

int &pumpDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace

bool pumping()
{
    return pumpDepth() > 0;
}

void setPumpHold(std::function<void()> beginHold)
{
    pumpHold() = std::move(beginHold);
}

void pumpMessages()
{
    if (!QCoreApplication::instance())
        return;
    if (pumpHold())
        pumpHold()();
    ++pumpDepth();
    QCoreApplication::processEvents();
    --pumpDepth();
#if ZELVANE_HAVE_XCB
    // A frame painted above waits in the X connection's buffer until the event loop next goes to sleep, and the
    // handler that pumps goes on working first: send it now, so that what the pump painted is on the screen.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (auto *x11 = gui->nativeInterface<QNativeInterface::QX11Application>())
            // The offscreen platform answers for X11 without a connection.
            if (xcb_connection_t *connection = x11->connection())
                xcb_flush(connection);
#endif
}
} // namespace platform

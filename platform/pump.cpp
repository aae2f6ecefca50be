#include "platform/pump.h"

#include "platform/paintonly.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#if ZELVANE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace platform {
namespace {
int g_scopeDepth = 0;
int g_outside = 0;

bool onWindowThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void flushToScreen()
{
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
} // namespace

void openCommandScope()
{
    ++g_scopeDepth;
}

void closeCommandScope()
{
    if (g_scopeDepth > 0)
        --g_scopeDepth;
}

bool commandScopeOpen()
{
    return g_scopeDepth > 0;
}

int pumpsOutsideCommand()
{
    return g_outside;
}

void paintPending()
{
    if (!onWindowThread())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    flushToScreen();
}

void pumpMessages()
{
    if (!onWindowThread())
        return;
    if (g_scopeDepth == 0) {
        ++g_outside;
        paintPending();
        return;
    }
    if (PaintOnly::active()) {
        paintPending();
        return;
    }
    QCoreApplication::processEvents();
    flushToScreen();
}

void pumpMessagesFor(int ms)
{
    pumpMessagesUntil(ms, [] { return false; });
}

void pumpMessagesUntil(int ms, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    if (!onWindowThread() || g_scopeDepth == 0 || PaintOnly::active()) {
        pumpMessages();
        // Nothing wakes this thread here: it looks again every millisecond.
        while (!done() && clock.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(ms);
    // The turn that every wait runs, then sleeping until a message comes: the worker's own, at its end, or the
    // timer's.
    QCoreApplication::processEvents();
    flushToScreen();
    while (!done() && wake.isActive() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        flushToScreen();
    }
}
} // namespace platform

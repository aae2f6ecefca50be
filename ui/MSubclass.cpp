/*
 * Passes chosen events of a widget to ISubclass handlers, in the manner of window-message
 * subclassing. The first attachment on a widget creates a Dispatcher, records it in a registry
 * keyed by the widget's address and installs it as the widget's event filter. Later attachments
 * add handlers to per-message lists and raise a count. The filter turns a wheel event into
 * WM_MOUSEWHEEL with packed wParam and lParam and calls the handlers newest first. Their
 * MsgResponse values decide whether and when the widget's own handling runs. CallOldWindowProc
 * rebuilds a wheel event from packed values, and DetachMessage removes the Dispatcher when the
 * count reaches zero.
 */
#include "ui/MSubclass.h"

#include "ui/ISubclass.h"
#include "ui/ModSubclassError.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWheelEvent>
#include <QWidget>

namespace MSubclass {
namespace {
// Set just before each handler's WindowProc, so CurrentMessage reports the message being handled.
int32_t g_currentMessage = 0;

// The state of one subclassed window: its handlers per message, in order of attachment.
class Dispatcher : public QObject
{
public:
    // Parented to the window, so it is deleted along with the window; its destructor then drops
    // the registry entry, which is how a destroyed window forgets its handlers.
    explicit Dispatcher(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }
    ~Dispatcher() override;

    QMap<int32_t, QList<ISubclass *>> handlers;
    // Counts (handler, message) pairs across all messages; DetachMessage removes the dispatcher
    // when this falls to zero.
    int attachments = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
};

QHash<const QWidget *, Dispatcher *> &registry()
{
    static QHash<const QWidget *, Dispatcher *> r;
    return r;
}

Dispatcher::~Dispatcher()
{
    registry().remove(m_window);
}

int32_t messageOf(const QEvent *event)
{
    // Only wheel events map to a message; 0 tells the filter to let the event pass untouched.
    return event->type() == QEvent::Wheel ? WM_MOUSEWHEEL : 0;
}

int32_t keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    int32_t s = 0;
    if (buttons & Qt::LeftButton)
        s |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        s |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        s |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        s |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        s |= MK_CONTROL;
    return s;
}

void wheelParams(const QWheelEvent *we, int32_t &wParam, int32_t &lParam)
{
    // The delta is clamped to 16 signed bits and packed above the key bits: one notch up (120)
    // with the left button held gives wParam 0x00780001. lParam holds the global y above the
    // global x, each cut to 16 bits.
    const int delta = qBound(-32768, we->angleDelta().y(), 32767);
    wParam = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) |
                                  static_cast<uint16_t>(keyState(we->buttons(), we->modifiers())));
    const QPoint g = we->globalPosition().toPoint();
    lParam = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(g.y())) << 16) |
                                  static_cast<uint16_t>(g.x()));
}

// The window's own handling, without passing through the filters again.
bool callPrior(QWidget *w, QEvent *event)
{
    // event() is virtual, so the widget's own override still handles the event.
    return static_cast<QObject *>(w)->event(event);
}

bool Dispatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    const int32_t msg = messageOf(event);
    if (msg == 0)
        return false;
    // Copied, so a handler that attaches or detaches during the loop does not change which
    // handlers run.
    const QList<ISubclass *> list = handlers.value(msg);
    if (list.isEmpty())
        return false;
    int32_t wParam = 0, lParam = 0;
    if (msg == WM_MOUSEWHEEL)
        wheelParams(static_cast<QWheelEvent *>(event), wParam, lParam);

    // A handler may destroy the window and with it this Dispatcher; the guarded pointer is null
    // after that.
    QPointer<Dispatcher> self(this);
    bool priorCalled = false;
    int32_t lastResponse = 0;
    for (int i = list.size() - 1; i >= 0; --i) {
        ISubclass *h = list[i];
        if (!h)
            continue;
        g_currentMessage = msg;
        const int32_t response = h->MsgResponse();
        // Only the first attached handler, answering 2, gets the window's own handling before its
        // WindowProc, and only once.
        if (i == 0 && response == 2 && !priorCalled) {
            callPrior(m_window, event);
            priorCalled = true;
        }
        h->WindowProc(m_window, msg, wParam, lParam);
        lastResponse = response;
        if (!self)
            return true; // a handler destroyed the window
    }
    // lastResponse comes from the last handler to run, the earliest attached. Its answer 1 passes
    // the event on; any other answer, or the widget's handling already called, consumes the event.
    if (lastResponse == 1 && !priorCalled)
        return false; // Qt now delivers the event to the window itself
    event->accept();
    return true;
}
} // namespace

void AttachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg)
{
    if (!hwnd) {
        ModSubclassError::raise(ModSubclassError::notAWindow);
        return;
    }
    if (hwnd->thread() != QThread::currentThread()) {
        ModSubclassError::raise(ModSubclassError::foreignWindow);
        return;
    }
    if (!iwp) {
        ModSubclassError::raise(5);
        return;
    }
    Dispatcher *d = registry().value(hwnd);
    if (d && d->handlers.value(iMsg).contains(iwp)) {
        ModSubclassError::raise(ModSubclassError::alreadyAttached);
        return;
    }
    // The dispatcher is created lazily, on the first attachment to the widget.
    if (!d) {
        d = new Dispatcher(hwnd);
        registry().insert(hwnd, d);
    }
    d->handlers[iMsg].append(iwp);
    ++d->attachments;
}

void DetachMessage(ISubclass *iwp, QWidget *hwnd, int32_t iMsg)
{
    // Looked up by address only: the window may already be gone.
    Dispatcher *d = registry().value(hwnd);
    // Detaching a pair that is not attached does nothing.
    if (!d || !d->handlers.value(iMsg).contains(iwp))
        return;
    QList<ISubclass *> &list = d->handlers[iMsg];
    list.removeOne(iwp);
    if (list.isEmpty())
        d->handlers.remove(iMsg);
    if (--d->attachments <= 0) {
        registry().remove(hwnd);
        // A dispatcher still in the registry means the window is alive, because the dispatcher is
        // deleted with it, so hwnd can be used here.
        hwnd->removeEventFilter(d);
        // Unparented so that its lifetime no longer follows the window; deleteLater alone ends it.
        d->setParent(nullptr);
        d->deleteLater(); // may be inside its own event filter
    }
}

int32_t CurrentMessage()
{
    return g_currentMessage;
}

int32_t CallOldWindowProc(QWidget *hwnd, int32_t iMsg, int32_t wParam, int32_t lParam)
{
    // Only wheel messages for widgets with attachments are rebuilt; anything else gives 0.
    if (!registry().contains(hwnd) || iMsg != WM_MOUSEWHEEL)
        return 0;
    // Read back as signed 16-bit values so negatives return: a high word of 0xFF88 gives a delta
    // of -120.
    const QPoint global(static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF));
    const int delta = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
    const int32_t keys = wParam & 0xFFFF;
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON)
        buttons |= Qt::LeftButton;
    if (keys & MK_RBUTTON)
        buttons |= Qt::RightButton;
    if (keys & MK_MBUTTON)
        buttons |= Qt::MiddleButton;
    Qt::KeyboardModifiers mods;
    if (keys & MK_SHIFT)
        mods |= Qt::ShiftModifier;
    if (keys & MK_CONTROL)
        mods |= Qt::ControlModifier;
    // Only the vertical angle delta is rebuilt; the pixel delta stays empty and the event is not
    // inverted.
    QWheelEvent ev(hwnd->mapFromGlobal(QPointF(global)), QPointF(global), QPoint(), QPoint(0, delta), buttons, mods,
                   Qt::NoScrollPhase, false);
    // 1 only when the widget's event() returns true and the event is still accepted.
    return callPrior(hwnd, &ev) && ev.isAccepted() ? 1 : 0;
}

int attachmentCount(const QWidget *hwnd)
{
    const Dispatcher *d = registry().value(hwnd);
    return d ? d->attachments : 0;
}

int handlerCount(const QWidget *hwnd, int32_t iMsg)
{
    const Dispatcher *d = registry().value(hwnd);
    return d ? static_cast<int>(d->handlers.value(iMsg).size()) : 0;
}
} // namespace MSubclass

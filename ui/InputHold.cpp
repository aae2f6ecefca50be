#include "ui/InputHold.h"

#include "platform/pump.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
int &holdDepth()
{
    static int depth = 0;
    return depth;
}

QList<QPointer<QAbstractButton>> &stopControls()
{
    static QList<QPointer<QAbstractButton>> controls;
    return controls;
}

std::function<void()> &onCloseHeld()
{
    static std::function<void()> fn;
    return fn;
}

// w is, or lies inside, a stop control the user can use now.
bool isLiveStopControl(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        for (const QPointer<QAbstractButton> &b : std::as_const(stopControls()))
            if (b == w)
                return b->isEnabled() && b->isVisible();
        if (w->isWindow())
            break;
    }
    return false;
}

// The input reaches a stop control: sent to it (or inside it), or to its window for the control under the
// mouse or with the focus.
bool reachesStopControl(QObject *watched, QEvent *event)
{
    if (stopControls().isEmpty())
        return false;
    if (auto *w = qobject_cast<QWidget *>(watched))
        return isLiveStopControl(w);
    if (!qobject_cast<QWindow *>(watched))
        return false;
    if (auto *mouse = dynamic_cast<QMouseEvent *>(event))
        return isLiveStopControl(QApplication::widgetAt(mouse->globalPosition().toPoint()));
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride)
        return isLiveStopControl(QApplication::focusWidget());
    return false;
}

// The hold of the pumps: from a command's first pump until messages run outside any pump again, which is
// once the command has returned to an event loop (or opened a modal one, whose user must be able to answer).
QPointer<InputHold> &pumpHold()
{
    static QPointer<InputHold> hold;
    return hold;
}

class inputHoldPumpEnd : public QObject
{
public:
    static const QEvent::Type kType;
    // Looks after the next messages run: inside a pump the command is still running.
    void post() { QCoreApplication::postEvent(this, new QEvent(kType)); }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != kType)
            return QObject::event(e);
        // Events posted while the posted ones are sent wait for the next pump, so this looks once per pump.
        if (platform::pumping())
            post();
        else
            delete pumpHold().data();
        return true;
    }
};
const QEvent::Type inputHoldPumpEnd::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

inputHoldPumpEnd *pumpEnd()
{
    static QPointer<inputHoldPumpEnd> end;
    if (!end) {
        end = new inputHoldPumpEnd;
        end->setParent(qApp);
    }
    return end.data();
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
} // namespace

InputHold::InputHold()
{
    ++holdDepth();
    m_modalBefore = QApplication::activeModalWidget();
    if (qApp) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

InputHold::~InputHold()
{
    --holdDepth();
    if (!qApp)
        return;
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    // Closed once the work has returned to the event loop, where the window's own close runs as usual; under
    // an outer hold the close is asked again, and that hold keeps it for its own end.
    for (const QPointer<QWidget> &w : std::as_const(m_closeAsked))
        QTimer::singleShot(0, qApp, [w] {
            if (w)
                w->close();
        });
}

bool InputHold::active()
{
    return holdDepth() > 0;
}

void InputHold::holdEveryPump(bool on)
{
    if (!on) {
        platform::setPumpHold(nullptr);
        delete pumpHold().data();
        return;
    }
    platform::setPumpHold([] {
        if (pumpHold() || !qApp)
            return;
        pumpHold() = new InputHold;
        pumpEnd()->post();
    });
}

void InputHold::addStopControl(QAbstractButton *button)
{
    stopControls().removeAll(nullptr);
    if (button && !stopControls().contains(button))
        stopControls().append(button);
}

void InputHold::setOnCloseHeld(std::function<void()> fn)
{
    onCloseHeld() = std::move(fn);
}

bool InputHold::isAskedMeanwhile(QObject *watched) const
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_modalBefore)
        return false;
    if (auto *w = qobject_cast<QWidget *>(watched))
        return w == modal || modal->isAncestorOf(w);
    return watched == modal->windowHandle();
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type()))
        return !reachesStopControl(watched, event) && !isAskedMeanwhile(watched);
    if (event->type() == QEvent::Close) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow() && !isAskedMeanwhile(w)) {
            if (!m_closeAsked.contains(w)) {
                m_closeAsked.append(w);
                // The work stops at its next safe point; the window closes once it has ended.
                const QList<QPointer<QAbstractButton>> controls = stopControls();
                for (const QPointer<QAbstractButton> &b : controls)
                    if (b && b->isEnabled() && b->isVisible())
                        b->click();
                if (onCloseHeld())
                    onCloseHeld()();
            }
            event->ignore();
            return true;
        }
    }
    return false;
}

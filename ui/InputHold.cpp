#include "ui/InputHold.h"

#include "common/MessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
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

QPointer<InputHold> &outermostHold()
{
    static QPointer<InputHold> hold;
    return hold;
}

QList<QPointer<QAbstractButton>> &stopControls()
{
    static QList<QPointer<QAbstractButton>> controls;
    return controls;
}

QList<QPointer<QAction>> &stopActions()
{
    static QList<QPointer<QAction>> actions;
    return actions;
}

std::function<void(QWidget *)> &onCloseHeld()
{
    static std::function<void(QWidget *)> fn;
    return fn;
}

bool isLiveStopAction(const QAction *a)
{
    if (!a || !a->isEnabled() || !a->isVisible())
        return false;
    for (const QPointer<QAction> &s : std::as_const(stopActions()))
        if (s == a)
            return true;
    return false;
}

// The menu holds a stop item, itself or in a menu below it.
bool menuHoldsStop(const QMenu *menu)
{
    if (!menu)
        return false;
    for (QAction *a : menu->actions())
        if (isLiveStopAction(a) || (a->menu() && a->menu() != menu && menuHoldsStop(a->menu())))
            return true;
    return false;
}

// w is, or lies inside, a stop control of the running command that is enabled now.
bool isLiveStopControl(const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        for (const QPointer<QAbstractButton> &b : std::as_const(stopControls()))
            if (b == w)
                return b->isEnabled();
        if (w->isWindow())
            break;
    }
    return false;
}

bool isMenuKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// Input on a menu bar or a menu on the way to a stop item: the title that opens a menu holding one, the
// item itself, and the keys that move in that menu (Return only on the stop item).
bool reachesStopItem(QWidget *w, QEvent *event, const QPoint &global)
{
    if (stopActions().isEmpty() || !w)
        return false;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (auto *bar = qobject_cast<QMenuBar *>(w)) {
        if (!mouse)
            return false;
        const QAction *a = bar->actionAt(bar->mapFromGlobal(global));
        return a && menuHoldsStop(a->menu());
    }
    auto *menu = qobject_cast<QMenu *>(w);
    if (!menu || !menuHoldsStop(menu))
        return false;
    if (mouse) {
        if (mouse->type() == QEvent::MouseMove)
            return true;
        const QAction *a = menu->actionAt(menu->mapFromGlobal(global));
        // Outside every item: a click that shuts the menu.
        return !a || isLiveStopAction(a) || (a->menu() && menuHoldsStop(a->menu()));
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (isMenuKey(key))
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            return isLiveStopAction(menu->activeAction());
    }
    return false;
}

// The input reaches a stop control: sent to it (or inside it), or to its window for the control under the
// mouse or with the focus; or it is on the way to a stop item of a menu.
bool reachesStopControl(QObject *watched, QEvent *event)
{
    if (stopControls().isEmpty() && stopActions().isEmpty())
        return false;
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    if (auto *w = qobject_cast<QWidget *>(watched)) {
        const QPoint global = mouse ? mouse->globalPosition().toPoint() : QPoint();
        return isLiveStopControl(w) || reachesStopItem(w, event, global);
    }
    if (!qobject_cast<QWindow *>(watched))
        return false;
    if (mouse) {
        const QPoint global = mouse->globalPosition().toPoint();
        QWidget *popup = QApplication::activePopupWidget();
        QWidget *at = popup ? popup : QApplication::widgetAt(global);
        return isLiveStopControl(at) || reachesStopItem(at, event, global);
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride) {
        if (QWidget *popup = QApplication::activePopupWidget())
            return reachesStopItem(popup, event, QPoint());
        return isLiveStopControl(QApplication::focusWidget());
    }
    return false;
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

// A window whose close a hold keeps: not a menu, tooltip or other popup, which shut by closing.
bool isHeldWindowType(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
}
} // namespace

InputHold::InputHold()
{
    if (++holdDepth() == 1)
        outermostHold() = this;
    m_modalBefore = QApplication::activeModalWidget();
    // A box asked after a close gets its cancel, not an answer queued for it.
    MessageBox::setCancelledNow(&InputHold::questionsCancelled);
    if (qApp) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
}

InputHold::~InputHold()
{
    if (--holdDepth() == 0)
        outermostHold() = nullptr;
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

bool InputHold::holdsOff(const QWidget *window)
{
    const InputHold *hold = outermostHold().data();
    return hold && window && !hold->isAskedMeanwhile(window);
}

void InputHold::addStopControl(QAbstractButton *button)
{
    stopControls().removeAll(nullptr);
    if (button && !stopControls().contains(button))
        stopControls().append(button);
}

void InputHold::addStopAction(QAction *action)
{
    stopActions().removeAll(nullptr);
    if (action && !stopActions().contains(action))
        stopActions().append(action);
}

void InputHold::removeStopControl(QAbstractButton *button)
{
    stopControls().removeAll(button);
    stopControls().removeAll(nullptr);
}

void InputHold::removeStopAction(QAction *action)
{
    stopActions().removeAll(action);
    stopActions().removeAll(nullptr);
}

void InputHold::pressStopControls()
{
    const QList<QPointer<QAbstractButton>> controls = stopControls();
    for (const QPointer<QAbstractButton> &b : controls)
        if (b && b->isEnabled())
            b->click();
}

void InputHold::setOnCloseHeld(std::function<void(QWidget *)> fn)
{
    onCloseHeld() = std::move(fn);
}

bool InputHold::holdClose(QWidget *window)
{
    InputHold *hold = outermostHold().data();
    if (!hold || !window)
        return false;
    hold->closeHeld(window, false);
    return true;
}

void InputHold::cancelQuestions()
{
    if (InputHold *hold = outermostHold().data()) {
        hold->m_cancelQuestions = true;
        hold->cancelOpenQuestions();
    }
}

bool InputHold::questionsCancelled()
{
    const InputHold *hold = outermostHold().data();
    return hold && hold->m_cancelQuestions;
}

void InputHold::cancelOpenQuestions()
{
    // Innermost first: each ends its own modal loop.
    for (QWidget *modal = QApplication::activeModalWidget(); modal && modal != m_modalBefore;) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        if (!dialog)
            break;
        dialog->reject();
        QWidget *next = QApplication::activeModalWidget();
        if (next == modal)
            break;
        modal = next;
    }
}

void InputHold::closeHeld(QWidget *window, bool tell)
{
    if (m_closeAsked.contains(window))
        return;
    m_closeAsked.append(window);
    if (!tell)
        return;
    // The work stops at its next safe point when the close is its own; the window closes once it has ended.
    if (onCloseHeld())
        onCloseHeld()(window);
    else
        pressStopControls();
}

bool InputHold::isAskedMeanwhile(const QObject *watched) const
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_modalBefore)
        return false;
    if (auto *w = qobject_cast<const QWidget *>(watched))
        return w == modal || modal->isAncestorOf(w);
    return watched == modal->windowHandle();
}

bool InputHold::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserInput(event->type()))
        return !reachesStopControl(watched, event) && !isAskedMeanwhile(watched);
    if (event->type() == QEvent::Show && m_cancelQuestions) {
        // A question asked after the stop was pressed gets the answer its cancel gives.
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isModal() && dialog != m_modalBefore)
            QTimer::singleShot(0, dialog, [d = QPointer<QDialog>(dialog)] {
                if (d && d->isVisible())
                    d->reject();
            });
        return false;
    }
    if (event->type() == QEvent::Close) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->isWindow() && isHeldWindowType(w) && !isAskedMeanwhile(w)) {
            if (this == outermostHold().data() || !outermostHold())
                closeHeld(w, true);
            else
                outermostHold()->closeHeld(w, true);
            event->ignore();
            return true;
        }
    }
    return false;
}

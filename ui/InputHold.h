#pragma once
// Holds the user off every window while a long command runs (ui/LongCommand opens one for its whole scope):
// clicks, keys, the wheel, drags and drops are dropped, so no command starts, and a window asked to close stays
// open until the command has ended and is closed then. Painting, timers and the command's own progress go on.
// Holds nest: only the outermost one lets the user back in.
//
// What gets through: the command's stop controls (addStopControl, addStopAction: a click on the button, or a key
// while it has the focus; the stop item of a menu, the menu bar's title that opens it, and the keys that move in
// that menu), and a dialog opened under the hold (a question the command asks), so that it can be answered. A
// close asked under a hold calls the function set by setOnCloseHeld with the window, which decides whether it
// stops the command.
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

class InputHold : public QObject
{
public:
    InputHold();
    ~InputHold() override;
    InputHold(const InputHold &) = delete;
    InputHold &operator=(const InputHold &) = delete;

    // Whether any hold is in place now.
    static bool active();
    // Whether a user's input to window is held off now: a hold is in place and window is no question asked under
    // it (its stop controls aside).
    static bool holdsOff(const QWidget *window);

    // A command's own stop or cancel button, which stays usable under a hold; for the button's life.
    static void addStopControl(QAbstractButton *button);
    // A menu item that stops a command: reachable under a hold through its menu; for the action's life.
    static void addStopAction(QAction *action);
    // Takes a stop control or stop item off again (the command it stops has ended).
    static void removeStopControl(QAbstractButton *button);
    static void removeStopAction(QAction *action);
    // Presses every stop control and stop item that is usable now.
    static void pressStopControls();
    // Called with the window when a close is held (once per window and hold).
    static void setOnCloseHeld(std::function<void(QWidget *)> fn);
    // Holds a close of window as if it had been asked under the outermost hold: it is done once that ends; the
    // function set by setOnCloseHeld is not called. False when no hold is in place.
    static bool holdClose(QWidget *window);
    // Answers the dialogs opened under the outermost hold as their cancel would, now and from now until it ends.
    static void cancelQuestions();
    // Whether a dialog opened now is answered as its cancel (cancelQuestions was called under this hold).
    static bool questionsCancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_closeAsked;
    // A dialog opened under the hold (a question the command asks) must be answerable.
    QPointer<QWidget> m_modalBefore;
    bool m_cancelQuestions = false;
    bool isAskedMeanwhile(const QObject *watched) const;
    void closeHeld(QWidget *window, bool tell);
    void cancelOpenQuestions();
};

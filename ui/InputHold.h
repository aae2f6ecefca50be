#pragma once
// Holds the user off every window while one long piece of work lets window messages run: clicks, keys,
// the wheel, drags and drops are dropped, so no command starts, and a window asked to close stays open until
// the work has ended and is closed then. Painting, timers and the work's own progress go on. Holds nest:
// only the outermost one lets the user back in. A modal dialog opened under a hold (a timer's prompt) takes
// the user's input, so that it can be answered.
//
// Only a command's own stop control gets through (addStopControl): a click on it, or a key while it has the
// focus. A close asked under a hold also presses the stop controls that are enabled and the stops set by
// setOnCloseHeld, so the work ends at its next safe point and the window closes after it.
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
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

    // Every message pump of the process (platform::pumpMessages, and the store's pump through it) holds the
    // user off from its first pump until the program is next idle, waiting for input: a command that pumps
    // holds the program for the whole of its run. The programs set this at start-up; off undoes it.
    static void holdEveryPump(bool on = true);
    // A command's own stop or cancel button, which stays usable under a hold; for the button's life.
    static void addStopControl(QAbstractButton *button);
    // Called when a close is held: asks the long runs to stop (ModUI::LongRun).
    static void setOnCloseHeld(std::function<void()> fn);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_closeAsked;
    // A dialog opened under the hold (a timer's message box) asks the user, who must be able to answer it.
    QPointer<QWidget> m_modalBefore;
    bool isAskedMeanwhile(QObject *watched) const;
};

#pragma once
// The scope of one long command (an import, a search, a copy, a batch run): the only place where window
// messages run while a command works. For exactly its scope the user is held off (ui/InputHold): input reaches
// only the command's stop controls and the questions it asks, which are answered as usual with mouse and keys.
// A close of the command's own window or of a window that owns it (up to the main window), or a termination
// signal, meanwhile, also while a question is open, presses the command's stop (the open question is answered
// as its cancel would, and so is any it asks later), so that the command ends at its next safe point with its
// count; a close of any other window leaves the command running. Either close is done after the scope, from the
// event loop. Scopes nest: the outermost one holds. A command is made and ended on the window thread, innermost
// first.
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class InputHold;
class QAbstractButton;
class QAction;
class QObject;
class QWidget;

class LongCommand
{
public:
    // `window` runs the command (its window and the windows that own it stop it by closing); `stop` asks the
    // command to stop at its next safe point (a flag it checks); none for a command without one.
    explicit LongCommand(QWidget *window, std::function<void()> stop = {});
    ~LongCommand();
    LongCommand(const LongCommand &) = delete;
    LongCommand &operator=(const LongCommand &) = delete;

    // The command's stop button and stop menu item: usable under the hold, pressed by a close, for the scope.
    void addStopControl(QAbstractButton *button);
    void addStopAction(QAction *action);

    // Whether a long command is running now (its scope is the one platform::pumpMessages runs messages in).
    static bool running();
    // A command's progress: writeLine writes its status line (which only paints); inside a running command
    // messages then run, there and nowhere else. Outside one it is a plain status line.
    static void progress(const std::function<void()> &writeLine);
    // Whether the running command was asked to stop by a close or a signal.
    static bool closeAsked();
    // A close of window asked from outside its events (a termination signal): inside a command it stops the
    // command and is done after it; otherwise at once.
    static void closeWhenDone(QWidget *window);
    // Runs fn now when no command runs, or else from the event loop once the last one has ended (a timer that
    // writes waits for the command); when it comes up inside another command or wait, it waits for the end of
    // that one too. Dropped when context is gone by then. Timers use ui/CommandTimer.
    static void afterCommand(QObject *context, std::function<void()> fn);
    // Runs fn from the event loop at its next message (a job a mouse release posts for after the release), through
    // afterCommand: when that message comes inside a command's or a wait's pump, fn waits for its end. Dropped
    // when context is gone by then.
    static void atNextMessage(QObject *context, std::function<void()> fn);

private:
    static void stopAll();
    // Whether a close of window stops a running command: it is the window of one, or owns one.
    static bool closeStops(const QWidget *window);

    QPointer<QWidget> m_window;
    std::function<void()> m_stop;
    std::unique_ptr<InputHold> m_hold;
    QList<QPointer<QAbstractButton>> m_buttons;
    QList<QPointer<QAction>> m_actions;
};

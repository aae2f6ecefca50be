#include "ui/LongCommand.h"

#include "platform/pump.h"
#include "ui/InputHold.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {
// The scopes open now, innermost last.
std::vector<LongCommand *> &scopes()
{
    static std::vector<LongCommand *> open;
    return open;
}

std::vector<std::function<void()> *> &stops()
{
    static std::vector<std::function<void()> *> fns;
    return fns;
}

bool g_closeAsked = false;

struct Waiting
{
    QPointer<QObject> context;
    std::function<void()> fn;
};

std::vector<Waiting> &waiting()
{
    static std::vector<Waiting> jobs;
    return jobs;
}
} // namespace

LongCommand::LongCommand(QWidget *window, std::function<void()> stop)
    : m_window(window ? window->window() : nullptr), m_stop(std::move(stop))
{
    // The scope's counts and the hold's event filter belong to the window thread.
    Q_ASSERT_X(!qApp || QThread::currentThread() == qApp->thread(), "LongCommand",
               "a long command runs on the window thread");
    if (!platform::commandScopeOpen()) {
        g_closeAsked = false;
        if (qApp) {
            m_hold = std::make_unique<InputHold>();
            InputHold::setOnCloseHeld([](QWidget *closed) {
                if (closeStops(closed))
                    stopAll();
            });
        }
    }
    scopes().push_back(this);
    stops().push_back(&m_stop);
    platform::openCommandScope();
}

LongCommand::~LongCommand()
{
    Q_ASSERT_X(!qApp || QThread::currentThread() == qApp->thread(), "~LongCommand",
               "a long command ends on the window thread");
    Q_ASSERT_X(!scopes().empty() && scopes().back() == this, "~LongCommand", "long commands end innermost first");
    platform::closeCommandScope();
    std::erase(stops(), &m_stop);
    std::erase(scopes(), this);
    // The stop controls go with the command, unless an outer command that is still running has them too.
    const auto heldElsewhere = [](const auto &control, auto member) {
        return std::any_of(scopes().begin(), scopes().end(),
                           [&](const LongCommand *outer) { return (outer->*member).contains(control); });
    };
    for (const QPointer<QAbstractButton> &b : std::as_const(m_buttons))
        if (!heldElsewhere(b, &LongCommand::m_buttons))
            InputHold::removeStopControl(b.data());
    for (const QPointer<QAction> &a : std::as_const(m_actions))
        if (!heldElsewhere(a, &LongCommand::m_actions))
            InputHold::removeStopAction(a.data());
    if (running())
        return;
    InputHold::setOnCloseHeld({});
    // The hold replays the closes asked meanwhile from the event loop, after this scope.
    m_hold.reset();
    g_closeAsked = false;
    std::vector<Waiting> jobs;
    jobs.swap(waiting());
    // A job comes up at the next message, whoever runs it: one that comes up inside the next command's (or
    // wait's) pump goes back to waiting for the end of that one.
    for (Waiting &job : jobs)
        if (QObject *context = job.context.data())
            QTimer::singleShot(0, context,
                               [context, fn = std::move(job.fn)]() mutable { afterCommand(context, std::move(fn)); });
}

void LongCommand::addStopControl(QAbstractButton *button)
{
    m_buttons.append(button);
    InputHold::addStopControl(button);
}

void LongCommand::addStopAction(QAction *action)
{
    m_actions.append(action);
    InputHold::addStopAction(action);
}

bool LongCommand::running()
{
    return platform::commandScopeOpen();
}

void LongCommand::progress(const std::function<void()> &writeLine)
{
    writeLine();
    if (running())
        platform::pumpMessages();
}

bool LongCommand::closeAsked()
{
    return g_closeAsked;
}

void LongCommand::stopAll()
{
    g_closeAsked = true;
    InputHold::pressStopControls();
    const std::vector<std::function<void()> *> fns = stops();
    for (std::function<void()> *stop : fns)
        if (*stop)
            (*stop)();
    InputHold::cancelQuestions();
}

bool LongCommand::closeStops(const QWidget *window)
{
    for (const LongCommand *command : scopes()) {
        // A command whose window is gone (or that never had one) is stopped by any close.
        if (!command->m_window)
            return true;
        for (const QWidget *owner = command->m_window; owner;
             owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr)
            if (owner == window)
                return true;
    }
    return false;
}

void LongCommand::closeWhenDone(QWidget *window)
{
    if (!window)
        return;
    if (!running() || !InputHold::holdClose(window)) {
        window->close();
        return;
    }
    // A termination signal ends the program: whatever window it closes, the command stops.
    if (!g_closeAsked)
        stopAll();
}

void LongCommand::afterCommand(QObject *context, std::function<void()> fn)
{
    if (!running()) {
        fn();
        return;
    }
    waiting().push_back({context, std::move(fn)});
}

void LongCommand::atNextMessage(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, [context, fn = std::move(fn)]() mutable { afterCommand(context, std::move(fn)); });
}

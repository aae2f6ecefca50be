#pragma once
// How long the library store waits for another program's lock on the library file, and where it waits.
//
// The waits that the user sees (the open of a library, a writer beginning its transaction) are made outside the
// engine's call: inside retry() a statement that meets the lock fails at once, and retry() lets a step of the wait
// pass before it tries again. The engine forbids any use of its connection from its busy handler; out here the
// step may run the window messages (the waiter set by setWaiter does, held like a long command), so that the
// notice is painted and a dialog closed just before is gone from the screen. Every write waits so: the open, the
// BEGIN of a writer's transaction and a statement that writes outside any transaction (it commits itself). Only a
// read that meets another program's exclusive lock waits inside the engine's call, unseen, a few milliseconds at
// a time, and runs nothing meanwhile.
//
// Inside a BusyWait scope (an open of a library, a writer's tries at beginning its transaction) all the waits of
// the thread share one time-out, so that an open of a library another program keeps locked is refused after one
// time-out and not after one for each of its statements.
#include "platform/db/WaitAnnouncement.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace dao {
class BusyWait
{
public:
    BusyWait();
    // The outermost scope of a wait whose steps the waiter let pass ends the wait for it (its `ended`).
    ~BusyWait();
    BusyWait(const BusyWait &) = delete;
    BusyWait &operator=(const BusyWait &) = delete;

    // The words the user reads while a wait lasts and when it ran out.
    static QString waitingText();

    // `step` lets one step of a wait pass (stepMs long, with waitedMs waited before it) and answers true, or
    // answers false when it cannot on this thread (the step is then slept); `ended` is called once, on that
    // thread, after the last step that `step` let pass, when the wait is over. None to sleep every step.
    static void setWaiter(std::function<bool(qint64 waitedMs, int stepMs)> step, std::function<void()> ended);

    // Runs attempt until it ends otherwise than by Busy: a statement in it that meets the lock fails at once,
    // and a step of the wait passes (outside any engine call) before the next try; limitMs in all, shared with
    // the other waits of the scope. The last Busy is thrown when the time is up, and any other error at once.
    // What attempt did before it failed must be undone by its own failure (a transaction not begun, a handle
    // closed): the waiter's messages may run between the tries. From the first Busy on, the wait is announced
    // for `library` (none: not announced); the announcement is answered, for the caller to keep while what it
    // waited for lasts (a transaction) or to drop.
    static WaitAnnouncement retry(int limitMs, const std::function<void()> &attempt,
                                  const QString &library = QString());

    // For the connection's busy handler: whether the statement, on its `tries`-th busy call (0 for the first of
    // a statement), waits once more; it has then slept a step. limitMs is the connection's own time-out.
    static bool waitStep(int tries, int limitMs);
};
} // namespace dao

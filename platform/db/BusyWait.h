#pragma once
// How long a statement waits for another program's lock on the library file, and what the user sees meanwhile.
// A statement that meets the lock waits up to Connection::busyTimeoutMs, a few milliseconds at a time; inside a
// BusyWait scope (an open of a library, a writer's tries at beginning its transaction) all the waits of the
// thread share that one time-out, so that an open of a library another program keeps locked is refused after
// one time-out and not after one for each of its statements. While it waits, the notice set by setNotice is
// called (on the thread that waits) with the time waited so far.
#include <QString>
#include <QtGlobal>

#include <functional>

namespace dao {
class BusyWait
{
public:
    BusyWait();
    ~BusyWait();
    BusyWait(const BusyWait &) = delete;
    BusyWait &operator=(const BusyWait &) = delete;

    // The words the user reads while a wait lasts and when it ran out.
    static QString waitingText();
    // Called with the milliseconds waited so far, at each step of a wait; none to drop it.
    static void setNotice(std::function<void(qint64 waitedMs)> notice);

    // For the connection's busy handler: whether the statement, on its `tries`-th busy call (0 for the first of
    // a statement), waits once more; it has then waited a step. limitMs is the connection's own time-out.
    static bool waitStep(int tries, int limitMs);
};
} // namespace dao

#include "platform/db/BusyWait.h"

#include "platform/db/Error.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace dao {
namespace {
struct BusyWaitClock
{
    int scopes = 0;
    // Inside retry's attempt: a statement that meets the lock fails at once and the wait is made outside.
    int failFast = 0;
    // The waiter let a step of this scope's wait pass: it is told when the wait ends.
    bool waiterStepped = false;
    // The scope's clock starts at its first wait; a statement outside a scope starts its own.
    QElapsedTimer scopeClock;
    QElapsedTimer statementClock;
};

thread_local BusyWaitClock t_busyWait;

struct Waiter
{
    std::function<bool(qint64, int)> step;
    std::function<void()> ended;
};

std::mutex &busyWaiterLock()
{
    static std::mutex lock;
    return lock;
}

Waiter &busyWaiter()
{
    static Waiter waiter;
    return waiter;
}

Waiter currentWaiter()
{
    std::lock_guard lock(busyWaiterLock());
    return busyWaiter();
}

// Short enough that the notice's clock turns and a released lock is taken soon, long enough to cost nothing.
constexpr int kBusyStepMs = 50;
// A wait made outside the engine tries again sooner: a long writer of ours pauses for it from its next commit until
// it is through, and each millisecond of that pause is the writer's.
constexpr int kRetryStepMs = 10;

void sleepMs(qint64 ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One step of a wait made outside the engine; false when the scope's time-out is used up.
bool passStep(int limitMs)
{
    if (limitMs <= 0)
        return false;
    QElapsedTimer &clock = t_busyWait.scopeClock;
    if (!clock.isValid())
        clock.start();
    const qint64 waited = clock.elapsed();
    if (waited >= limitMs)
        return false;
    const int step = static_cast<int>(std::min<qint64>(kRetryStepMs, limitMs - waited));
    const Waiter waiter = currentWaiter();
    if (waiter.step && waiter.step(waited, step)) {
        t_busyWait.waiterStepped = true;
        return true;
    }
    sleepMs(step);
    return true;
}

class FailFast
{
public:
    FailFast() { ++t_busyWait.failFast; }
    ~FailFast() { --t_busyWait.failFast; }
    FailFast(const FailFast &) = delete;
    FailFast &operator=(const FailFast &) = delete;
};
} // namespace

BusyWait::BusyWait()
{
    if (t_busyWait.scopes++ == 0) {
        t_busyWait.scopeClock.invalidate();
        t_busyWait.waiterStepped = false;
    }
}

BusyWait::~BusyWait()
{
    if (--t_busyWait.scopes > 0 || !t_busyWait.waiterStepped)
        return;
    t_busyWait.waiterStepped = false;
    if (const Waiter waiter = currentWaiter(); waiter.ended)
        waiter.ended();
}

QString BusyWait::waitingText()
{
    return QStringLiteral("书库正被其他程序使用，正在等待…");
}

void BusyWait::setWaiter(std::function<bool(qint64, int)> step, std::function<void()> ended)
{
    std::lock_guard lock(busyWaiterLock());
    busyWaiter() = {std::move(step), std::move(ended)};
}

WaitAnnouncement BusyWait::retry(int limitMs, const std::function<void()> &attempt, const QString &library)
{
    const BusyWait scope;
    WaitAnnouncement waiting;
    for (;;) {
        try {
            const FailFast failFast;
            attempt();
            return waiting;
        } catch (const Error &e) {
            if (e.code() != ErrorCode::Busy || limitMs <= 0)
                throw;
            // A long writer of ours lets a waiter in at its next commit only when it knows of one.
            if (!waiting.active() && !library.isEmpty())
                waiting = WaitAnnouncement(library);
            if (!passStep(limitMs))
                throw;
        }
    }
}

bool BusyWait::waitStep(int tries, int limitMs)
{
    if (limitMs <= 0 || t_busyWait.failFast > 0)
        return false;
    QElapsedTimer *clock = &t_busyWait.statementClock;
    if (t_busyWait.scopes > 0) {
        clock = &t_busyWait.scopeClock;
        if (!clock->isValid())
            clock->start();
    } else if (tries == 0 || !clock->isValid()) {
        clock->start();
    }
    const qint64 waited = clock->elapsed();
    if (waited >= limitMs)
        return false;
    sleepMs(std::min<qint64>(kBusyStepMs, limitMs - waited));
    return true;
}
} // namespace dao

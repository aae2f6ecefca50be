#include "platform/db/BusyWait.h"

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
    // The scope's clock starts at its first wait; a statement outside a scope starts its own.
    QElapsedTimer scopeClock;
    QElapsedTimer statementClock;
};

thread_local BusyWaitClock t_busyWait;

std::mutex &busyNoticeLock()
{
    static std::mutex lock;
    return lock;
}

std::function<void(qint64)> &busyNotice()
{
    static std::function<void(qint64)> fn;
    return fn;
}

// Short enough that the notice repaints as the clock turns, long enough to cost nothing while it waits.
constexpr int kBusyStepMs = 50;
} // namespace

BusyWait::BusyWait()
{
    if (t_busyWait.scopes++ == 0)
        t_busyWait.scopeClock.invalidate();
}

BusyWait::~BusyWait()
{
    --t_busyWait.scopes;
}

QString BusyWait::waitingText()
{
    return QStringLiteral("书库正被其他程序使用，正在等待…");
}

void BusyWait::setNotice(std::function<void(qint64)> notice)
{
    std::lock_guard lock(busyNoticeLock());
    busyNotice() = std::move(notice);
}

bool BusyWait::waitStep(int tries, int limitMs)
{
    if (limitMs <= 0)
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
    std::function<void(qint64)> notice;
    {
        std::lock_guard lock(busyNoticeLock());
        notice = busyNotice();
    }
    if (notice)
        notice(waited);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(kBusyStepMs, limitMs - waited)));
    return true;
}
} // namespace dao

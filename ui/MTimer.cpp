/*
 * Runs CTimer objects on Qt timers that are all owned by one hidden host object. registerTimer
 * starts a timer at the object's Interval and records the object in the first free table position.
 * The host's timer events call tick, which finds the object by its id and pulses it.
 * unregisterTimer kills the timer and frees the position. Positions are guarded pointers, so a
 * destroyed CTimer leaves its position empty and reusable.
 */
#include "ui/MTimer.h"

#include "ui/CTimer.h"
#include "ui/ModSubclassError.h"

#include <QObject>
#include <QPointer>
#include <QTimerEvent>

#include <array>

namespace MTimer {
namespace {
// The window-less timers: one hidden object owns every platform timer and hands its ticks to tick().
class TimerHost : public QObject
{
protected:
    void timerEvent(QTimerEvent *event) override { tick(event->timerId()); }
};

TimerHost &host()
{
    static TimerHost h;
    return h;
}

// Positions 1..100; element 0 unused.
std::array<QPointer<CTimer>, tableSize + 1> g_table;
// Highest position ever filled; it is never lowered, so scans up to it still reach every position
// in use after others empty.
int g_highest = 0;
} // namespace

bool registerTimer(CTimer *timer)
{
    if (!timer)
        return false;
    // startTimer returns 0 when no timer could be made.
    const int id = host().startTimer(timer->Interval());
    if (id == 0) {
        timer->setTimerId(0);
        timer->setInterval(0);
        ModSubclassError::raise(ModSubclassError::cannotCreateTimer);
        return false;
    }
    timer->setTimerId(id);
    for (int i = 1; i <= tableSize; ++i) {
        if (g_table[i].isNull()) {
            g_table[i] = timer;
            if (i > g_highest)
                g_highest = i;
            return true;
        }
    }
    // A timer that no position records could never be stopped: stop it at once.
    host().killTimer(id);
    timer->setTimerId(0);
    timer->setInterval(0);
    ModSubclassError::raise(ModSubclassError::tooManyTimers);
    return false;
}

bool unregisterTimer(CTimer *timer)
{
    if (!timer || timer->timerId() == 0)
        return false;
    for (int i = 1; i <= g_highest; ++i) {
        if (g_table[i] == timer && timer->timerId() != 0) {
            host().killTimer(timer->timerId());
            timer->setTimerId(0);
            g_table[i] = nullptr;
            return true;
        }
    }
    return false;
}

void tick(int timerId)
{
    for (int i = 1; i <= g_highest; ++i) {
        CTimer *t = g_table[i];
        if (t && t->timerId() == timerId) {
            t->PulseTimer();
            return;
        }
    }
}

int runningCount()
{
    int n = 0;
    for (int i = 1; i <= tableSize; ++i)
        if (!g_table[i].isNull())
            ++n;
    return n;
}
} // namespace MTimer

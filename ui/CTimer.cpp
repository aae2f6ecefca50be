/*
 * Registers this object with MTimer while its interval is positive and unregisters it otherwise;
 * each tick MTimer delivers comes through PulseTimer as ThatTime.
 */
#include "ui/CTimer.h"

#include "ui/MTimer.h"

CTimer::CTimer(QObject *parent) : QObject(parent)
{}

CTimer::~CTimer()
{
    setInterval(0);
}

void CTimer::setInterval(int32_t iIntervalA)
{
    if (iIntervalA <= 0) {
        if (m_interval > 0) {
            m_interval = 0;
            MTimer::unregisterTimer(this);
        }
        return;
    }
    if (iIntervalA == m_interval)
        return;
    // A running timer is unregistered before it is registered again, so the object holds at most
    // one registration at a time.
    if (m_interval > 0)
        MTimer::unregisterTimer(this);
    m_interval = iIntervalA;
    // A failed registration reports itself and leaves this object stopped.
    MTimer::registerTimer(this);
}

void CTimer::PulseTimer()
{
    emit ThatTime();
}

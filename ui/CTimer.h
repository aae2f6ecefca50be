#pragma once
// A timer that needs no window: a positive Interval starts it, and every tick raises ThatTime.
// Ticks come from the module MTimer, which maps timer ids to the objects; see MTimer.h.
#include <QObject>

#include <cstdint>

class CTimer : public QObject
{
    Q_OBJECT
public:
    explicit CTimer(QObject *parent = nullptr);
    // Stops the timer, so no tick can reach a destroyed object.
    ~CTimer() override;

    // Milliseconds between ticks; 0 = stopped.
    int32_t Interval() const { return m_interval; }
    // n <= 0 stops a running timer; the same positive value changes nothing; another positive value
    // restarts the timer with a new id. When the timer cannot be made the object stays stopped.
    void setInterval(int32_t iIntervalA);

    // Raises ThatTime; called by the module's tick procedure.
    void PulseTimer();

    // The timer id the module gave this object; 0 = none. Only MTimer writes it.
    int timerId() const { return m_timerId; }
    void setTimerId(int id) { m_timerId = id; }

signals:
    void ThatTime();

private:
    int32_t m_interval = 0;
    int m_timerId = 0;
};

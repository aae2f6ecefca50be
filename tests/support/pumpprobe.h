#pragma once
// Calls a function once, from inside a long command's message pump: where the user's input arrives while the
// command runs. Tests send their real events from there. A pump is a turn of the messages inside the command's
// scope at the event-loop level the probe was made at: not one of a question's own loop inside it.
#include "platform/pump.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <functional>

namespace testsupport {
class PumpProbe
{
public:
    // `fn` runs inside the `at`-th pump (counted from 1) after the probe was made.
    PumpProbe(int at, std::function<void()> fn) : m_at(at), m_fn(std::move(fn))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, level = QThread::currentThread()->loopLevel()] {
            if (m_done || !platform::commandScopeOpen() || QThread::currentThread()->loopLevel() != level ||
                ++m_seen < m_at)
                return;
            m_done = true;
            m_timer.stop();
            m_fn();
        });
        m_timer.start();
    }
    PumpProbe(const PumpProbe &) = delete;
    PumpProbe &operator=(const PumpProbe &) = delete;

    bool fired() const { return m_done; }
    int pumpsSeen() const { return m_seen; }

private:
    QTimer m_timer;
    int m_at;
    int m_seen = 0;
    bool m_done = false;
    std::function<void()> m_fn;
};
} // namespace testsupport

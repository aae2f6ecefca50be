/*
 * Runs the work on each QTimer tick, or during a long command queues one run for after it. m_held
 * and the m_hold counter tie that queued job to the timer's current state.
 */
#include "ui/CommandTimer.h"

#include "ui/LongCommand.h"

#include <QTimer>

CommandTimer::CommandTimer(QObject *parent, std::function<void()> work)
    : QObject(parent), m_timer(new QTimer(this)), m_work(std::move(work))
{
    connect(m_timer, &QTimer::timeout, this, &CommandTimer::ticked);
}

void CommandTimer::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

int CommandTimer::interval() const
{
    return m_timer->interval();
}

void CommandTimer::setSingleShot(bool singleShot)
{
    m_timer->setSingleShot(singleShot);
}

void CommandTimer::start()
{
    drop();
    m_timer->start();
}

void CommandTimer::start(int ms)
{
    drop();
    m_timer->start(ms);
}

void CommandTimer::stop()
{
    drop();
    m_timer->stop();
}

bool CommandTimer::isActive() const
{
    return m_held || m_timer->isActive();
}

void CommandTimer::drop()
{
    m_held = false;
    // Bumping the counter makes any job already queued see a different number and do nothing.
    ++m_hold;
}

void CommandTimer::ticked()
{
    if (!LongCommand::running()) {
        m_work();
        return;
    }
    // However many ticks come during the command, its work is done once after it.
    if (m_held)
        return;
    m_held = true;
    const quint64 hold = ++m_hold;
    LongCommand::afterCommand(this, [this, hold] {
        // For example, a tick queues hold 3 and a stop then makes m_hold 4, so the job returns
        // without running the work.
        if (!m_held || hold != m_hold)
            return;
        m_held = false;
        m_work();
    });
}

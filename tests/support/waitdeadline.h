#pragma once
// Every wait of a test has a deadline: a condition that never comes fails the test with what it waited for, instead
// of holding the test program until something kills it. The deadline is a bound, never a pace: each wait ends as
// soon as its condition holds, and the bound is generous for the sanitizer build on a busy machine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {
constexpr std::chrono::seconds kWaitDeadline{120};

// Lets the event loop run until done() holds; false, with a failure naming `what`, when the deadline came first.
inline bool waitUntil(const std::function<bool()> &done, const char *what,
                      std::chrono::milliseconds deadline = kWaitDeadline)
{
    if (QTest::qWaitFor(done, int(deadline.count())))
        return true;
    ADD_FAILURE() << "waited " << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                  << " s in vain for " << what;
    return false;
}

// Runs an event loop until `sender` sends `signal`; false, with a failure naming `what`, when the deadline came
// first.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender *sender, Signal signal, const char *what,
                   std::chrono::milliseconds deadline = kWaitDeadline)
{
    QEventLoop loop;
    bool came = false;
    QObject::connect(sender, signal, &loop, [&] {
        came = true;
        loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(deadline);
    loop.exec();
    if (!came)
        ADD_FAILURE() << "waited " << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                      << " s in vain for " << what;
    return came;
}

// Waits on a condition variable until done() holds (the lock held); false, with a failure naming `what`, when the
// deadline came first.
template <typename Lock, typename Done>
bool waitOn(std::condition_variable &changed, Lock &lock, Done done, const char *what,
            std::chrono::milliseconds deadline = kWaitDeadline)
{
    if (changed.wait_for(lock, deadline, done))
        return true;
    ADD_FAILURE() << "waited " << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                  << " s in vain for " << what;
    return false;
}

// Waits, off the event loop, until done() holds (a worker ending); false, with a failure naming `what`, when the
// deadline came first.
inline bool waitOffLoop(const std::function<bool()> &done, const char *what,
                        std::chrono::milliseconds deadline = kWaitDeadline)
{
    const QDeadlineTimer bound(deadline);
    while (!done()) {
        if (bound.hasExpired()) {
            ADD_FAILURE() << "waited " << std::chrono::duration_cast<std::chrono::seconds>(deadline).count()
                          << " s in vain for " << what;
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A process-wide seam set for the scope of a test: when the scope ends, also when a failed ASSERT ends the test
// early, `release` first lets go what the seam holds (a worker waiting on a gate), then `reset` puts the
// program's own back, so that no worker stays held and no later test meets it.
class SeamScope
{
public:
    SeamScope(std::function<void()> reset, std::function<void()> release = {})
        : m_reset(std::move(reset)), m_release(std::move(release))
    {}
    ~SeamScope()
    {
        if (m_release)
            m_release();
        if (m_reset)
            m_reset();
    }
    SeamScope(const SeamScope &) = delete;
    SeamScope &operator=(const SeamScope &) = delete;

private:
    std::function<void()> m_reset;
    std::function<void()> m_release;
};
} // namespace testsupport

#pragma once
// A bound on a test's hung mount that holds even when the window thread itself waits on the mount in the system (a
// timer of the window's would never fire then): a thread of its own lets the mount go once `after` has passed since
// the watch began, so that the window's call fails and the test ends, failing, instead of hanging until the test
// runner's timeout. stop() ends the watch, and says whether it had to let the mount go.
#include "hangingmount.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {
class MountWatchdog
{
public:
    explicit MountWatchdog(HangingMount &mount, std::chrono::seconds after = std::chrono::seconds(20)) : m_mount(mount)
    {
        m_thread = std::thread([this, after] {
            std::unique_lock watch(m_mutex);
            if (m_stopped.wait_for(watch, after, [this] { return m_done; }))
                return;
            m_fired = true;
            m_mount.release();
        });
    }
    ~MountWatchdog() { (void)stop(); }
    MountWatchdog(const MountWatchdog &) = delete;
    MountWatchdog &operator=(const MountWatchdog &) = delete;

    // The mount is the test's again; true when the watchdog had let it go (the test waited on it).
    [[nodiscard]] bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stopped.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    HangingMount &m_mount;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};
} // namespace testsupport

#pragma once
// An import's disk that answers for the import's look and then hangs, mid-import: a mount that never answers
// (hangingmount.h) goes over a folder or file of the import's source the first time one of the import's readers
// (its walk ahead, or a worker of its own) starts, on that reader's thread. A mount still there 20 s later is
// released by a watchdog, so that an import that waits for it on the window thread fails its test rather than
// hanging it.
#include "hangingmount.h"

#include "store/importAhead.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {
class HangsMidImport
{
public:
    explicit HangsMidImport(const QString &target, bool overFile) : m_target(target), m_overFile(overFile)
    {
        importAhead::setBeforeRead([this] {
            const std::lock_guard lock(m_mutex);
            if (m_tried)
                return;
            m_tried = true;
            m_mounted = m_mount.mount(m_target, m_overFile);
            if (!m_mounted)
                return;
            m_watchdog = std::thread([this] {
                std::unique_lock watch(m_mutex);
                if (!m_released.wait_for(watch, std::chrono::seconds(20), [this] { return m_done; }))
                    m_mount.release();
            });
        });
    }
    ~HangsMidImport() { release(); }
    HangsMidImport(const HangsMidImport &) = delete;
    HangsMidImport &operator=(const HangsMidImport &) = delete;

    bool tried()
    {
        const std::lock_guard lock(m_mutex);
        return m_tried;
    }
    bool mounted()
    {
        const std::lock_guard lock(m_mutex);
        return m_mounted;
    }
    QString why()
    {
        const std::lock_guard lock(m_mutex);
        return m_mount.why();
    }
    void release()
    {
        importAhead::setBeforeRead({});
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
            m_mount.release();
        }
        m_released.notify_all();
        if (m_watchdog.joinable())
            m_watchdog.join();
    }

private:
    QString m_target;
    bool m_overFile;
    std::mutex m_mutex;
    std::condition_variable m_released;
    HangingMount m_mount;
    bool m_tried = false;
    bool m_mounted = false;
    bool m_done = false;
    std::thread m_watchdog;
};

} // namespace testsupport

#include "store/orderedWork.h"

#include "platform/largebuffers.h"
#include "store/CompressZIt.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orderedWork {
namespace {
constexpr size_t kWakeEvery = 4;
constexpr qint64 kWakeBytes = 1024 * 1024;

std::atomic<int> &overrideCount()
{
    static std::atomic<int> n{0};
    return n;
}

// Threads kept between pools: a search or an export starts its workers without creating threads (and
// their heaps) each time. A task always gets a thread of its own at once, a parked one or a new one, so
// that pools alive at the same time never wait for each other's workers.
class parkedThreads
{
public:
    static parkedThreads &instance()
    {
        // Never destroyed: parked threads may still wait on it while the process exits.
        static parkedThreads *const lot = new parkedThreads;
        return *lot;
    }

    // `left` runs after the thread is parked again, so that whoever waits for it finds it ready for reuse.
    void run(std::function<void()> task, std::function<void()> left)
    {
        std::unique_lock lock(m_mutex);
        if (!m_parked.empty()) {
            slot *s = m_parked.back();
            m_parked.pop_back();
            s->task = std::move(task);
            s->left = std::move(left);
            lock.unlock();
            s->wake.notify_one();
            return;
        }
        lock.unlock();
        std::thread([this, t = std::move(task), l = std::move(left)]() mutable {
            threadMain(std::move(t), std::move(l));
        }).detach();
    }

private:
    struct slot
    {
        std::function<void()> task;
        std::function<void()> left;
        std::condition_variable wake;
    };

    void threadMain(std::function<void()> task, std::function<void()> left)
    {
        slot mine;
        for (;;) {
            task();
            task = nullptr; // what the task held goes before the thread parks
            {
                std::lock_guard lock(m_mutex);
                m_parked.push_back(&mine);
            }
            left();
            left = nullptr;
            std::unique_lock lock(m_mutex);
            mine.wake.wait(lock, [&] { return static_cast<bool>(mine.task); });
            task = std::move(mine.task);
            left = std::move(mine.left);
            mine.task = nullptr;
            mine.left = nullptr;
        }
    }

    std::mutex m_mutex;
    std::vector<slot *> m_parked;
};
} // namespace

int threadCount()
{
    if (const int n = overrideCount().load(); n > 0)
        return n;
    if (const char *env = std::getenv("ZELVANE_THREADS")) {
        const int n = std::atoi(env);
        if (n > 0)
            return std::min(n, 256);
    }
    return std::max(1, QThread::idealThreadCount());
}

void setThreadCount(int n)
{
    overrideCount().store(std::max(0, n));
}

bool threadCountIsSet()
{
    if (overrideCount().load() > 0)
        return true;
    const char *env = std::getenv("ZELVANE_THREADS");
    return env && std::atoi(env) > 0;
}

Pool::Pool(int threads, qint64 maxBytes) : m_threads(std::max(1, threads)), m_maxBytes(maxBytes), m_active(m_threads)
{
    platform::keepLargeBuffers();
    if (m_threads == 1) {
        m_ownZip = std::make_unique<CompressZIt>();
        return;
    }
    m_running = m_threads;
    for (int i = 0; i < m_threads; ++i)
        parkedThreads::instance().run([this, i] { runWorker(i); },
                                      [this] {
                                          std::lock_guard lock(m_mutex);
                                          if (--m_running == 0)
                                              m_stopped.notify_all();
                                      });
}

Pool::~Pool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    m_letIn.notify_all();
    // The workers' threads go back to be parked; this pool is done with them once each has left runWorker.
    std::unique_lock lock(m_mutex);
    m_stopped.wait(lock, [&] { return m_running == 0; });
}

void Pool::runWorker(int worker)
{
    CompressZIt zip;
    std::shared_ptr<Job> job;
    for (;;) {
        bool wakeMain = false;
        {
            std::unique_lock lock(m_mutex);
            // The job just run is marked under the same lock that takes the next one.
            if (job) {
                job->finished = true;
                wakeMain = m_mainWaiting;
                job.reset();
            }
            // A worker not let in waits apart from those waiting for a job, so that a job's wake-up always
            // reaches one that takes it.
            while (!m_stopping && (worker >= m_active || m_waiting.empty())) {
                if (wakeMain)
                    m_done.notify_all();
                wakeMain = false;
                if (worker >= m_active) {
                    m_letIn.wait(lock, [&] { return m_stopping || worker < m_active; });
                    continue;
                }
                ++m_idle;
                m_wake.wait(lock, [&] { return m_stopping || !m_waiting.empty() || worker >= m_active; });
                --m_idle;
                // Woken for a job after being shut out: the wake-up goes on to one that is let in.
                if (worker >= m_active && !m_waiting.empty())
                    m_wake.notify_one();
            }
            if (m_stopping) {
                if (wakeMain)
                    m_done.notify_all();
                return;
            }
            job = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // Waking the handing-out thread costs a system call: only when it waits for a result.
        if (wakeMain)
            m_done.notify_all();
        try {
            job->work(zip, worker);
        } catch (...) {
            job->error = std::current_exception();
        }
    }
}

bool Pool::completeFront()
{
    if (m_abandoned)
        return false;
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        job = m_order.front();
        if (!job->finished && m_idle > 0 && !m_waiting.empty())
            m_wake.notify_all();
        m_mainWaiting = true;
        if (!m_turn) {
            m_done.wait(lock, [&] { return job->finished; });
        } else {
            while (!m_done.wait_for(lock, std::chrono::milliseconds(20), [&] { return job->finished; })) {
                lock.unlock();
                const bool goOn = m_turn();
                lock.lock();
                if (job->finished)
                    break;
                if (!goOn) {
                    m_mainWaiting = false;
                    m_abandoned = true;
                    return false;
                }
            }
        }
        m_mainWaiting = false;
        m_order.pop_front();
        m_inFlight -= job->bytes;
    }
    if (job->error)
        std::rethrow_exception(job->error);
    job->done();
    return true;
}

void Pool::submit(qint64 bytes, Work work, Done done)
{
    submitAt(
        bytes, [work = std::move(work)](CompressZIt &zip, int) { work(zip); }, std::move(done));
}

void Pool::submitAt(qint64 bytes, WorkAt work, Done done)
{
    bytes = std::max<qint64>(bytes, 0);
    if (m_threads == 1) {
        work(*m_ownZip, 0);
        done();
        return;
    }
    if (m_abandoned)
        return;
    while (!m_order.empty() && m_inFlight + bytes > m_maxBytes)
        if (!completeFront())
            return;
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->done = std::move(done);
    job->bytes = bytes;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_order.push_back(job);
        m_waiting.push_back(job);
        m_inFlight += bytes;
        // A busy worker takes the job when it is done with its own; an idle one is woken for a few jobs at
        // a time (a wake-up is a system call), and for all that wait before this thread waits itself.
        wake = m_idle > 0 && (m_waiting.size() >= kWakeEvery || job->bytes >= kWakeBytes);
    }
    if (wake)
        m_wake.notify_one();
}

Pool::Held::Held(Pool &pool, qint64 bytes) : m_pool(pool), m_bytes(std::max<qint64>(bytes, 0))
{
    std::unique_lock lock(m_pool.m_heldMutex);
    m_pool.m_heldFreed.wait(lock, [&] { return m_pool.m_held == 0 || m_pool.m_held + m_bytes <= m_pool.m_maxBytes; });
    m_pool.m_held += m_bytes;
}

Pool::Held::~Held()
{
    {
        std::lock_guard lock(m_pool.m_heldMutex);
        m_pool.m_held -= m_bytes;
    }
    m_pool.m_heldFreed.notify_all();
}

void Pool::setActiveWorkers(int n)
{
    if (m_threads == 1)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_active = std::clamp(n, 1, m_threads);
    }
    m_letIn.notify_all();
    m_wake.notify_all();
}

void Pool::finish()
{
    while (!m_order.empty())
        if (!completeFront())
            return;
}
} // namespace orderedWork

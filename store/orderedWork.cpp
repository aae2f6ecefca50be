#include "store/orderedWork.h"

#include "platform/largebuffers.h"
#include "store/CompressZIt.h"

#include <QThread>

#include <atomic>
#include <cstdlib>

namespace orderedWork {
namespace {
constexpr size_t kWakeEvery = 4;
constexpr qint64 kWakeBytes = 1024 * 1024;

std::atomic<int> &overrideCount()
{
    static std::atomic<int> n{0};
    return n;
}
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

Pool::Pool(int threads, qint64 maxBytes) : m_threads(std::max(1, threads)), m_maxBytes(maxBytes)
{
    platform::keepLargeBuffers();
    if (m_threads == 1) {
        m_ownZip = std::make_unique<CompressZIt>();
        return;
    }
    m_workers.reserve(static_cast<size_t>(m_threads));
    for (int i = 0; i < m_threads; ++i)
        m_workers.emplace_back([this, i](const std::stop_token &stop) { runWorker(stop, i); });
}

Pool::~Pool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    for (std::jthread &t : m_workers)
        t.join();
}

void Pool::runWorker(const std::stop_token &stop, int worker)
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
            if (m_waiting.empty() && !m_stopping && !stop.stop_requested()) {
                if (wakeMain)
                    m_done.notify_all();
                wakeMain = false;
                ++m_idle;
                m_wake.wait(lock, [&] { return m_stopping || stop.stop_requested() || !m_waiting.empty(); });
                --m_idle;
            }
            if (m_stopping || stop.stop_requested()) {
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

void Pool::completeFront()
{
    std::shared_ptr<Job> job;
    {
        std::unique_lock lock(m_mutex);
        job = m_order.front();
        if (!job->finished && m_idle > 0 && !m_waiting.empty())
            m_wake.notify_all();
        m_mainWaiting = true;
        m_done.wait(lock, [&] { return job->finished; });
        m_mainWaiting = false;
        m_order.pop_front();
        m_inFlight -= job->bytes;
    }
    if (job->error)
        std::rethrow_exception(job->error);
    job->done();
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
    while (!m_order.empty() && m_inFlight + bytes > m_maxBytes)
        completeFront();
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

void Pool::finish()
{
    while (!m_order.empty())
        completeFront();
}
} // namespace orderedWork

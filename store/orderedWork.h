#pragma once
// Work spread over the cores with its results taken back in the order it was handed out.
//
// The calling thread hands out jobs (each reads nothing but what it was given, with a codec object of its
// worker's own) and receives each job's result, in the order of handing out, on the calling thread itself:
// whatever touches the library connection, the views or the messages stays on that one thread, and the
// results come out exactly as one thread would give them. Jobs in flight are bounded by their bytes, so
// memory stays flat however much is read.
#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CompressZIt;

namespace orderedWork {
// Threads used for the work: the override when one is set (setThreadCount, or the environment variable
// ZELVANE_THREADS), else one per core. At least 1.
int threadCount();
// 0 goes back to one thread per core.
void setThreadCount(int n);

// The bytes of jobs in flight at most (a single larger job still runs, alone).
constexpr qint64 kMaxBytesInFlight = 64LL * 1024 * 1024;

class Pool
{
public:
    // work runs on a worker (or here, with one thread); done runs on the handing-out thread.
    using Work = std::function<void(CompressZIt &)>;
    using Done = std::function<void()>;

    explicit Pool(int threads = threadCount(), qint64 maxBytes = kMaxBytesInFlight);
    ~Pool(); // jobs not yet started are dropped; running ones are waited for
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Hands out one job of about `bytes` bytes. Earlier jobs' done calls may run first, here, to make room.
    // An exception thrown by a job's work is thrown again here or in finish, where its done would have run.
    void submit(qint64 bytes, Work work, Done done);
    // Runs every outstanding done, in order.
    void finish();

private:
    struct Job
    {
        Work work;
        Done done;
        qint64 bytes = 0;
        bool finished = false;
        std::exception_ptr error;
    };
    void runWorker(const std::stop_token &stop);
    void completeFront();

    int m_threads;
    qint64 m_maxBytes;
    qint64 m_inFlight = 0;
    std::unique_ptr<CompressZIt> m_ownZip; // for the one-thread case
    std::mutex m_mutex;
    std::condition_variable m_wake;             // a job to run, or stop
    std::condition_variable m_done;             // a job finished
    std::deque<std::shared_ptr<Job>> m_order;   // handed out, done not yet run
    std::deque<std::shared_ptr<Job>> m_waiting; // not yet started
    bool m_stopping = false;
    int m_idle = 0;             // workers waiting for a job
    bool m_mainWaiting = false; // the handing-out thread waits for a job to finish
    std::vector<std::jthread> m_workers;
};
} // namespace orderedWork

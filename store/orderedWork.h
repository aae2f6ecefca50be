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
// True when the count was set (setThreadCount or ZELVANE_THREADS) rather than taken from the cores.
bool threadCountIsSet();

// The bytes of jobs in flight at most (a single larger job still runs, alone).
constexpr qint64 kMaxBytesInFlight = 64LL * 1024 * 1024;

class Pool
{
public:
    // work runs on a worker (or here, with one thread); done runs on the handing-out thread.
    using Work = std::function<void(CompressZIt &)>;
    // The same, told which worker runs it (0 .. threads() - 1; 0 on the handing-out thread with one thread).
    using WorkAt = std::function<void(CompressZIt &, int worker)>;
    using Done = std::function<void()>;

    explicit Pool(int threads = threadCount(), qint64 maxBytes = kMaxBytesInFlight);
    ~Pool(); // jobs not yet started are dropped; running ones are waited for
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Hands out one job of about `bytes` bytes. Earlier jobs' done calls may run first, here, to make room.
    // An exception thrown by a job's work is thrown again here or in finish, where its done would have run.
    void submit(qint64 bytes, Work work, Done done);
    void submitAt(qint64 bytes, WorkAt work, Done done);
    int threads() const { return m_threads; }
    // Lets only the first n workers (1 .. threads()) take jobs from now on; all of them at first. Work that may
    // turn out small starts with a few, whose hand-overs cost less than waking every core, and lets the rest in
    // once it meets work that needs them.
    void setActiveWorkers(int n);
    // Runs every outstanding done, in order.
    void finish();
    // Makes every wait of the handing-out thread for a job a wait in slices of 20 ms, turn called between them with
    // nothing locked. A turn that answers false abandons the pool: no done runs any more, submit drops its job, and
    // the pool must then be destroyed where a worker stuck in its job may be waited for (not on a window's thread).
    void setTurn(std::function<bool()> turn) { m_turn = std::move(turn); }
    bool abandoned() const { return m_abandoned; }

    // For work that learns its size only when it runs: the bytes it is about to hold, counted against the
    // same bound over every worker. Waits while other work holds too much; one holder alone always passes.
    class Held
    {
    public:
        Held(Pool &pool, qint64 bytes);
        ~Held();
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        Pool &m_pool;
        qint64 m_bytes;
    };

private:
    struct Job
    {
        WorkAt work;
        Done done;
        qint64 bytes = 0;
        bool finished = false;
        std::exception_ptr error;
    };
    void runWorker(int worker);
    // Waits for the oldest job and runs its done; false when a turn abandoned the pool.
    bool completeFront();

    int m_threads;
    qint64 m_maxBytes;
    std::function<bool()> m_turn;
    bool m_abandoned = false;
    qint64 m_inFlight = 0;
    std::unique_ptr<CompressZIt> m_ownZip; // for the one-thread case
    std::mutex m_mutex;
    std::condition_variable m_wake;             // a job to run, or stop
    std::condition_variable m_letIn;            // more workers let in, or stop
    std::condition_variable m_done;             // a job finished
    std::deque<std::shared_ptr<Job>> m_order;   // handed out, done not yet run
    std::deque<std::shared_ptr<Job>> m_waiting; // not yet started
    bool m_stopping = false;
    int m_active;               // workers that take jobs (those numbered below it)
    int m_idle = 0;             // workers let in, waiting for a job
    bool m_mainWaiting = false; // the handing-out thread waits for a job to finish
    std::mutex m_heldMutex;
    std::condition_variable m_heldFreed;
    qint64 m_held = 0;                 // bytes held by running work (Held)
    int m_running = 0;                 // workers not yet back from runWorker
    std::condition_variable m_stopped; // the last of them came back
};
} // namespace orderedWork

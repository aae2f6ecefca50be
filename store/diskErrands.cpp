#include "store/diskErrands.h"

#include "store/importAhead.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {
std::mutex g_errandHookMutex;
std::function<void()> g_beforeErrand;
} // namespace

struct diskErrands::shared
{
    std::mutex mutex;
    std::condition_variable work; // an errand queued, or the end
    std::condition_variable done; // an errand ended
    std::deque<std::pair<std::function<void()>, std::shared_ptr<bool>>> queue;
    bool ending = false;
};

void diskErrands::setBeforeErrand(std::function<void()> hook)
{
    const std::lock_guard lock(g_errandHookMutex);
    g_beforeErrand = std::move(hook);
}

bool diskErrands::start(int *error)
{
    if (m_shared)
        return true;
    auto s = std::make_shared<shared>();
    try {
        // Detached: an errand stuck in a disk that does not answer cannot be ended. It counts among the imports'
        // workers left running, which bound how many are added to.
        std::thread([s, running = importAhead::countRunning()] {
            std::unique_lock lock(s->mutex);
            for (;;) {
                s->work.wait(lock, [&s] { return s->ending || !s->queue.empty(); });
                if (s->queue.empty())
                    return;
                auto [errand, finished] = std::move(s->queue.front());
                s->queue.pop_front();
                lock.unlock();
                if (finished) {
                    std::function<void()> hook;
                    {
                        const std::lock_guard hookLock(g_errandHookMutex);
                        hook = g_beforeErrand;
                    }
                    if (hook)
                        hook();
                }
                errand();
                errand = nullptr; // what it held goes here, on this thread
                lock.lock();
                if (finished)
                    *finished = true;
                s->done.notify_all();
            }
        }).detach();
    } catch (const std::system_error &e) {
        if (error)
            *error = e.code().value();
        return false;
    }
    m_shared = std::move(s);
    return true;
}

diskErrands::~diskErrands()
{
    if (!m_shared)
        return;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->ending = true;
    }
    m_shared->work.notify_all();
}

diskErrands::ran diskErrands::run(std::function<void()> work, const Turn &turn, int *error)
{
    m_turned = false;
    if (!start(error))
        return ran::notStarted;
    auto finished = std::make_shared<bool>(false);
    std::unique_lock lock(m_shared->mutex);
    m_shared->queue.emplace_back(std::move(work), finished);
    m_shared->work.notify_all();
    // A disk that answers answers within the first slice: no turn, no message run.
    while (!m_shared->done.wait_for(lock, std::chrono::milliseconds(20), [&finished] { return *finished; })) {
        lock.unlock();
        m_turned = true;
        const bool goOn = !turn || turn();
        lock.lock();
        if (*finished)
            break;
        if (!goOn)
            return ran::stopped;
    }
    return ran::done;
}

void diskErrands::leave(std::function<void()> work)
{
    if (!start(nullptr)) {
        // No thread for it: what it holds is kept for the rest of the run rather than let go here, where letting
        // go touches a disk that may not answer.
        static_cast<void>(new std::function<void()>(std::move(work)));
        return;
    }
    const std::lock_guard lock(m_shared->mutex);
    m_shared->queue.emplace_back(std::move(work), nullptr);
    m_shared->work.notify_all();
}

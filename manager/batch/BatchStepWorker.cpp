#include "manager/batch/BatchStepWorker.h"

#include "platform/db/OpenElsewhere.h"
#include "platform/iofault.h"
#include "ui/FilePaneDiskJob.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// How long the worker watches for the next step before it sleeps: the window's work on one row of a run takes
// tens of microseconds, and a sleep costs a wake-up as long again every row.
constexpr auto kNextStepWatch = std::chrono::microseconds(100);
} // namespace

struct BatchStepWorker::State
{
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> step;       // the step handed over, until the worker takes it (under the mutex)
    std::atomic<bool> handed{false};  // a step waits to be taken
    std::atomic<bool> pending{false}; // a step was handed over and has not ended
    std::atomic<bool> quit{false};
    int error = 0; // errno when the worker could not be started
};

BatchStepWorker::BatchStepWorker() : m_state(std::make_shared<State>())
{
    try {
        // Detached: a step stuck in a hung mount cannot be ended; the program may end meanwhile.
        std::thread([state = m_state] {
            // The other processes' open files are looked at once for the run, as on the window thread.
            const dao::OpenElsewhere::Scope oneLook;
            for (;;) {
                const auto until = std::chrono::steady_clock::now() + kNextStepWatch;
                for (int i = 0; !state->handed.load(std::memory_order_acquire) && !state->quit.load(); ++i) {
                    if ((i & 31) == 31 && std::chrono::steady_clock::now() >= until)
                        break;
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                std::function<void()> step;
                {
                    std::unique_lock lock(state->mutex);
                    state->changed.wait(lock, [&state] { return state->quit.load() || state->handed.load(); });
                    if (state->quit)
                        return;
                    step = std::move(state->step);
                    state->step = nullptr;
                    state->handed = false;
                }
                step();
                {
                    const std::lock_guard lock(state->mutex);
                    state->pending.store(false, std::memory_order_release);
                }
                state->changed.notify_all();
            }
        }).detach();
    } catch (const std::system_error &e) {
        m_state->error = e.code().value();
        m_stuck = true;
    }
}

BatchStepWorker::~BatchStepWorker()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->changed.notify_all();
}

bool BatchStepWorker::run(const std::function<void()> &step, QWidget *host, QWidget *area,
                          const std::function<void(const QString &)> &say, const QString &waiting,
                          const std::function<bool()> &stopAsked)
{
    return hand(step, host, area, say, waiting, QString(), stopAsked, nullptr);
}

bool BatchStepWorker::runParts(const std::function<void(Parts &)> &step, QWidget *host, QWidget *area,
                               const std::function<void(const QString &)> &say, const QString &waiting,
                               const QString &counted, const std::function<bool()> &stopAsked)
{
    // Shared with the step: a step left stuck keeps its own.
    auto parts = std::make_shared<Parts>();
    return hand([parts, step] { step(*parts); }, host, area, say, waiting, counted, stopAsked, parts);
}

bool BatchStepWorker::hand(const std::function<void()> &step, QWidget *host, QWidget *area,
                           const std::function<void(const QString &)> &say, const QString &waiting,
                           const QString &counted, const std::function<bool()> &stopAsked,
                           const std::shared_ptr<Parts> &parts)
{
    if (m_stuck) {
        if (say)
            say(waiting + QStringLiteral("不能开始：") +
                (m_state->error != 0 ? platform::IoFault::reason(m_state->error)
                                     : QStringLiteral("先前的磁盘操作还没有结束（磁盘无响应）。")));
        return false;
    }
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->step = step;
        m_state->pending = true;
        m_state->handed.store(true, std::memory_order_release);
    }
    m_state->changed.notify_all();
    // Most steps end here: a rename on a disk that answers takes microseconds.
    {
        std::unique_lock lock(m_state->mutex);
        if (m_state->changed.wait_for(lock, std::chrono::milliseconds(kQuickMs), [this] { return !m_state->pending; }))
            return true;
    }
    // Long: the window's wait, whose own worker waits for the step's end.
    FilePaneDiskJob job(host, area, say);
    job.setStopAsked(stopAsked);
    std::optional<bool> ended;
    if (!parts) {
        ended = job.run<bool>(waiting, [state = m_state] {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&state] { return !state->pending; });
            return true;
        });
    } else {
        // A stop reaches the step at once; its count is passed on to the wait's line as it goes.
        ended = job.runSteps<bool>(waiting, counted, [state = m_state, parts](FilePaneDiskJob::Steps &steps) {
            std::unique_lock lock(state->mutex);
            while (
                !state->changed.wait_for(lock, std::chrono::milliseconds(20), [&state] { return !state->pending; })) {
                if (steps.stopped())
                    parts->stop = true;
                steps.count(parts->count.load());
            }
            return true;
        });
    }
    if (ended)
        return true;
    m_stuck = true;
    return false;
}

#include "ui/FilePaneDiskJob.h"

#include "platform/iofault.h"
#include "platform/pump.h"
#include "ui/LongCommand.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

namespace {
std::atomic<int> g_diskJobs{0};
std::mutex g_diskHookMutex;
std::function<void()> g_beforeDiskWork;
std::atomic<int> g_stopGraceMs{FilePaneDiskJob::kStopGraceMs};

// What the worker and the waiting window share; the window may have stopped waiting long before the worker ends.
struct DiskJobState
{
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false}; // the window stopped waiting: an end after that is told through `late`
    std::atomic<pid_t> tid{0};
    // For a wait with no message turn: told when done.
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    // Set before the worker starts, run on the window's thread; what it is given is held until the pane has taken
    // the late end (the job counts as running until then).
    std::function<void(std::shared_ptr<void>)> late;
};

// Whether a worker is still getting answers from the system: running, or switching in and out of its calls. One
// stuck in a call to a disk that does not answer sleeps in that one call and is never switched in meanwhile.
struct WorkerPulse
{
    char state = '?';
    qint64 switches = -1;
};

WorkerPulse pulseOf(pid_t tid)
{
    WorkerPulse p;
    if (tid == 0)
        return p;
    const QByteArray base = QByteArrayLiteral("/proc/self/task/") + QByteArray::number(tid);
    QFile stat(QString::fromLatin1(base + "/stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        // "tid (name) S …": the state follows the last ')' (a name may hold one).
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size())
            p.state = line.at(close + 2);
    }
    QFile status(QString::fromLatin1(base + "/status"));
    if (status.open(QIODevice::ReadOnly)) {
        qint64 total = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        p.switches = total;
    }
    return p;
}

// Esc on the 中止 button presses it, as a dialog's Esc presses its cancel.
class EscPresses : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (auto *button = qobject_cast<QPushButton *>(watched))
                button->click();
            return true;
        }
        return false;
    }
};

bool startDiskWorker(const std::shared_ptr<DiskJobState> &state, std::function<void()> work, int *error)
{
    std::function<void()> hook;
    {
        const std::lock_guard lock(g_diskHookMutex);
        hook = g_beforeDiskWork;
    }
    ++g_diskJobs;
    try {
        // Detached: a call stuck in a hung mount cannot be ended; the program may end meanwhile.
        std::thread([state, work = std::move(work), hook = std::move(hook)] {
            // The job runs until this is let go: at the worker's end, or once a late end has been taken.
            std::shared_ptr<void> running(nullptr, [](void *) { --g_diskJobs; });
            state->tid = static_cast<pid_t>(::gettid());
            if (hook)
                hook();
            work();
            {
                const std::lock_guard lock(state->doneMutex);
                state->done = true;
            }
            state->doneCondition.notify_all();
            // Done after the window gave up waiting: what it changed is shown once it is there.
            if (state->abandoned && state->late)
                if (QCoreApplication *app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(
                        app, [late = state->late, running] { late(running); }, Qt::QueuedConnection);
            running.reset();
            // Wakes the window's wait at once rather than at its next step.
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] {}, Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &e) {
        --g_diskJobs;
        *error = e.code().value();
        return false;
    }
    return true;
}
} // namespace

FilePaneDiskJob::FilePaneDiskJob(QWidget *host, QWidget *area, std::function<void(const QString &)> say)
    : m_host(host), m_area(area), m_say(std::move(say))
{}

int FilePaneDiskJob::running()
{
    return g_diskJobs.load();
}

void FilePaneDiskJob::setStopGrace(int ms)
{
    g_stopGraceMs = ms;
}

void FilePaneDiskJob::setLateDone(QObject *context, std::function<void()> fn)
{
    m_lateContext = context;
    m_late = std::move(fn);
}

void FilePaneDiskJob::setBeforeWork(std::function<void()> hook)
{
    const std::lock_guard lock(g_diskHookMutex);
    g_beforeDiskWork = std::move(hook);
}

QPushButton *FilePaneDiskJob::showStopButton(QWidget *area, LongCommand &command, const std::function<void()> &stopNow)
{
    auto *stop = new QPushButton(QStringLiteral("中止"), area);
    stop->setObjectName(QStringLiteral("FilePaneStop"));
    stop->installEventFilter(new EscPresses(stop));
    QObject::connect(stop, &QPushButton::clicked, stop, stopNow);
    command.addStopControl(stop);
    const QSize size = stop->sizeHint();
    stop->setGeometry(std::max(0, area->width() - size.width() - 6), std::max(0, area->height() - size.height() - 6),
                      size.width(), size.height());
    stop->show();
    stop->raise();
    stop->setFocus();
    return stop;
}

writeOutcome FilePaneDiskJob::write(const QString &waiting, std::function<bool(QString *why, bool *inDoubt)> write)
{
    struct Answer
    {
        bool written = false;
        bool inDoubt = false;
        QString why;
    };
    const std::optional<Answer> answer = run<Answer>(waiting, [write = std::move(write)] {
        Answer a;
        a.written = write(&a.why, &a.inDoubt);
        return a;
    });
    // Stopped before its worker started, the target was never touched.
    if (!answer)
        return m_notStarted.isEmpty() ? writeOutcome::unknown(1, QStringLiteral("已中止"))
                                      : writeOutcome::of(0, true, m_notStarted);
    return writeOutcome::ofWrite(answer->written, answer->why, answer->inDoubt);
}

bool FilePaneDiskJob::wait(const QString &waiting, std::function<void()> work, Steps *steps, const QString &counted,
                           int atOnceMs)
{
    m_stopped = false;
    m_notStarted.clear();
    const auto lateOf = [this] {
        // Posted by the worker, run here: dropped when the pane is gone by then, and after any command running.
        std::function<void(std::shared_ptr<void>)> late;
        if (m_late)
            late = [context = m_lateContext, fn = m_late](std::shared_ptr<void> running) {
                if (context)
                    LongCommand::atNextMessage(context.data(), [fn, running] { fn(); });
            };
        return late;
    };
    // A look that answers at once is waited for here, before the command's scope: no message runs meanwhile. Not
    // while stuck workers are at their bound, which the wait below holds to.
    std::shared_ptr<DiskJobState> started;
    if (atOnceMs > 0 && g_diskJobs.load() < kMaxStuck) {
        auto state = std::make_shared<DiskJobState>();
        state->late = lateOf();
        int error = 0;
        if (startDiskWorker(state, work, &error)) {
            std::unique_lock lock(state->doneMutex);
            if (state->doneCondition.wait_for(lock, std::chrono::milliseconds(atOnceMs),
                                              [&state] { return state->done.load(); }))
                return true;
            started = state;
        }
        // No worker: the wait below tries again and says why it could not.
    }
    auto stopped = std::make_shared<bool>(false);
    // Work of many steps learns of a stop at once, at its next step.
    const std::shared_ptr<std::atomic<bool>> workStop = steps ? steps->m_stop : nullptr;
    const auto stopNow = [stopped, workStop] {
        *stopped = true;
        if (workStop)
            workStop->store(true);
    };
    LongCommand command(m_host, stopNow);
    QPointer<QPushButton> stop;
    QPointer<QWidget> focusBefore = QApplication::focusWidget();
    const auto say = [this](const QString &text) {
        if (m_say)
            m_say(text);
    };
    const auto showStop = [&] {
        if (stop || !m_area)
            return;
        stop = showStopButton(m_area, command, stopNow);
    };
    QElapsedTimer clock;
    clock.start();
    qint64 shownSeconds = -1;
    qint64 shownCount = -1;
    const auto sayWait = [&](const QString &text) {
        if (clock.elapsed() < kShowAfterMs)
            return;
        showStop();
        // Counted up, as the wait for another program's lock counts: the first line says 1 秒.
        const qint64 seconds = (clock.elapsed() + 999) / 1000;
        const qint64 count = steps ? steps->m_count->load() : -1;
        if (seconds != shownSeconds || count != shownCount) {
            shownSeconds = seconds;
            shownCount = count;
            const QString done = count >= 0 && !counted.isEmpty() ? counted.arg(count) : QString();
            say(text + done + QStringLiteral("（%1 秒）").arg(seconds));
        }
    };
    const auto end = [&](bool ran) {
        delete stop.data();
        if (focusBefore)
            focusBefore->setFocus();
        return ran;
    };
    // Stuck workers of earlier commands are not added to without bound: this one waits for one of them to end.
    const auto stopWanted = [&] {
        if (!*stopped && m_stopAsked && m_stopAsked())
            stopNow();
        return *stopped;
    };
    while (!started && g_diskJobs.load() >= kMaxStuck) {
        if (stopWanted()) {
            m_stopped = true;
            m_notStarted = QStringLiteral("已中止：先前的磁盘操作还没有结束（磁盘无响应）");
            say(waiting + m_notStarted + QStringLiteral("。"));
            return end(false);
        }
        sayWait(QStringLiteral("正在等待先前的磁盘操作结束（磁盘无响应）…"));
        platform::pumpMessagesFor(20);
    }
    std::shared_ptr<DiskJobState> state = started;
    int error = 0;
    if (!state) {
        state = std::make_shared<DiskJobState>();
        state->late = lateOf();
    }
    if (!started && !startDiskWorker(state, std::move(work), &error)) {
        m_notStarted = QStringLiteral("不能开始：") + platform::IoFault::reason(error);
        say(waiting + QStringLiteral("不能开始：") + platform::IoFault::reason(error));
        return end(false);
    }
    // At least one turn: a box just closed is painted over, however quick the work. Each step ends when the
    // worker does (its end posts a message that wakes the wait), not at the step's end.
    const auto workerDone = [&state] { return state->done.load(); };
    do {
        platform::pumpMessagesUntil(20, workerDone);
        if (state->done)
            break;
        if (stopWanted()) {
            // Work of many steps ends at its next one and answers what it did: a moment is given for that.
            if (steps) {
                QElapsedTimer grace;
                grace.start();
                while (!state->done && grace.elapsed() < g_stopGraceMs.load())
                    platform::pumpMessagesUntil(20, workerDone);
                if (state->done)
                    break;
            }
            // The worker goes on in the system; what it does then is not waited for. Whether the disk answers is
            // seen from the worker itself for a moment: a disk that answers is not said to hang.
            m_stopped = true;
            const WorkerPulse before = pulseOf(state->tid);
            platform::pumpMessagesFor(150);
            const WorkerPulse after = pulseOf(state->tid);
            state->abandoned = true;
            if (state->done)
                break; // ended meanwhile: its answer stands
            const bool answering =
                before.state == 'R' || after.state == 'R' || (after.switches >= 0 && after.switches != before.switches);
            say(waiting + (answering ? QStringLiteral("已中止（操作已在进行，完成后重新读取目录）。")
                                     : QStringLiteral("已中止（磁盘没有响应，操作可能在磁盘恢复后完成）。")));
            return end(false);
        }
        sayWait(waiting);
    } while (!state->done);
    if (shownSeconds >= 0)
        say(QString());
    return end(true);
}

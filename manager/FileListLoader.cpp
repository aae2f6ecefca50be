#include "manager/FileListLoader.h"

#include "manager/ListingThreads.h"
#include "platform/diskname.h"
#include "ui/LongCommand.h"

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
std::atomic<int> g_running{0};
std::mutex g_seamMutex;
FileListLoader::ReadSeam g_seam;

int askSeam(const QString &folder, int entry)
{
    FileListLoader::ReadSeam seam;
    {
        const std::lock_guard<std::mutex> lock(g_seamMutex);
        seam = g_seam;
    }
    return seam ? seam(folder, entry) : 0;
}

// The first batch goes early, so that the first rows show at once; the later ones are fuller.
constexpr size_t kFirstBatchRows = 64;
constexpr auto kFirstBatchHeld = std::chrono::milliseconds(20);
constexpr auto kBatchHeld = std::chrono::milliseconds(100);
// The window's time for taking rows in, in one turn.
constexpr auto kTurnBudget = std::chrono::milliseconds(12);
} // namespace

struct FileListLoader::Job
{
    QString folder;
    // The worker's own.
    std::function<void(File &file)> measure;
    std::atomic<bool> dropped{false};
    // The worker has opened the folder: from then on what it reads may be older than a later request for it.
    std::atomic<bool> opened{false};
    // The window thread's: the job has its thread (else it waits for one).
    bool started = false;
    std::mutex mutex;
    // Under mutex: the loader to wake, null once the job was dropped; what waits to be handed over.
    FileListLoader *receiver = nullptr;
    std::deque<std::vector<File>> batches;
    bool ended = false;
    End end;
    bool wakePosted = false;
    // Under mutex: rows went out (to a loader or, dropped, to nobody); the worker gave up after a drop.
    bool handedRows = false;
    bool abandoned = false;
};

namespace {
// The reads whose workers run, for a new read of the same folder to take up instead of starting another.
std::mutex g_inFlightMutex;
std::vector<std::weak_ptr<FileListLoader::Job>> g_inFlight;

void forgetInFlight(const FileListLoader::Job *job)
{
    const std::lock_guard<std::mutex> lock(g_inFlightMutex);
    std::erase_if(g_inFlight, [job](const std::weak_ptr<FileListLoader::Job> &w) {
        const auto held = w.lock();
        return !held || held.get() == job;
    });
}
} // namespace

void FileListLoader::handToWindow(const std::shared_ptr<Job> &job, std::vector<File> *batch, const End *end)
{
    const std::lock_guard<std::mutex> lock(job->mutex);
    if (batch && !batch->empty())
        job->handedRows = true;
    if (!job->receiver) {
        // Said to nobody: the read cannot be taken up again.
        if (end)
            job->abandoned = true;
        return;
    }
    if (batch)
        job->batches.push_back(std::move(*batch));
    if (end) {
        job->ended = true;
        job->end = *end;
    }
    if (job->wakePosted)
        return;
    job->wakePosted = true;
    // Posted under the job's lock: a loader going away clears receiver under it first, and its queued calls go
    // with it.
    FileListLoader *loader = job->receiver;
    QMetaObject::invokeMethod(
        loader, [loader, job] { loader->wake(job); }, Qt::QueuedConnection);
}

FileListLoader::FileListLoader(QObject *parent) : QObject(parent), m_nextTurn(new QTimer(this))
{
    m_nextTurn->setSingleShot(true);
    m_nextTurn->setInterval(0);
    connect(m_nextTurn, &QTimer::timeout, this, [this] {
        std::shared_ptr<Job> job = std::move(m_nextTurnJob);
        m_nextTurnJob.reset();
        if (job && job == m_job)
            LongCommand::afterCommand(this, [this, job] { handOverOne(job, true); });
    });
}

FileListLoader::~FileListLoader()
{
    drop();
}

int FileListLoader::running()
{
    return g_running.load();
}

void FileListLoader::setReadSeam(ReadSeam seam)
{
    const std::lock_guard<std::mutex> lock(g_seamMutex);
    g_seam = std::move(seam);
}

QString FileListLoader::folder() const
{
    return m_job ? m_job->folder : QString();
}

void FileListLoader::drop()
{
    if (!m_job)
        return;
    m_job->dropped = true;
    {
        const std::lock_guard<std::mutex> lock(m_job->mutex);
        m_job->receiver = nullptr;
        m_job->batches.clear();
    }
    m_job.reset();
    m_nextTurn->stop();
    m_nextTurnJob.reset();
}

void FileListLoader::cancel()
{
    drop();
}

void FileListLoader::list(const QString &folder)
{
    drop();
    // A read of the same folder whose answers were dropped and that has not opened the folder yet (one that hangs
    // in the system) is taken up again: a second click on a hung folder starts no second thread.
    {
        const std::lock_guard<std::mutex> lock(g_inFlightMutex);
        for (const std::weak_ptr<Job> &w : g_inFlight) {
            const std::shared_ptr<Job> job = w.lock();
            if (!job || job->folder != folder)
                continue;
            const std::lock_guard<std::mutex> jobLock(job->mutex);
            // Only a read still waiting to open the folder: one past that may hold names from before this request
            // (a file written just now missing from it).
            if (job->receiver || job->ended || job->abandoned || job->handedRows || job->opened)
                continue;
            job->receiver = this;
            job->dropped = false;
            // A wake posted before the drop went to the loader that dropped it.
            job->wakePosted = false;
            m_job = job;
            return;
        }
    }
    auto job = std::make_shared<Job>();
    job->folder = folder;
    job->measure = measure;
    job->receiver = this;
    m_job = job;
    startWorker(job);
}

void FileListLoader::startWorker(const std::shared_ptr<Job> &job)
{
    if (job != m_job || job->started)
        return;
    // Detached: a read that hangs in the system keeps only its own thread, and the program may end meanwhile.
    ++g_running;
    {
        const std::lock_guard<std::mutex> lock(g_inFlightMutex);
        g_inFlight.push_back(job);
    }
    int error = 0;
    if (ListingThreads::start(
            [job] {
                run(job);
                forgetInFlight(job.get());
                --g_running;
            },
            &error)) {
        job->started = true;
        return;
    }
    --g_running;
    forgetInFlight(job.get());
    if (error != 0) {
        // No thread to read on: the read fails with the system's reason.
        job->started = true;
        End end;
        end.error = error;
        handToWindow(job, nullptr, &end);
        return;
    }
    // As many reads as the bound allows hang or run: this one starts once one of them ends.
    ListingThreads::whenOneEnds(this, [this, job] { startWorker(job); });
}

bool FileListLoader::waitsForThread() const
{
    return m_job && !m_job->started;
}

void FileListLoader::wake(const std::shared_ptr<Job> &job)
{
    if (job != m_job)
        return;
    // Rows never change under a running command: they come in after it, and after the paints already asked
    // for (the window's first among them).
    LongCommand::atNextMessage(this, [this, job] { handOverOne(job, false); });
}

void FileListLoader::handOverOne(const std::shared_ptr<Job> &job, bool budgeted)
{
    // The batches waiting go in together, up to a budget of time: the view lays out all its rows once after each
    // turn that took rows in, so at 100,000 rows one batch a turn made that layout the most of every turn. A turn
    // the worker woke takes one batch: at a start it comes before the window's first paint.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point began = Clock::now();
    for (;;) {
        if (job != m_job)
            return;
        std::vector<File> batch;
        bool haveBatch = false;
        bool haveEnd = false;
        End end;
        bool more = false;
        {
            const std::lock_guard<std::mutex> lock(job->mutex);
            if (!job->batches.empty()) {
                batch = std::move(job->batches.front());
                job->batches.pop_front();
                haveBatch = true;
            } else if (job->ended) {
                haveEnd = true;
                end = job->end;
                job->receiver = nullptr;
            }
            more = haveBatch && (!job->batches.empty() || job->ended);
            if (!more)
                job->wakePosted = false;
        }
        if (haveEnd) {
            m_job.reset();
            if (onEnd)
                onEnd(end);
            return;
        }
        if (haveBatch && onBatch)
            onBatch(batch);
        if (!more || job != m_job)
            return;
        // The rest waits for the next turn: input and paints come in between.
        if (!budgeted) {
            // Behind the paints already asked for, the window's first among them.
            LongCommand::atNextMessage(this, [this, job] { handOverOne(job, true); });
            return;
        }
        if (Clock::now() - began >= kTurnBudget) {
            m_nextTurnJob = job;
            m_nextTurn->start();
            return;
        }
    }
}

void FileListLoader::run(const std::shared_ptr<Job> &job)
{
    using Clock = std::chrono::steady_clock;
    End end;
    const QString folder = job->folder;
    int failed = askSeam(folder, 0);
    DIR *dir = nullptr;
    if (failed == 0) {
        const QByteArray path = platform::pathOnDisk(folder);
        dir = path.isEmpty() ? nullptr : ::opendir(path.constData());
        job->opened = true;
        if (!dir)
            failed = path.isEmpty() ? ENOENT : errno;
    }
    if (!dir) {
        // A folder that is not there is said so, as any that cannot be read: it is never shown as an empty one.
        end.missing = failed == ENOENT || failed == ENOTDIR;
        end.error = failed;
        handToWindow(job, nullptr, &end);
        return;
    }
    const int fd = ::dirfd(dir);
    std::vector<File> batch;
    bool first = true;
    Clock::time_point heldSince;
    const auto send = [&] {
        if (batch.empty())
            return;
        // Measured as the batch goes, so that the time rows are held is the reading's alone.
        if (job->measure)
            for (File &file : batch)
                job->measure(file);
        handToWindow(job, &batch, nullptr);
        batch.clear();
        first = false;
    };
    // Dropped, and not taken up again by a new read of the folder: the worker ends.
    const auto givenUp = [&job] {
        if (!job->dropped)
            return false;
        const std::lock_guard<std::mutex> lock(job->mutex);
        if (job->receiver)
            return false;
        job->abandoned = true;
        return true;
    };
    for (int entry = 1; !givenUp(); ++entry) {
        // Rows held a while go before the next read, which may be slow.
        if (!batch.empty() && Clock::now() - heldSince >= (first ? kFirstBatchHeld : kBatchHeld))
            send();
        if (const int error = askSeam(folder, entry)) {
            end.error = error;
            break;
        }
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d) {
            end.error = errno;
            break;
        }
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        // A folder is one by itself (a link to a folder is none); a file is a plain file or a link to one.
        unsigned char type = d->d_type;
        struct stat st = {};
        bool statted = false;
        if (type == DT_UNKNOWN) {
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : 0;
            statted = type == DT_REG;
        }
        if (type == DT_DIR) {
            ++end.folders;
            continue;
        }
        if (type == DT_LNK) {
            if (::fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            statted = true;
        } else if (type != DT_REG) {
            continue;
        } else if (!statted) {
            statted = ::fstatat(fd, d->d_name, &st, 0) == 0;
        }
        File file;
        file.name = platform::nameFromDisk(QByteArray(d->d_name));
        file.statted = statted;
        file.size = statted ? static_cast<qint64>(st.st_size) : 0;
        file.modified = statted ? static_cast<qint64>(st.st_mtim.tv_sec) : 0;
        if (batch.empty())
            heldSince = Clock::now();
        batch.push_back(std::move(file));
        ++end.files;
        if (batch.size() >= (first ? kFirstBatchRows : static_cast<size_t>(kBatchRows)))
            send();
    }
    ::closedir(dir);
    send();
    handToWindow(job, nullptr, &end);
}

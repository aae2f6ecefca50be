#include "store/importAhead.h"

#include "store/CompressZIt.h"

#include "platform/db/HeldFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

namespace {
// How often a waiting import takes its turn: its window's messages run at least this often.
constexpr auto turnSlice = std::chrono::milliseconds(20);
std::atomic<int> g_leftRunning{0};
std::mutex g_beforeWalkMutex;
std::function<void()> g_beforeWalk;

// Files ahead at most, however small: each holds a name and a little state besides its bytes.
constexpr size_t maxJobs = 4096;
// What a file costs beyond its bytes, so that thousands of tiny files still count.
constexpr qint64 jobOverhead = 4096;
} // namespace

importAhead::importAhead(std::vector<std::pair<QString, QByteArray>> files, RuleOf ruleOf, Prepare prepare, int threads,
                         qint64 maxBytes)
    : m_ruleOf(std::move(ruleOf)), m_prepare(std::move(prepare)), m_maxBytes(maxBytes), m_listed(true),
      m_files(std::move(files))
{
    start(threads);
}

importAhead::importAhead(const QString &path, const QByteArray &native, const QString &ext, RuleOf ruleOf,
                         Prepare prepare, int threads, qint64 maxBytes)
    : m_path(path), m_native(native), m_ext(ext), m_ruleOf(std::move(ruleOf)), m_prepare(std::move(prepare)),
      m_maxBytes(maxBytes)
{
    start(threads);
}

void importAhead::start(int threads)
{
    m_maxWorkers = std::max(1, threads);
    m_workers.reserve(static_cast<size_t>(m_maxWorkers));
    // The first worker is started as the walk is: without one, nothing would ever be read ahead.
    m_idleWorkers = 1;
    m_workers.emplace_back([this](const std::stop_token &stop) { work(stop); });
    m_walk = std::jthread([this](const std::stop_token &stop) { walk(stop); });
}

int importAhead::workersStarted()
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_workers.size());
}

bool importAhead::canAddWorker() const
{
    return static_cast<int>(m_workers.size()) < m_maxWorkers;
}

void importAhead::addWorker()
{
    if (!canAddWorker())
        return;
    try {
        m_workers.emplace_back([this](const std::stop_token &stop) { work(stop); });
        ++m_idleWorkers;
    } catch (const std::system_error &) {
        // No thread to be had now: the workers already running read every file all the same, only slower.
        m_maxWorkers = static_cast<int>(m_workers.size());
    }
}

importAhead::~importAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_todo.clear();
        m_queue.clear();
    }
    m_work.notify_all();
    m_room.notify_all();
    m_ready.notify_all();
    // The walk first: no worker is started after it is gone, since only this thread starts them.
    m_walk.join();
    for (std::jthread &t : m_workers)
        t.join();
}

void importAhead::endOrLeave(std::unique_ptr<importAhead> ahead)
{
    if (!ahead)
        return;
    bool inDisk = false;
    {
        std::lock_guard lock(ahead->m_mutex);
        ahead->m_stopping = true;
        ahead->m_todo.clear();
        ahead->m_queue.clear();
        inDisk = ahead->m_inDisk > 0;
    }
    ahead->m_work.notify_all();
    ahead->m_room.notify_all();
    ahead->m_ready.notify_all();
    // None of its threads is in the disk: each ends at its next look at m_stopping, before any call to the disk.
    if (!inDisk) {
        ahead.reset();
        return;
    }
    std::shared_ptr<void> running = countRunning();
    try {
        std::thread([held = ahead.get(), running] { delete held; }).detach();
        ahead.release();
    } catch (const std::system_error &) {
        // No thread to be had: waited for here, as before this wait could be stopped.
        ahead.reset();
    }
}

int importAhead::leftRunning()
{
    return g_leftRunning.load();
}

std::shared_ptr<void> importAhead::countRunning()
{
    ++g_leftRunning;
    return std::shared_ptr<void>(nullptr, [](void *) { --g_leftRunning; });
}

void importAhead::setBeforeRead(std::function<void()> hook)
{
    const std::lock_guard lock(g_beforeWalkMutex);
    g_beforeWalk = std::move(hook);
}

void importAhead::beforeRead()
{
    std::function<void()> hook;
    {
        const std::lock_guard lock(g_beforeWalkMutex);
        hook = g_beforeWalk;
    }
    if (hook)
        hook();
}

bool importAhead::enterDisk()
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return false;
    ++m_inDisk;
    return true;
}

void importAhead::leaveDisk()
{
    std::lock_guard lock(m_mutex);
    --m_inDisk;
}

importAhead::Folder importAhead::folderHere(const QByteArray &folder, const QString &ext)
{
    Folder f;
    struct stat st;
    f.looked = ::stat(folder.constData(), &st) == 0;
    f.lookError = f.looked ? 0 : errno;
    if (!f.looked)
        return f;
    f.readOnly = (st.st_mode & S_IWUSR) == 0;
    f.listed = listHere(folder, ext, f.entries);
    f.listError = f.listed ? 0 : errno;
    if (dao::HeldFiles::installed())
        f.held = dao::HeldFiles::heldNamesIn(folder);
    return f;
}

bool importAhead::handOut(const QString &fname, const QByteArray &native, const std::stop_token &stop)
{
    auto j = std::make_shared<job>();
    j->fname = fname;
    j->native = native;
    j->rule = m_ruleOf(j->fname);
    if (j->rule.refused)
        return true;
    struct stat st;
    if (!enterDisk())
        return false;
    j->bytes = jobOverhead + (::stat(j->native.constData(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0);
    leaveDisk();
    std::unique_lock lock(m_mutex);
    if (!m_queue.empty() && (m_inFlight + j->bytes > m_maxBytes || m_queue.size() >= maxJobs)) {
        // Full: wait until half of it is taken, then refill in one go. Woken for every file taken,
        // the walk and a worker would each cost the import two context switches per file.
        m_walkWaiting = true;
        m_room.wait(lock, [&] {
            return m_stopping || stop.stop_requested() || m_queue.empty() ||
                   (lowWater() && m_inFlight + j->bytes <= m_maxBytes);
        });
        m_walkWaiting = false;
    }
    if (m_stopping || stop.stop_requested())
        return false;
    m_inFlight += j->bytes;
    m_queue.push_back(j);
    m_todo.push_back(std::move(j));
    lock.unlock();
    m_work.notify_one();
    m_ready.notify_one(); // the import may wait for this very file to be handed out
    return true;
}

void importAhead::walk(const std::stop_token &stop)
{
    beforeRead();
    // A list of files is handed out in its order, nothing listed.
    if (m_listed) {
        for (const auto &[fname, native] : m_files)
            if (!handOut(fname, native, stop))
                return;
        {
            std::lock_guard lock(m_mutex);
            m_walkDone = true;
        }
        m_ready.notify_one();
        return;
    }
    // Pre-order as the import goes: a folder's files, then each subfolder's tree in turn.
    std::vector<std::pair<QString, QByteArray>> stack{{m_path, m_native}};
    while (!stack.empty()) {
        auto [path, native] = std::move(stack.back());
        stack.pop_back();
        if (!enterDisk())
            return;
        Folder listing = folderHere(native, m_ext);
        leaveDisk();
        // The walk goes through the very listing the import takes, so it is held once; each file's job is
        // made only when it is handed out, so a folder of many thousand files holds no more jobs than are ahead.
        const Entries entries = listing.entries;
        std::vector<std::pair<QString, QByteArray>> folders;
        using kind = clsFilePath::folderEntry::kind;
        for (const clsFilePath::folderEntry &e : *entries)
            if (e.type == kind::folder)
                folders.emplace_back(path + QLatin1Char('/') + e.name, native + '/' + e.native);
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            m_listings.insert(native, std::move(listing));
        }
        m_ready.notify_one();
        for (const clsFilePath::folderEntry &e : *entries) {
            // Hidden files and entries that are not files are never read by the import.
            if (e.type != kind::file || e.name.startsWith(QLatin1Char('.')))
                continue;
            if (!handOut(path + QLatin1Char('/') + e.name, native + '/' + e.native, stop))
                return;
        }
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            stack.push_back(std::move(*it));
    }
    {
        std::lock_guard lock(m_mutex);
        m_walkDone = true;
    }
    m_ready.notify_one();
}

void importAhead::work(const std::stop_token &stop)
{
    clsFilePath paths;
    CompressZIt zip;
    for (;;) {
        std::shared_ptr<job> j;
        bool wakeImport = false;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_stopping || stop.stop_requested() || !m_todo.empty(); });
            if (m_stopping || stop.stop_requested())
                return;
            j = std::move(m_todo.front());
            m_todo.pop_front();
            if (j->dropped)
                continue;
            // The import, waiting for a file, starts another worker once none is left idle.
            --m_idleWorkers;
            ++m_inDisk;
            wakeImport = m_awaited != nullptr && m_idleWorkers == 0 && canAddWorker();
        }
        if (wakeImport)
            m_ready.notify_one();
        // A file that cannot be made ready here (memory ran out) is left to the import to read itself.
        std::optional<importPrepared> result;
        try {
            result = m_prepare(j->fname, j->rule, j->native, paths, zip);
        } catch (...) {
            // Left to the import to read itself, which reports its own failure.
        }
        bool awaited = false;
        {
            std::lock_guard lock(m_mutex);
            j->result = std::move(result);
            j->finished = true;
            ++m_idleWorkers;
            --m_inDisk;
            awaited = m_awaited == j.get();
        }
        if (awaited)
            m_ready.notify_one();
    }
}

bool importAhead::lowWater() const
{
    return m_queue.size() <= maxJobs / 2 && m_inFlight <= m_maxBytes / 2;
}

bool importAhead::walkMayRefill() const
{
    return m_walkWaiting && (m_queue.empty() || lowWater());
}

void importAhead::dropQueued()
{
    for (const std::shared_ptr<job> &j : m_queue) {
        m_inFlight -= j->bytes;
        j->dropped = true;
    }
    m_queue.clear();
    m_todo.clear();
}

bool importAhead::listHere(const QByteArray &folder, const QString &ext, Entries &out)
{
    auto entries = std::make_shared<std::vector<clsFilePath::folderEntry>>();
    const bool ok = clsFilePath::folderEntries(folder, ext, *entries);
    out = std::move(entries);
    return ok;
}

bool importAhead::waitReady(std::unique_lock<std::mutex> &lock, const std::function<bool()> &pred, const Turn &turn)
{
    while (!pred()) {
        if (!turn) {
            m_ready.wait(lock, pred);
            return true;
        }
        if (m_ready.wait_for(lock, turnSlice, pred))
            return true;
        lock.unlock();
        const bool goOn = turn();
        lock.lock();
        if (!goOn)
            return false;
    }
    return true;
}

importAhead::got importAhead::folder(const QByteArray &folder, Folder &out, const Turn &turn)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto found = m_listings.find(folder);
        if (found != m_listings.end()) {
            out = std::move(*found);
            m_listings.erase(found);
            return got::had;
        }
        if (m_walkDone || m_stopping)
            return got::notHad;
        // The walk has not reached the folder, so every file it handed out comes before it: the import
        // has passed them all.
        dropQueued();
        m_room.notify_one();
        // Woken by the walk's next listing, file handed out, or end.
        const size_t listings = static_cast<size_t>(m_listings.size());
        const size_t queued = m_queue.size();
        if (!waitReady(
                lock,
                [&] {
                    return m_walkDone || m_stopping || static_cast<size_t>(m_listings.size()) != listings ||
                           m_queue.size() != queued;
                },
                turn))
            return got::stopped;
    }
}

bool importAhead::listing(const QByteArray &folder, Entries &out)
{
    Folder found;
    if (this->folder(folder, found, {}) == got::had) {
        out = std::move(found.entries);
        errno = found.listed ? 0 : found.listError;
        return found.listed;
    }
    return listHere(folder, m_ext, out);
}

std::optional<importPrepared> importAhead::take(const QByteArray &native, const QString &gs, bool compress,
                                                const Turn &turn, bool *stopped)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto found = std::find_if(m_queue.begin(), m_queue.end(),
                                        [&](const std::shared_ptr<job> &j) { return j->native == native; });
        if (found != m_queue.end()) {
            const std::shared_ptr<job> j = *found;
            // Files before it are files the import passed by (those of a folder it could not store).
            for (auto it = m_queue.begin(); it != found; ++it) {
                m_inFlight -= (*it)->bytes;
                (*it)->dropped = true;
            }
            m_queue.erase(m_queue.begin(), found + 1);
            m_awaited = j.get();
            // Waiting while every worker is busy: the reading is behind the writing, so one more worker helps.
            bool goOn = true;
            for (;;) {
                if (!j->finished && !m_stopping && m_idleWorkers == 0)
                    addWorker();
                goOn = waitReady(
                    lock, [&] { return j->finished || m_stopping || (m_idleWorkers == 0 && canAddWorker()); }, turn);
                if (!goOn || j->finished || m_stopping)
                    break;
            }
            m_awaited = nullptr;
            if (!goOn) {
                if (stopped)
                    *stopped = true;
                return std::nullopt;
            }
            m_inFlight -= j->bytes;
            const bool refill = walkMayRefill();
            lock.unlock();
            if (refill)
                m_room.notify_one();
            if (!j->finished || j->rule.gs != gs || j->rule.compress != compress)
                return std::nullopt;
            return std::exchange(j->result, std::nullopt);
        }
        if (m_walkDone || m_stopping)
            return std::nullopt;
        dropQueued();
        m_room.notify_one();
        const size_t queued = m_queue.size();
        if (!waitReady(
                lock, [&] { return m_walkDone || m_stopping || m_queue.size() != queued; }, turn)) {
            if (stopped)
                *stopped = true;
            return std::nullopt;
        }
    }
}

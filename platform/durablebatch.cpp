#include "platform/durablebatch.h"

#include "platform/batchclock.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/openedfolder.h"
#include "platform/renamenoreplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {
const QLatin1String kPartMark(".zelvane-part-");

// The last part of a path, as the disk holds it.
QByteArray leafOnDisk(const QString &path)
{
    const QByteArray native = pathOnDisk(path);
    return native.mid(native.lastIndexOf('/') + 1);
}

// The mode a plain new file gets (0666 less the umask), read without changing the umask, which is
// process-wide and could race with another thread.
mode_t newFileMode()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(0666 & ~mask);
            }
        }
    }
    return 0644;
}

bool writeAll(int fd, const QByteArray &bytes, const QByteArray &path)
{
    if (const int e = IoFault::check(IoFault::Write, path.constData())) {
        errno = e;
        return false;
    }
    return writeWhole(fd, bytes);
}

// A share of the process's descriptors for files kept open until their sync: a quarter of its limit.
int heldShare()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 64;
    return limit.rlim_cur == RLIM_INFINITY ? 4096 : static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 4, 4096));
}

struct SyncJob
{
    int fd;
    size_t entry; // what it belongs to, for its failure
    bool folder;
    int error = 0;
};

void runSyncs(std::vector<SyncJob> &jobs)
{
    std::vector<std::pair<int, bool>> fds;
    fds.reserve(jobs.size());
    for (const SyncJob &j : jobs)
        fds.emplace_back(j.fd, j.folder);
    const std::vector<int> errors = syncMany(fds);
    for (size_t i = 0; i < jobs.size(); ++i)
        jobs[i].error = errors[i];
}

int syncData(int fd)
{
    return syncMany({{fd, false}}).front();
}
} // namespace

DurableBatch::DurableBatch(int maxFiles, int maxMs)
    : m_maxFiles(maxFiles), m_maxMs(maxMs), m_mode(newFileMode()), m_heldCap(heldShare())
{}

DurableBatch::~DurableBatch()
{
    try {
        commit();
    } catch (...) {
        // A destructor may not throw; every failure of the commit is already noted in firstError().
    }
    for (auto &[tree, held] : m_treeFiles)
        release(held); // trees begun and never adopted: their files go with the next removeStaleParts
}

QString DurableBatch::partPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QByteArray name = QFile::encodeName(path.mid(slash + 1));
    // The temporary name must fit where the final one does: the title is cut, at a character's start.
    constexpr qsizetype room = 255 - 1 - 14 - 10;
    if (name.size() > room) {
        qsizetype cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.truncate(cut);
    }
    return path.left(slash + 1) + QLatin1Char('.') + QFile::decodeName(name) + kPartMark + QString::number(::getpid());
}

int DurableBatch::removeStaleParts(const QString &folder)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\..*\\.zelvane-part-(\\d+)(?:-\\d+)?(?:-wal|-shm|-journal)?$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*") + kPartMark + QLatin1Char('*')},
                                                     QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        // A writer still running owns its files; this process's own are removed by its batches.
        const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong());
        if (pid == ::getpid() || (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        // A library opened under such a name (or its log, index or journal) is the engine's, stale or not.
        if (dao::HeldFiles::holds(path))
            continue;
        struct stat st;
        const QByteArray p = QFile::encodeName(path);
        if (::lstat(p.constData(), &st) != 0)
            continue;
        // A hidden tree is removed with everything in it; a link inside is removed, never followed.
        if ((S_ISREG(st.st_mode) && ::unlink(p.constData()) == 0) ||
            (S_ISDIR(st.st_mode) && QDir(path).removeRecursively()))
            ++removed;
    }
    return removed;
}

DurableBatch::Part::~Part()
{
    if (m_fd >= 0) {
        ::close(m_fd); // the part is dropped: whatever close says, its file goes
        if (m_held)
            m_held->fetch_sub(1);
    }
    if (!m_part.isEmpty()) {
        // A part dropped unwritten is hidden; one this removal leaves, the next batch there removes.
        if (m_folder)
            (void)::unlinkat(m_folder->fd(), m_part.mid(m_part.lastIndexOf('/') + 1).constData(), 0);
        else
            (void)::unlink(m_part.constData());
    }
}

DurableBatch::Part::Part(Part &&other) noexcept
    : m_path(std::move(other.m_path)), m_part(std::exchange(other.m_part, QByteArray())),
      m_folder(std::move(other.m_folder)), m_dev(other.m_dev), m_fd(std::exchange(other.m_fd, -1)),
      m_ended(other.m_ended), m_held(std::exchange(other.m_held, nullptr))
{}

DurableBatch::Part &DurableBatch::Part::operator=(Part &&other) noexcept
{
    if (this != &other) {
        Part old(std::move(*this));
        m_path = std::move(other.m_path);
        m_part = std::exchange(other.m_part, QByteArray());
        m_folder = std::move(other.m_folder);
        m_dev = other.m_dev;
        m_fd = std::exchange(other.m_fd, -1);
        m_ended = other.m_ended;
        m_held = std::exchange(other.m_held, nullptr);
    }
    return *this;
}

void DurableBatch::noteError(int error)
{
    int none = 0;
    m_firstError.compare_exchange_strong(none, error ? error : EIO);
}

bool DurableBatch::failedOn(dev_t dev)
{
    std::lock_guard lock(m_failedMutex);
    return m_failed.count(dev) != 0;
}

void DurableBatch::failOn(dev_t dev, int error)
{
    noteError(error);
    std::lock_guard lock(m_failedMutex);
    m_failed.insert(dev);
}

bool DurableBatch::endWrite(int fd, const QByteArray &path, bool &held)
{
    held = m_held.fetch_add(1) < m_heldCap;
    if (held) {
        // Only a start: the sync of the batch waits for it, and reports what the write-back met.
        (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    }
    m_held.fetch_sub(1);
    int error = IoFault::check(IoFault::Sync, path.constData());
    if (error == 0)
        error = syncData(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        noteError(error);
    return error == 0;
}

void DurableBatch::release(std::vector<Held> &held)
{
    for (const Held &h : std::exchange(held, {})) {
        ::close(h.fd); // dropped unsynced: its file goes, whatever close says
        m_held.fetch_sub(1);
    }
}

std::shared_ptr<const OpenedFolder> DurableBatch::folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString key = slash < 0 ? QString() : path.left(slash + 1);
    std::lock_guard lock(m_foldersMutex);
    std::weak_ptr<const OpenedFolder> &slot = m_folders[key];
    std::shared_ptr<const OpenedFolder> folder = slot.lock();
    if (!folder) {
        folder = std::make_shared<const OpenedFolder>(path);
        slot = folder;
        if (m_folders.size() > 256)
            std::erase_if(m_folders, [](const auto &entry) { return entry.second.expired(); });
    }
    return folder;
}

DurableBatch::Part DurableBatch::openPart(const QString &path)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    Part out;
    // The folder is opened once, here: the door is asked in it, the part made in it, and at the placing the rename
    // and any removal act in it, whatever its path names by then.
    auto folder = folderOf(path);
    if (folder->error()) {
        noteError(folder->error());
        return out;
    }
    if (!folder->refusalOf(leafOnDisk(path), path).isEmpty()) {
        noteError(EBUSY);
        return out;
    }
    const QString base = partPath(path);
    QByteArray part;
    QByteArray leaf;
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        part = QFile::encodeName(k == 1 ? base : base + QLatin1Char('-') + QString::number(k));
        leaf = part.mid(part.lastIndexOf('/') + 1);
        // Made with the mode it keeps (the umask takes off what the new-file mode already lacks), so that
        // nothing but a rename is left for the batch.
        fd = ::openat(folder->fd(), leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_mode);
        if (fd < 0 && errno != EEXIST) {
            noteError(errno);
            return out;
        }
    }
    if (fd < 0)
        return out;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        noteError(errno);
        ::close(fd);
        (void)::unlinkat(folder->fd(), leaf.constData(), 0); // hidden; removeStaleParts takes what stays
        return out;
    }
    out.m_path = path;
    out.m_part = part;
    out.m_folder = std::move(folder);
    out.m_dev = st.st_dev;
    out.m_fd = fd;
    return out;
}

bool DurableBatch::append(Part &part, const char *data, qsizetype size)
{
    if (part.m_fd < 0 || part.m_ended)
        return false;
    if (writeAll(part.m_fd, QByteArray::fromRawData(data, size), part.m_part))
        return true;
    noteError(errno);
    return false;
}

DurableBatch::Part DurableBatch::writePart(const QString &path, const QByteArray &bytes)
{
    Part out = openPart(path);
    if (out.isNull() || !append(out, bytes.constData(), bytes.size()) || !endPart(out))
        return Part();
    return out;
}

bool DurableBatch::endPart(Part &part)
{
    if (part.m_ended)
        return true;
    part.m_ended = true;
    const int fd = std::exchange(part.m_fd, -1);
    bool held = false;
    const bool ok = endWrite(fd, part.m_part, held); // closes the descriptor unless it is held
    if (held) {
        part.m_fd = fd;
        part.m_held = &m_held;
    }
    return ok;
}

bool DurableBatch::adopt(Part part, const QString &tag, Existing existing)
{
    if (part.isNull() || !endPart(part))
        return false;
    if (m_entries.empty())
        m_started = batchClockMs();
    m_entries.push_back(Entry{part.m_path, std::exchange(part.m_part, QByteArray()), tag, part.m_dev});
    Entry &e = m_entries.back();
    e.existing = existing;
    e.folder = std::move(part.m_folder);
    if (part.m_fd >= 0) {
        e.held.push_back({std::exchange(part.m_fd, -1), e.part}); // its count in m_held goes with it
        part.m_held = nullptr;
    }
    return true;
}

bool DurableBatch::add(const QString &path, const QByteArray &bytes, const QString &tag)
{
    Part part = writePart(path, bytes);
    return !part.isNull() && adopt(std::move(part), tag);
}

void DurableBatch::touchFolder(const QString &folder)
{
    const QByteArray f = QFile::encodeName(folder);
    struct stat st;
    if (::stat(f.constData(), &st) == 0)
        m_touched.emplace(f, st.st_dev);
}

bool DurableBatch::makePath(const QString &folder, QString *refusal)
{
    QStringList made;
    const int error = makeFolders(folder, &made, refusal);
    for (const QString &f : std::as_const(made))
        touchFolder(QFileInfo(f).path());
    errno = error; // why, for a caller that names it
    return error == 0;
}

QString DurableBatch::beginTree(const QString &path)
{
    auto folder = std::make_shared<const OpenedFolder>(path);
    if (folder->error() || !folder->refusal().isEmpty())
        return QString();
    const QString base = partPath(path);
    for (int k = 1; k < 100; ++k) {
        const QString hidden = k == 1 ? base : base + QLatin1Char('-') + QString::number(k);
        const QByteArray h = QFile::encodeName(hidden);
        if (::mkdirat(folder->fd(), h.mid(h.lastIndexOf('/') + 1).constData(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        std::lock_guard lock(m_treeMutex);
        m_treeFiles[h];
        m_treeFolders[h] = std::move(folder);
        return hidden;
    }
    return QString();
}

bool DurableBatch::writeDirect(const QString &path, const QByteArray &bytes)
{
    const QByteArray p = QFile::encodeName(path);
    // Every name in the tree is new: one that is there already is refused, never written through.
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, m_mode);
    if (fd < 0) {
        noteError(errno);
        return false;
    }
    if (!writeAll(fd, bytes, p)) {
        noteError(errno);
        ::close(fd);
        ::unlink(p.constData());
        return false;
    }
    bool held = false;
    if (!endWrite(fd, p, held)) {
        ::unlink(p.constData());
        return false;
    }
    if (!held)
        return true;
    {
        std::lock_guard lock(m_treeMutex);
        for (auto &[tree, files] : m_treeFiles) {
            if (p.startsWith(tree) && p.size() > tree.size() && p[tree.size()] == '/') {
                files.push_back({fd, p}); // synced with its tree
                return true;
            }
        }
    }
    // In no tree this batch began: synced here.
    int error = IoFault::check(IoFault::Sync, p.constData());
    if (error == 0)
        error = syncData(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    m_held.fetch_sub(1);
    if (error != 0) {
        noteError(error);
        ::unlink(p.constData());
    }
    return error == 0;
}

void DurableBatch::adoptTree(const QString &hidden, const QString &path, const QStringList &tags)
{
    const QByteArray h = QFile::encodeName(hidden);
    struct stat st;
    // A tree whose folder is gone has nothing to sync: it fails in place() like a failed sync.
    const dev_t dev = ::lstat(h.constData(), &st) == 0 ? st.st_dev : 0;
    if (m_entries.empty())
        m_started = batchClockMs();
    m_entries.push_back(Entry{path, h, QString(), dev, true, tags});
    std::lock_guard lock(m_treeMutex);
    if (const auto t = m_treeFiles.find(h); t != m_treeFiles.end()) {
        m_entries.back().held = std::move(t->second);
        m_treeFiles.erase(t);
    }
    if (const auto f = m_treeFolders.find(h); f != m_treeFolders.end()) {
        m_entries.back().folder = std::move(f->second);
        m_treeFolders.erase(f);
    }
}

QStringList DurableBatch::place(std::vector<Entry> entries, std::map<QByteArray, dev_t> touched)
{
    // The questions of every entry placed share one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    QStringList failed;
    // First the bytes: every file's data, and every folder of a hidden tree (the names in it), all at once.
    // The test seam is asked in the entries' order, before any sync, so that its count does not depend on
    // which thread comes first.
    std::vector<SyncJob> jobs;
    std::vector<std::vector<int>> folderFds(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry &e = entries[i];
        if (e.dev == 0 || failedOn(e.dev))
            continue;
        for (const Held &h : e.held) {
            if (const int error = IoFault::check(IoFault::Sync, h.path.constData())) {
                failOn(e.dev, error);
                break;
            }
            jobs.push_back({h.fd, i, false});
        }
        if (!e.tree || failedOn(e.dev))
            continue;
        QStringList folders{QFile::decodeName(e.part)};
        QDirIterator it(folders.first(), QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        for (const QString &folder : folders) {
            const QByteArray f = QFile::encodeName(folder);
            int error = IoFault::check(IoFault::Sync, f.constData());
            const int fd = error ? -1 : ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (error == 0 && fd < 0)
                error = errno;
            if (error != 0) {
                failOn(e.dev, error);
                break;
            }
            folderFds[i].push_back(fd);
            jobs.push_back({fd, i, true});
        }
    }
    runSyncs(jobs);
    for (const SyncJob &job : jobs)
        if (job.error != 0)
            failOn(entries[job.entry].dev, job.error);
    for (size_t i = 0; i < entries.size(); ++i) {
        for (const int fd : folderFds[i])
            ::close(fd); // read-only: close has nothing to report
        for (const Held &h : std::exchange(entries[i].held, {})) {
            m_held.fetch_sub(1);
            // Past its sync, a close that fails (a network file system) still says the file may not stand.
            if (::close(h.fd) != 0 && errno != EINTR)
                failOn(entries[i].dev, errno);
        }
    }

    // Then the names; the folders whose entries changed are synced after.
    std::map<QByteArray, dev_t> changed = std::move(touched);
    std::vector<std::pair<QByteArray, QStringList>> placed; // the tags of what took its name, by folder
    for (const Entry &e : entries) {
        bool ok = e.dev != 0 && !failedOn(e.dev);
        if (ok) {
            // A library this program or another has open, its log or its index, is never replaced by a file: the
            // no-replace rename takes no held name, and a name that is there is asked about before it is kept or
            // replaced.
            // Both names are judged and renamed in the folder opened once: a link swapped in for the folder
            // meanwhile leads the rename nowhere else.
            const std::shared_ptr<const OpenedFolder> opened =
                e.folder ? e.folder : std::make_shared<const OpenedFolder>(e.path);
            const OpenedFolder &folder = *opened;
            const QByteArray partLeaf = e.part.mid(e.part.lastIndexOf('/') + 1);
            const QByteArray leaf = leafOnDisk(e.path);
            int err = folder.error();
            if (err == 0 && !folder.refusalOf(leaf, e.path).isEmpty())
                err = EBUSY;
            if (err == 0)
                err = renameNoReplaceAt(folder.fd(), partLeaf, leaf, e.path);
            // What stands there is never replaced when it is a held file's name by any road (a link to one
            // included): said as the door's refusal, not as a name taken.
            if (err == EEXIST && !dao::HeldFiles::writeRefusal(e.path).isEmpty())
                err = EBUSY;
            if (err == EEXIST && e.existing == Existing::Keep) {
                // One left behind stays hidden, and the next batch in this folder removes it (removeStaleParts).
                (void)::unlinkat(folder.fd(), partLeaf.constData(), 0);
                std::lock_guard lock(m_keptMutex);
                m_kept << e.tag;
                continue;
            }
            if (err == EEXIST && !e.tree) {
                // A file of that name is replaced, in one step; a folder, link or device is left alone. The
                // name is asked about again, as what stands there now.
                struct stat st;
                if (::fstatat(folder.fd(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    err = !folder.refusalOf(leaf, e.path).isEmpty()                                           ? EBUSY
                          : ::renameat(folder.fd(), partLeaf.constData(), folder.fd(), leaf.constData()) == 0 ? 0
                                                                                                              : errno;
            }
            ok = err == 0;
            if (!ok)
                noteError(err);
        }
        if (ok) {
            const qsizetype slash = e.path.lastIndexOf(QLatin1Char('/'));
            const QByteArray folder = QFile::encodeName(slash < 0    ? QStringLiteral(".")
                                                        : slash == 0 ? QStringLiteral("/")
                                                                     : e.path.left(slash));
            changed.emplace(folder, e.dev);
            placed.emplace_back(folder, e.tree ? e.treeTags : QStringList{e.tag});
            continue;
        }
        if (e.tree) {
            // Its files are reported as failed either way; what removal leaves stays hidden, and the next
            // export into that folder removes it (removeStaleParts).
            (void)QDir(QFile::decodeName(e.part)).removeRecursively();
            failed += e.treeTags;
        } else {
            dropPart(e);
            failed << e.tag;
        }
    }
    // A name whose folder could not be synced may be gone after a power cut: its file counts as failed, though
    // it stands whole at its name for now.
    std::vector<SyncJob> folderJobs;
    std::vector<std::pair<QByteArray, dev_t>> folders(changed.begin(), changed.end());
    std::set<QByteArray> unsynced;
    for (size_t i = 0; i < folders.size(); ++i) {
        const QByteArray &f = folders[i].first;
        int error = IoFault::check(IoFault::Sync, f.constData());
        const int fd = error ? -1 : ::open(f.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (error == 0 && fd < 0 && errno != ENOENT) // a folder gone since has nothing left to lose
            error = errno;
        if (error != 0) {
            failOn(folders[i].second, error);
            unsynced.insert(f);
        } else if (fd >= 0) {
            folderJobs.push_back({fd, i, true});
        }
    }
    runSyncs(folderJobs);
    for (const SyncJob &job : folderJobs) {
        ::close(job.fd);
        if (job.error != 0) {
            failOn(folders[job.entry].second, job.error);
            unsynced.insert(folders[job.entry].first);
        }
    }
    // A file below a folder whose own name could not be synced (a folder made by this batch) is as unsure.
    const auto unsyncedAbove = [&unsynced](const QByteArray &folder) {
        for (QByteArray f = folder;;) {
            if (unsynced.count(f))
                return true;
            const qsizetype slash = f.lastIndexOf('/');
            if (slash <= 0)
                return false;
            f.truncate(slash);
        }
    };
    QStringList unsure;
    qint64 stands = 0;
    for (const auto &[folder, tags] : placed) {
        if (unsynced.count(folder))
            failed += tags;
        if (unsyncedAbove(folder))
            unsure += tags;
        else
            stands += tags.size();
    }
    m_placed.fetch_add(stands);
    if (!unsure.isEmpty()) {
        std::lock_guard lock(m_keptMutex);
        m_unsure += unsure;
    }
    return failed;
}
QStringList DurableBatch::takePending()
{
    if (!m_pending.valid())
        return {};
    return m_pending.get();
}

QStringList DurableBatch::commitIfDue()
{
    if (static_cast<int>(m_entries.size()) < m_maxFiles && (m_entries.empty() || batchClockMs() - m_started < m_maxMs))
        return {};
    // One batch is put in place at a time, in order. While the one before is still being flushed, this one
    // grows instead of making the writer wait: its files are written already, only their names wait.
    if (m_pending.valid() && m_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    QStringList failed = takePending();
    auto batch = std::make_shared<std::vector<Entry>>(std::move(m_entries));
    auto touched = std::make_shared<std::map<QByteArray, dev_t>>(std::move(m_touched));
    try {
        m_pending = std::async(std::launch::async,
                               [this, batch, touched] { return place(std::move(*batch), std::move(*touched)); });
    } catch (const std::system_error &) {
        failed += place(std::move(*batch), std::move(*touched)); // no thread to be had: here, then
    }
    m_entries.clear();
    m_touched.clear();
    return failed;
}

QStringList DurableBatch::takeKept()
{
    std::lock_guard lock(m_keptMutex);
    return std::exchange(m_kept, {});
}

QStringList DurableBatch::takeUnsure()
{
    std::lock_guard lock(m_keptMutex);
    return std::exchange(m_unsure, {});
}

QStringList DurableBatch::commit()
{
    QStringList failed = takePending();
    failed += place(std::exchange(m_entries, {}), std::exchange(m_touched, {}));
    return failed;
}

QStringList DurableBatch::discard()
{
    const QStringList failed = takePending();
    for (Entry &e : m_entries)
        release(e.held);
    for (const Entry &e : std::exchange(m_entries, {})) {
        if (e.tree)
            (void)QDir(QFile::decodeName(e.part)).removeRecursively(); // what stays is hidden; removeStaleParts
        else
            dropPart(e);
    }
    return failed;
}

void DurableBatch::dropPart(const Entry &e)
{
    // What this removal leaves is hidden, and the next batch in that folder removes it (removeStaleParts).
    if (e.folder)
        (void)::unlinkat(e.folder->fd(), e.part.mid(e.part.lastIndexOf('/') + 1).constData(), 0);
    else
        (void)::unlink(e.part.constData());
}
} // namespace platform

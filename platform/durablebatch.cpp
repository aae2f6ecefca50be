#include "platform/durablebatch.h"

#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/renamenoreplace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {
const QLatin1String kPartMark(".zelvane-part-");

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

} // namespace

DurableBatch::DurableBatch(int maxFiles, int maxMs) : m_maxFiles(maxFiles), m_maxMs(maxMs), m_mode(newFileMode())
{}

DurableBatch::~DurableBatch()
{
    try {
        commit();
    } catch (...) {
        // A destructor may not throw; every failure of the commit is already noted in firstError().
    }
    for (const auto &[dev, fd] : m_watch)
        ::close(fd);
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
    if (m_fd >= 0)
        ::close(m_fd); // the part is dropped: whatever close says, its file goes
    if (!m_part.isEmpty())
        ::unlink(m_part.constData());
}

DurableBatch::Part::Part(Part &&other) noexcept
    : m_path(std::move(other.m_path)), m_part(std::exchange(other.m_part, QByteArray())), m_dev(other.m_dev),
      m_fd(std::exchange(other.m_fd, -1))
{}

DurableBatch::Part &DurableBatch::Part::operator=(Part &&other) noexcept
{
    if (this != &other) {
        Part old(std::move(*this));
        m_path = std::move(other.m_path);
        m_part = std::exchange(other.m_part, QByteArray());
        m_dev = other.m_dev;
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void DurableBatch::noteError(int error)
{
    int none = 0;
    m_firstError.compare_exchange_strong(none, error ? error : EIO);
}

bool DurableBatch::watch(dev_t dev, int fdToDup, const QByteArray &folder)
{
    std::lock_guard lock(m_watchMutex);
    if (m_watch.count(dev))
        return true;
    const int fd = fdToDup >= 0 ? ::fcntl(fdToDup, F_DUPFD_CLOEXEC, 0)
                                : ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    m_watch.emplace(dev, fd);
    m_watchPath.emplace(dev, folder);
    return true;
}

bool DurableBatch::flush(dev_t dev)
{
    int fd = -1;
    QByteArray path;
    {
        std::lock_guard lock(m_watchMutex);
        const auto w = m_watch.find(dev);
        if (m_failed.count(dev) || w == m_watch.end())
            return false;
        fd = w->second; // stays open until the batch is destroyed
        path = m_watchPath[dev];
    }
    // syncfs answers write-back errors since the descriptor was opened (Linux 5.8 on); one error fails
    // everything after it on that file system, since it cannot be told which file it hit.
    int error = IoFault::check(IoFault::Sync, path.constData());
    if (error == 0) {
        if (::syncfs(fd) == 0)
            return true;
        error = errno;
    }
    noteError(error);
    std::lock_guard lock(m_watchMutex);
    m_failed.insert(dev);
    return false;
}

DurableBatch::Part DurableBatch::openPart(const QString &path)
{
    Part out;
    const QString base = partPath(path);
    QByteArray part;
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        part = QFile::encodeName(k == 1 ? base : base + QLatin1Char('-') + QString::number(k));
        // Made with the mode it keeps (the umask takes off what the new-file mode already lacks), so that
        // nothing but a rename is left for the batch.
        fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, m_mode);
        if (fd < 0 && errno != EEXIST) {
            noteError(errno);
            return out;
        }
    }
    if (fd < 0)
        return out;
    // The file system is watched before the first byte goes to it.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !watch(st.st_dev, fd, part)) {
        noteError(errno);
        ::close(fd);
        ::unlink(part.constData());
        return out;
    }
    out.m_path = path;
    out.m_part = part;
    out.m_dev = st.st_dev;
    out.m_fd = fd;
    return out;
}

bool DurableBatch::append(Part &part, const char *data, qsizetype size)
{
    if (part.m_fd < 0)
        return false;
    if (writeAll(part.m_fd, QByteArray::fromRawData(data, size), part.m_part))
        return true;
    noteError(errno);
    return false;
}

DurableBatch::Part DurableBatch::writePart(const QString &path, const QByteArray &bytes)
{
    Part out = openPart(path);
    if (out.isNull() || !append(out, bytes.constData(), bytes.size()) || !closePart(out))
        return Part();
    return out;
}

bool DurableBatch::closePart(Part &part)
{
    if (part.m_fd < 0)
        return true;
    if (::close(std::exchange(part.m_fd, -1)) == 0)
        return true;
    noteError(errno);
    return false;
}

bool DurableBatch::adopt(Part part, const QString &tag, Existing existing)
{
    if (part.isNull() || !closePart(part))
        return false;
    if (m_entries.empty())
        m_age.start();
    m_entries.push_back(Entry{part.m_path, std::exchange(part.m_part, QByteArray()), tag, part.m_dev});
    m_entries.back().existing = existing;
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
    if (::stat(f.constData(), &st) == 0 && watch(st.st_dev, -1, f))
        m_touched.insert(st.st_dev);
}

QString DurableBatch::beginTree(const QString &path)
{
    const QString base = partPath(path);
    for (int k = 1; k < 100; ++k) {
        const QString hidden = k == 1 ? base : base + QLatin1Char('-') + QString::number(k);
        const QByteArray h = QFile::encodeName(hidden);
        if (::mkdir(h.constData(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        // The file system is watched before the first file goes into the tree.
        struct stat st;
        if (::lstat(h.constData(), &st) == 0 && watch(st.st_dev, -1, h))
            return hidden;
        ::rmdir(h.constData());
        return QString();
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
    const bool ok = writeAll(fd, bytes, p);
    const int error = errno;
    if (::close(fd) != 0 || !ok) {
        noteError(ok ? errno : error);
        ::unlink(p.constData());
        return false;
    }
    return true;
}

void DurableBatch::adoptTree(const QString &hidden, const QString &path, const QStringList &tags)
{
    const QByteArray h = QFile::encodeName(hidden);
    struct stat st;
    // A tree whose folder is gone has no file system to flush: it fails in place() like a failed flush.
    const dev_t dev = ::lstat(h.constData(), &st) == 0 ? st.st_dev : 0;
    if (m_entries.empty())
        m_age.start();
    m_entries.push_back(Entry{path, h, QString(), dev, true, tags});
}

QStringList DurableBatch::place(std::vector<Entry> entries)
{
    QStringList failed;
    std::set<dev_t> devs;
    for (const Entry &e : entries)
        devs.insert(e.dev);
    std::set<dev_t> synced;
    std::vector<std::pair<dev_t, QStringList>> placed; // the tags of what took its name, by file system
    for (const dev_t dev : devs)
        if (flush(dev))
            synced.insert(dev);
    for (const Entry &e : entries) {
        bool ok = synced.count(e.dev) != 0;
        if (ok) {
            int err = renameNoReplace(QFile::decodeName(e.part), e.path);
            if (err == EEXIST && e.existing == Existing::Keep) {
                ::unlink(e.part.constData());
                std::lock_guard lock(m_keptMutex);
                m_kept << e.tag;
                continue;
            }
            if (err == EEXIST && !e.tree) {
                // A file of that name is replaced, in one step; a folder, link or device is left alone.
                struct stat st;
                const QByteArray target = QFile::encodeName(e.path);
                if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
                    err = ::rename(e.part.constData(), target.constData()) == 0 ? 0 : errno;
            }
            ok = err == 0;
            if (!ok)
                noteError(err);
        }
        if (ok) {
            placed.emplace_back(e.dev, e.tree ? e.treeTags : QStringList{e.tag});
            continue;
        }
        if (e.tree) {
            // Its files are reported as failed either way; what removal leaves stays hidden, and the next
            // export into that folder removes it (removeStaleParts).
            (void)QDir(QFile::decodeName(e.part)).removeRecursively();
            failed += e.treeTags;
        } else {
            ::unlink(e.part.constData());
            failed << e.tag;
        }
    }
    // The renames, and the folders made meanwhile, reach the disk with the next flush of each file system.
    // A name whose flush failed may be gone after a power cut: its file counts as failed, though it stands
    // whole at its name for now.
    for (const dev_t dev : synced)
        if (!flush(dev))
            for (const auto &[placedDev, tags] : placed)
                if (placedDev == dev)
                    failed += tags;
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
    if (static_cast<int>(m_entries.size()) < m_maxFiles && (m_entries.empty() || m_age.elapsed() < m_maxMs))
        return {};
    // One batch is put in place at a time, in order. While the one before is still being flushed, this one
    // grows instead of making the writer wait: its files are written already, only their names wait.
    if (m_pending.valid() && m_pending.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return {};
    QStringList failed = takePending();
    auto batch = std::make_shared<std::vector<Entry>>(std::move(m_entries));
    try {
        m_pending = std::async(std::launch::async, [this, batch] { return place(std::move(*batch)); });
    } catch (const std::system_error &) {
        failed += place(std::move(*batch)); // no thread to be had: here, then
    }
    m_entries.clear();
    return failed;
}

QStringList DurableBatch::takeKept()
{
    std::lock_guard lock(m_keptMutex);
    return std::exchange(m_kept, {});
}

QStringList DurableBatch::commit()
{
    QStringList failed = takePending();
    failed += place(std::exchange(m_entries, {}));
    for (const dev_t dev : std::exchange(m_touched, {}))
        flush(dev);
    return failed;
}

QStringList DurableBatch::discard()
{
    const QStringList failed = takePending();
    for (const Entry &e : std::exchange(m_entries, {})) {
        if (e.tree)
            (void)QDir(QFile::decodeName(e.part)).removeRecursively(); // what stays is hidden; removeStaleParts
        else
            ::unlink(e.part.constData());
    }
    return failed;
}
} // namespace platform

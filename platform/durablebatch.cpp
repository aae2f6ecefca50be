#include "platform/durablebatch.h"

#include "platform/renamenoreplace.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

DurableBatch::DurableBatch(int maxFiles, int maxMs) : m_maxFiles(maxFiles), m_maxMs(maxMs), m_mode(newFileMode())
{}

DurableBatch::~DurableBatch()
{
    commit();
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
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.zelvane-part-(\\d+)(?:-\\d+)?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*") + kPartMark + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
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
        if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.constData()) == 0)
            ++removed;
    }
    return removed;
}

DurableBatch::Part::~Part()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_part.constData());
    }
}

DurableBatch::Part::Part(Part &&other) noexcept
    : m_path(std::move(other.m_path)), m_part(std::move(other.m_part)), m_fd(std::exchange(other.m_fd, -1))
{}

DurableBatch::Part &DurableBatch::Part::operator=(Part &&other) noexcept
{
    if (this != &other) {
        Part old(std::move(*this));
        m_path = std::move(other.m_path);
        m_part = std::move(other.m_part);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DurableBatch::Part DurableBatch::writePart(const QString &path, const QByteArray &bytes)
{
    Part out;
    const QString base = partPath(path);
    QByteArray part;
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        part = QFile::encodeName(k == 1 ? base : base + QLatin1Char('-') + QString::number(k));
        fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return out;
    }
    if (fd < 0)
        return out;
    if (!writeAll(fd, bytes)) {
        ::close(fd);
        ::unlink(part.constData());
        return out;
    }
    out.m_path = path;
    out.m_part = part;
    out.m_fd = fd;
    return out;
}

void DurableBatch::adopt(Part part, const QString &tag)
{
    if (part.isNull())
        return;
    if (m_entries.empty())
        m_age.start();
    m_folders.insert(folderOf(part.m_path));
    m_entries.push_back(Entry{part.m_path, part.m_part, tag, std::exchange(part.m_fd, -1)});
}

bool DurableBatch::add(const QString &path, const QByteArray &bytes, const QString &tag)
{
    Part part = writePart(path, bytes);
    if (part.isNull())
        return false;
    adopt(std::move(part), tag);
    return true;
}

void DurableBatch::touchFolder(const QString &folder)
{
    m_folders.insert(folder);
}

QStringList DurableBatch::commitIfDue()
{
    if (static_cast<int>(m_entries.size()) >= m_maxFiles || (!m_entries.empty() && m_age.elapsed() >= m_maxMs))
        return commit();
    return {};
}

QStringList DurableBatch::commit()
{
    QStringList failed;
    // One syncfs puts every file of the batch and its metadata on disk in one journal commit: measured on
    // ext4, it costs a quarter of a fdatasync of each file. It answers writeback errors since Linux 5.8.
    const bool synced = m_entries.empty() || ::syncfs(m_entries.front().fd) == 0;
    std::vector<bool> ok(m_entries.size(), false);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        ok[i] = synced && ::fchmod(e.fd, m_mode) == 0;
        ok[i] = (::close(e.fd) == 0) && ok[i];
        e.fd = -1;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (ok[i]) {
            int err = renameNoReplace(QFile::decodeName(e.part), e.path);
            if (err == EEXIST) {
                // A file of that name is replaced, in one step; a folder, link or device is left alone.
                struct stat st;
                const QByteArray target = QFile::encodeName(e.path);
                if (::lstat(target.constData(), &st) == 0 && S_ISREG(st.st_mode))
                    err = ::rename(e.part.constData(), target.constData()) == 0 ? 0 : errno;
            }
            ok[i] = err == 0;
        }
        if (!ok[i]) {
            ::unlink(e.part.constData());
            failed << e.tag;
        }
    }
    for (const QString &folder : std::as_const(m_folders))
        syncFolder(folder);
    m_entries.clear();
    m_folders.clear();
    return failed;
}
} // namespace platform

#include "platform/openedfolder.h"

#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"
#include "platform/iofault.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

OpenedFolder::OpenedFolder(const QString &path) : m_path(path)
{
    QByteArray native = pathOnDisk(path);
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    const qsizetype slash = native.lastIndexOf('/');
    m_leaf = slash < 0 ? native : native.mid(slash + 1);
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash);
    const qsizetype shownSlash = path.lastIndexOf(QLatin1Char('/'));
    m_folderPath = shownSlash < 0 ? QStringLiteral(".") : shownSlash == 0 ? QStringLiteral("/") : path.left(shownSlash);
    if (m_leaf.isEmpty() || m_leaf == "." || m_leaf == "..") {
        m_error = ENOENT;
        return;
    }
    // A name the system could not reach by its path is not made either: every later step names it by its path.
    if (native.size() >= PATH_MAX) {
        m_error = ENAMETOOLONG;
        return;
    }
    // A path, not a readable folder: a folder one may only write into is written into all the same.
    m_fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_error = errno;
}

OpenedFolder::~OpenedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd); // a path descriptor: its close has nothing to report
}

QString OpenedFolder::refusal() const
{
    return refusalOf(m_leaf, m_path);
}

QString OpenedFolder::refusalOf(const QByteArray &name, const QString &shown) const
{
    return dao::HeldFiles::writeRefusalAt(m_fd, name, shown);
}

QString OpenedFolder::madeRefusal(int madeFd) const
{
    return madeRefusalOf(m_leaf, madeFd, m_path);
}

QString OpenedFolder::madeRefusalOf(const QByteArray &name, int madeFd, const QString &shown) const
{
    return dao::HeldFiles::madeRefusalAt(m_fd, name, madeFd, shown);
}

int OpenedFolder::removeMade(const QByteArray &name, const struct stat &made) const
{
    struct stat there = {};
    if (::fstatat(m_fd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (there.st_dev != made.st_dev || there.st_ino != made.st_ino)
        return ESTALE;
    const QString shown = m_folderPath + QLatin1Char('/') + nameFromDisk(name);
    if (const int e = IoFault::check(IoFault::Unlink, shown))
        return e;
    return ::unlinkat(m_fd, name.constData(), S_ISDIR(there.st_mode) ? AT_REMOVEDIR : 0) == 0 ? 0 : errno;
}

int OpenedFolder::sync() const
{
    if (const int e = IoFault::check(IoFault::Sync, QFile::encodeName(m_folderPath).constData()))
        return e;
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A file system that cannot sync a folder (some network or FUSE ones) keeps its names by itself.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

} // namespace platform

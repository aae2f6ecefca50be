#include "platform/filesync.h"

#include "platform/iofault.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
// Opens `name` with `flags` and syncs it whole: 0, or errno.
int openAndSync(const QByteArray &name, int flags)
{
    const int fd = ::open(name.constData(), flags);
    if (fd < 0)
        return errno;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}
} // namespace

bool writeWhole(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

int syncFileData(int fd, const QString &path)
{
    if (const int e = IoFault::check(IoFault::Sync, path))
        return e;
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncFile(const QString &path)
{
    if (const int e = IoFault::check(IoFault::Sync, path))
        return e;
    return openAndSync(QFile::encodeName(path), O_RDONLY | O_CLOEXEC);
}

int syncFolder(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (const int e = IoFault::check(IoFault::Sync, name.constData()))
        return e;
    const int error = openAndSync(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A file system that cannot sync a folder (some network or FUSE ones) keeps its names by itself.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

int syncFolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return syncFolder(slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash)));
}
} // namespace platform

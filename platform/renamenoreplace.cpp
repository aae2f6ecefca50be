#include "platform/renamenoreplace.h"

#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"
#include "platform/iofault.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
int renameNoReplaceOnce(const QString &from, const QString &to)
{
    const QByteArray src = pathOnDisk(from);
    const QByteArray dst = pathOnDisk(to);
    if (src.isEmpty() || dst.isEmpty())
        return ENOENT;
    // A name the engine holds here is never taken by a plain file: an existing one the call below refuses, a
    // journal not made yet is refused here, and so is any name of a library's log, index or journal form. The caller
    // says why with dao::HeldFiles::writeRefusal.
    if (dao::HeldFiles::holdsMissingName(dst) || !dao::HeldFiles::formRefusal(to).isEmpty())
        return EBUSY;
    if (const int e = IoFault::check(IoFault::Rename, dst.constData()))
        return e;
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;

    // A file system without the no-replace flag. A hard link refuses an existing target atomically; a
    // folder cannot be linked, so it is checked first and then renamed.
    struct stat st;
    if (::lstat(src.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return 0;
        }
        if (errno != EPERM && errno != ENOTSUP)
            return errno;
    }
    struct stat target;
    if (::lstat(dst.constData(), &target) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(src.constData(), dst.constData()) == 0 ? 0 : errno;
}
} // namespace

int renameNoReplace(const QString &from, const QString &to)
{
    const int e = renameNoReplaceOnce(from, to);
    if (e != 0)
        errno = e; // a caller that answers only a bool leaves why in errno
    return e;
}

int renameNoReplaceAt(int folderFd, const QByteArray &from, const QByteArray &to, const QString &shownTo)
{
    if (const int e = IoFault::check(IoFault::Rename, shownTo))
        return e;
    if (::renameat2(folderFd, from.constData(), folderFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // A file system without the no-replace flag, as above.
    struct stat st;
    if (::fstatat(folderFd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(folderFd, from.constData(), folderFd, to.constData(), 0) == 0) {
            ::unlinkat(folderFd, from.constData(), 0); // a second name of the placed file; the batch's sweep ends it
            return 0;
        }
        if (errno != EPERM && errno != ENOTSUP)
            return errno;
    }
    struct stat target;
    if (::fstatat(folderFd, to.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(folderFd, from.constData(), folderFd, to.constData()) == 0 ? 0 : errno;
}
} // namespace platform

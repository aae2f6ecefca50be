#include "platform/atomicfile.h"

#include "platform/db/HeldFiles.h"

#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/writeopen.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
bool readFileBounded(const QString &path, qint64 maxSize, QByteArray &bytes)
{
    // The files of a library this program has open are read through the engine only.
    if (dao::HeldFiles::holds(path))
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > maxSize)
        return false;
    // A read allocates what it asks for: ask for the size found, then for what a growing file added.
    QByteArray read = f.read(std::min(maxSize, f.size()) + 1);
    while (read.size() <= maxSize) {
        const QByteArray more = f.read(std::min<qint64>(1 << 20, maxSize + 1 - read.size()));
        if (more.isEmpty())
            break;
        read += more;
    }
    if (read.size() > maxSize)
        return false;
    bytes = std::move(read);
    return true;
}

namespace {
// The file a name stands for: a link is followed to the file it names (also a link to a file still to be made),
// so that the link stays a link.
QString followLinks(const QString &path)
{
    QFileInfo fi(path);
    for (int depth = 0; depth < 40 && fi.isSymLink(); ++depth)
        fi.setFile(fi.symLinkTarget());
    return fi.isSymLink() ? path : fi.filePath();
}
} // namespace

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error, bool *nameInDoubt)
{
    if (nameInDoubt)
        *nameInDoubt = false;
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("没有文件名"));
    const QString target = followLinks(path);
    // The name, where a link under it leads (there or not), and the file there by what it is (a hard link).
    if (const QString refusal = linkedWriteRefusal(path); !refusal.isEmpty())
        return fail(refusal);
    const QByteArray name = QFile::encodeName(target);
    // The new content is written under a hidden name beside the old file (one a later batch of this folder
    // removes when a kill left it), synced, and only then renamed over it.
    const QString base = DurableBatch::partPath(target);
    QByteArray part;
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        part = QFile::encodeName(k == 1 ? base : base + QLatin1Char('-') + QString::number(k));
        fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(IoFault::reason(errno));
    }
    if (fd < 0)
        return fail(IoFault::reason(EEXIST));
    const auto drop = [&](int why) {
        ::close(fd);
        ::unlink(part.constData());
        return fail(IoFault::reason(why));
    };
    // The replacement keeps the old file's permissions.
    struct stat old;
    if (::stat(name.constData(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return drop(errno);
    // The test seam of failing disks stands at each call the system could fail: the write, the sync of the
    // file, the rename and the sync of its folder.
    if (const int e = IoFault::check(IoFault::Write, target))
        return drop(e);
    if (!writeWhole(fd, bytes))
        return drop(errno);
    if (const int e = syncFileData(fd, target))
        return drop(e);
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(part.constData());
        return fail(IoFault::reason(e));
    }
    int e = IoFault::check(IoFault::Rename, target);
    if (e == 0 && ::rename(part.constData(), name.constData()) != 0)
        e = errno;
    if (e != 0) {
        ::unlink(part.constData());
        return fail(IoFault::reason(e));
    }
    // Until its folder is synced, a power cut could bring the old file back under the name.
    if (const int e2 = syncFolderOf(target)) {
        if (nameInDoubt)
            *nameInDoubt = true;
        return fail(IoFault::reason(e2));
    }
    return true;
}
} // namespace platform

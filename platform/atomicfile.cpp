#include "platform/atomicfile.h"

#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"

#include "platform/durablebatch.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/openedfolder.h"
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
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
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
    // Everything below acts in the folder opened here, and asks the door there: a link swapped in for the
    // folder or the name meanwhile leads neither the new file nor the rename anywhere else.
    const OpenedFolder folder(target);
    if (folder.error())
        return fail(IoFault::reason(folder.error()));
    if (const QString refusal = folder.refusal(); !refusal.isEmpty())
        return fail(refusal);
    // The new content is written under a hidden name beside the old file (one a later batch of this folder
    // removes when a kill left it), synced, and only then renamed over it.
    const QString base = DurableBatch::partPath(target);
    QString partShown;
    QByteArray part;
    int fd = -1;
    for (int k = 1; k < 100 && fd < 0; ++k) {
        partShown = k == 1 ? base : base + QLatin1Char('-') + QString::number(k);
        const QByteArray whole = QFile::encodeName(partShown);
        part = whole.mid(whole.lastIndexOf('/') + 1);
        fd = ::openat(folder.fd(), part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(IoFault::reason(errno));
    }
    if (fd < 0)
        return fail(IoFault::reason(EEXIST));
    struct stat made = {};
    if (::fstat(fd, &made) != 0) {
        // Nothing known of what the create made: it is left, and said, rather than a name removed unjudged.
        const int e = errno;
        ::close(fd);
        return fail(IoFault::reason(e) + QStringLiteral("；临时文件 <%1> 留在磁盘上").arg(partShown));
    }
    // Only the file this call made is taken back, and only while the name still leads to it.
    const auto takeBack = [&](const QString &why) {
        if (const int e = folder.removeMade(part, made))
            return fail(why + QStringLiteral("；临时文件 <%1> 未能删除：").arg(partShown) + IoFault::reason(e));
        return fail(why);
    };
    const auto drop = [&](const QString &why) {
        ::close(fd); // the file is dropped: whatever its close says, it goes
        return takeBack(why);
    };
    if (const QString refusal = folder.madeRefusalOf(part, fd, partShown); !refusal.isEmpty())
        return drop(refusal);
    // The replacement keeps the old file's permissions.
    struct stat old;
    if (::fstatat(folder.fd(), folder.leaf().constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
        ::fchmod(fd, old.st_mode & 07777) != 0)
        return drop(IoFault::reason(errno));
    // The test seam of failing disks stands at each call the system could fail: the write, the sync of the
    // file, the rename and the sync of its folder.
    if (const int e = IoFault::check(IoFault::Write, target))
        return drop(IoFault::reason(e));
    if (!writeWhole(fd, bytes))
        return drop(IoFault::reason(errno));
    if (const int e = syncFileData(fd, target))
        return drop(IoFault::reason(e));
    if (::close(fd) != 0)
        return takeBack(IoFault::reason(errno));
    // The name is asked about again at the last moment, in the same folder: what stands there now is replaced.
    if (const QString refusal = folder.refusal(); !refusal.isEmpty())
        return takeBack(refusal);
    int e = IoFault::check(IoFault::Rename, target);
    if (e == 0 && ::renameat(folder.fd(), part.constData(), folder.fd(), folder.leaf().constData()) != 0)
        e = errno;
    if (e != 0)
        return takeBack(IoFault::reason(e));
    // Until its folder is synced, a power cut could bring the old file back under the name.
    if (const int e2 = folder.sync()) {
        if (nameInDoubt)
            *nameInDoubt = true;
        return fail(IoFault::reason(e2));
    }
    return true;
}
} // namespace platform

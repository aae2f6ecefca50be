#include "platform/atomicfile.h"

#include "platform/iofault.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace platform {
bool readFileBounded(const QString &path, qint64 maxSize, QByteArray &bytes)
{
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

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("没有文件名"));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(IoFault::reasonOf(f));
    // The test seam of failing disks stands where the system would fail: the write, the flush and the rename
    // of the commit; each leaves the old file as it was.
    int injected = IoFault::check(IoFault::Write, path);
    if (injected || f.write(bytes) != bytes.size()) {
        // The file layer answers a full disk as a resource error.
        const QString why = injected ? IoFault::reason(injected) : IoFault::reasonOf(f);
        f.cancelWriting();
        return fail(why);
    }
    injected = IoFault::check(IoFault::Sync, path);
    if (!injected)
        injected = IoFault::check(IoFault::Rename, path);
    if (injected) {
        f.cancelWriting();
        return fail(IoFault::reason(injected));
    }
    if (!f.commit())
        return fail(IoFault::reasonOf(f));
    return true;
}
} // namespace platform

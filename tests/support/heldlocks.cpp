/*
 * Reads the kernel's tables under /proc to tell which record locks and descriptors exist on a
 * file's inode. Each query first turns the file into the "maj:min:inode" tag that /proc/locks and
 * fdinfo print, then keeps only the lock lines that carry that tag. procLocksOn takes them from
 * the system-wide /proc/locks, and ownLocksOn takes them from the lock: lines of this process's
 * descriptors. holdsLockOn and libraryLocksMissing build on ownLocksOn, while openDescriptorsOn
 * matches descriptors by device and inode instead of by lock.
 */
#include "heldlocks.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testsupport {
namespace {
// "maj:min:inode" as the kernel prints it, "" when the file is not there.
QString inodeTag(const QString &file)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    // Major 0xfd, minor 1 and inode 1234 give "fd:01:1234"; the width of 2 is a minimum, so a
    // larger number prints in full.
    return QStringLiteral("%1:%2:%3")
        .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
        .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
        .arg(quint64(st.st_ino));
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be read gives no lines, which every caller takes as no locks.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// "1: OFDLCK ADVISORY READ -1 fd:01:1234 128 128" -> the lock, when it is on `tag`.
bool parseLock(const QString &line, const QString &tag, FileLock &lock)
{
    // The fields are the index, the kind, the mode, READ or WRITE, the pid, the inode tag, the
    // first byte and the last byte or EOF; the example parses to an OFDLCK read lock on bytes 128
    // to 128.
    QStringList f = line.simplified().split(QLatin1Char(' '));
    // A lock someone waits for is printed after "->".
    if (f.size() > 1 && f.at(1) == QLatin1String("->"))
        f.removeAt(1);
    // With fewer than eight fields or another inode, the line is skipped and `lock` is left as it
    // was.
    if (f.size() < 8 || f.at(5) != tag)
        return false;
    lock.kind = f.at(1);
    lock.write = f.at(3) == QLatin1String("WRITE");
    lock.start = f.at(6).toLongLong();
    lock.end = f.at(7) == QLatin1String("EOF") ? -1 : f.at(7).toLongLong();
    return true;
}
} // namespace

QStringList procLocksOn(const QString &file)
{
    // A missing file gives an empty tag, which the loop below checks first, so the result is an
    // empty list.
    const QString tag = inodeTag(file);
    QStringList out;
    // A scratch target for parseLock only; the simplified raw line is what is returned.
    FileLock lock;
    for (const QString &line : linesOf(QStringLiteral("/proc/locks")))
        if (!tag.isEmpty() && parseLock(line, tag, lock))
            out << line.simplified();
    return out;
}

QList<FileLock> ownLocksOn(const QString &file)
{
    const QString tag = inodeTag(file);
    QList<FileLock> out;
    if (tag.isEmpty())
        return out;
    // Each of the process's locks is listed under the descriptor it was taken through.
    QSet<QString> seen;
    const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
    for (const QString &fd : fdinfo.entryList(QDir::Files)) {
        for (const QString &line : linesOf(fdinfo.filePath(fd))) {
            if (!line.startsWith(QLatin1String("lock:")))
                continue;
            FileLock lock;
            const QString body = line.mid(5).simplified();
            if (parseLock(body, tag, lock) && !seen.contains(body)) {
                seen.insert(body);
                out << lock;
            }
        }
    }
    return out;
}

bool holdsLockOn(const QString &file, qint64 byte)
{
    for (const FileLock &lock : ownLocksOn(file))
        if (lock.start <= byte && (lock.end < 0 || byte <= lock.end))
            return true;
    return false;
}

QString libraryLocksMissing(const QString &library)
{
    const QString shm = library + QStringLiteral("-shm");
    QStringList missing;
    if (!holdsLockOn(shm, 128))
        missing << QStringLiteral("the index-in-use lock on byte 128 of the -shm");
    // Any lock of this process on the library file counts here, whatever its range or kind.
    if (ownLocksOn(library).isEmpty())
        missing << QStringLiteral("the shared lock on the library");
    if (missing.isEmpty())
        return {};
    return missing.join(QStringLiteral(", ")) + QStringLiteral(" missing; /proc/locks on the library: ") +
           procLocksOn(library).join(QStringLiteral(" | ")) + QStringLiteral("; on the -shm: ") +
           procLocksOn(shm).join(QStringLiteral(" | "));
}

int openDescriptorsOn(const QString &file)
{
    struct stat want = {};
    if (::stat(QFile::encodeName(file).constData(), &want) != 0)
        return 0;
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // System is added so that entries whose targets are not regular files, such as sockets or
    // pipes, are listed too; the stat below sorts them out.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        struct stat st = {};
        // stat follows the fd link to the open file, so a descriptor opened through another name
        // or hard link of the same inode counts as well.
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && st.st_dev == want.st_dev &&
            st.st_ino == want.st_ino)
            ++count;
    }
    return count;
}

} // namespace testsupport

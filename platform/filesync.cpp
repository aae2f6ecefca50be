#include "platform/filesync.h"

#include "platform/folderdoor.h"
#include "platform/iofault.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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
int makeFolders(const QString &folder, QStringList *made, QString *refusal)
{
    QStringList missing; // the highest first
    for (QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());;) {
        struct stat st;
        if (::stat(QFile::encodeName(f).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            break;
        }
        if (errno != ENOENT)
            return errno;
        missing.prepend(f);
        const QString parent = QFileInfo(f).path();
        if (parent == f)
            break;
        f = parent;
    }
    for (const QString &f : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(f);
        if (const int error = makeFolder(f, 0777, refusal); error != 0) {
            struct stat st;
            // Made meanwhile by someone else: a folder all the same, and its name is synced with ours.
            if (error != EEXIST || ::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
                return error == EEXIST ? ENOTDIR : error;
        }
        if (made)
            made->append(f);
    }
    return 0;
}

int makeFoldersSynced(const QString &folder, QString *refusal, bool *madeInDoubt)
{
    if (madeInDoubt)
        *madeInDoubt = false;
    QStringList made;
    const int error = makeFolders(folder, &made, refusal);
    // What was made is synced even when a deeper level failed: those folders stand, and may be used later.
    for (qsizetype i = made.size() - 1; i >= 0; --i) {
        if (const int e = syncFolderOf(made.at(i)); e != 0) {
            if (madeInDoubt && error == 0)
                *madeInDoubt = true;
            return error != 0 ? error : e;
        }
    }
    return error;
}

std::vector<int> syncMany(const std::vector<std::pair<int, bool>> &fds)
{
    std::vector<int> errors(fds.size(), 0);
    std::atomic<size_t> next{0};
    const auto work = [&fds, &errors, &next] {
        for (size_t i; (i = next.fetch_add(1)) < fds.size();) {
            const auto [fd, folder] = fds[i];
            while ((folder ? ::fsync(fd) : ::fdatasync(fd)) != 0) {
                if (errno == EINTR)
                    continue;
                // A file system that cannot sync a folder (some network or FUSE ones) keeps its names by itself.
                errors[i] = folder && (errno == EINVAL || errno == ENOTSUP) ? 0 : errno;
                break;
            }
        }
    };
    constexpr size_t kMaxThreads = 16;
    std::vector<std::thread> threads;
    for (size_t k = 1; k < std::min(kMaxThreads, fds.size()); ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer threads: those there are sync the rest
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
    return errors;
}

int syncTree(const QString &path)
{
    const QByteArray top = QFile::encodeName(path);
    struct stat st;
    if (::lstat(top.constData(), &st) != 0)
        return errno;
    QList<QByteArray> names{top};
    if (S_ISDIR(st.st_mode)) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QFile::encodeName(it.next());
    }
    std::vector<std::pair<int, bool>> fds;
    int error = 0;
    for (const QByteArray &name : names) {
        if (::lstat(name.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
            continue; // a link's target is its text, on disk with its folder's names
        if ((error = IoFault::check(IoFault::Sync, name.constData())) != 0)
            break;
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            break;
        }
        fds.emplace_back(fd, S_ISDIR(st.st_mode));
    }
    if (error == 0) {
        for (const int e : syncMany(fds))
            if (e != 0 && error == 0)
                error = e;
    }
    for (const auto &[fd, folder] : fds)
        ::close(fd); // read-only descriptors: close reports nothing about the synced data
    return error != 0 ? error : syncFolderOf(path);
}
} // namespace platform

#include "platform/db/HeldFiles.h"

#include "platform/db/Connection.h"
#include "platform/diskname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dao {
namespace {

const char *const kHeldBeside[] = {"-wal", "-shm", "-journal"};

struct HeldKey
{
    dev_t dev;
    ino_t ino;
    bool operator<(const HeldKey &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct HeldEntry
{
    int anchor = -1;       // the description every engine descriptor of the file duplicates; kept while any is open
    int users = 0;         // engine descriptors open on it
    bool writable = false; // the description was opened for writing
    std::string path;      // the name the engine opened it by first
};

// One lock for the registry: the engine opens and closes files from every thread that has a connection.
std::mutex g_heldLock;
std::map<HeldKey, HeldEntry> g_held;
std::map<int, HeldKey> g_heldByDescriptor;
std::atomic<bool> g_heldInstalled{false};

constexpr int kHeldLowestFd = 3; // never 0-2: a stray write to standard error must not land in a library

bool heldWantsWrite(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY;
}

// The description a file is held by: opened for writing where the system allows it, so that a later connection
// that writes can share it with an earlier one that only reads.
int heldOpenAnchor(const char *path, int flags, int mode, bool &writable)
{
    int fd = -1;
    const int rest = (flags & ~O_ACCMODE) | O_CLOEXEC;
    if (!heldWantsWrite(flags)) {
        fd = ::open(path, (rest & ~O_CREAT) | O_RDWR, mode);
        writable = fd >= 0;
    }
    if (fd < 0) {
        fd = ::open(path, flags | O_CLOEXEC, mode);
        writable = heldWantsWrite(flags);
    }
    if (fd >= 0 && fd < kHeldLowestFd) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, kHeldLowestFd);
        ::close(fd);
        fd = high;
    }
    return fd;
}

// Another engine descriptor of a held file: a duplicate of its description. Under g_heldLock.
int heldFilesShare(std::map<HeldKey, HeldEntry>::iterator found, int flags)
{
    if (heldWantsWrite(flags) && !found->second.writable) {
        // The engine then opens it read-only, as for a file it may not write.
        errno = EACCES;
        return -1;
    }
    const int fd = ::fcntl(found->second.anchor, F_DUPFD_CLOEXEC, kHeldLowestFd);
    if (fd >= 0) {
        ++found->second.users;
        g_heldByDescriptor[fd] = found->first;
    }
    return fd;
}

int engineOpen(const char *path, int flags, int mode)
{
    // A file the engine makes for itself alone (a temporary file) is never shared.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        return ::open(path, flags, mode);
    const std::lock_guard<std::mutex> guard(g_heldLock);
    struct stat st = {};
    const bool there = ::stat(path, &st) == 0;
    if (there && !S_ISREG(st.st_mode))
        return ::open(path, flags, mode);
    if (there) {
        const auto found = g_held.find(HeldKey{st.st_dev, st.st_ino});
        if (found != g_held.end())
            return heldFilesShare(found, flags);
    }
    bool writable = false;
    const int anchor = heldOpenAnchor(path, flags, mode, writable);
    if (anchor < 0)
        return -1;
    if (::fstat(anchor, &st) != 0 || !S_ISREG(st.st_mode))
        return anchor; // not a plain file after all: the engine's own descriptor, as before
    // The name may have come to name a file already held between the look above and the open: that one's
    // description is shared, never a second one made.
    if (const auto found = g_held.find(HeldKey{st.st_dev, st.st_ino}); found != g_held.end()) {
        ::close(anchor);
        return heldFilesShare(found, flags);
    }
    const int fd = ::fcntl(anchor, F_DUPFD_CLOEXEC, kHeldLowestFd);
    if (fd < 0) {
        const int error = errno;
        ::close(anchor);
        errno = error;
        return -1;
    }
    const HeldKey key{st.st_dev, st.st_ino};
    HeldEntry &held = g_held[key];
    held.anchor = anchor;
    held.users = 1;
    held.writable = writable;
    held.path = path;
    g_heldByDescriptor[fd] = key;
    return fd;
}

int engineClose(int fd)
{
    int anchor = -1;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        const auto found = g_heldByDescriptor.find(fd);
        if (found != g_heldByDescriptor.end()) {
            const auto held = g_held.find(found->second);
            g_heldByDescriptor.erase(found);
            if (held != g_held.end() && --held->second.users == 0) {
                anchor = held->second.anchor;
                g_held.erase(held);
            }
        }
    }
    const int rc = ::close(fd);
    // The last engine descriptor is gone: so is the description, and with it any lock still on it.
    if (anchor >= 0)
        ::close(anchor);
    return rc;
}

int engineFcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    int ofd = 0;
    switch (cmd) {
    case F_SETLK:
        ofd = F_OFD_SETLK;
        break;
    case F_SETLKW:
        ofd = F_OFD_SETLKW;
        break;
    case F_GETLK:
        ofd = F_OFD_GETLK;
        break;
    default:
        return ::fcntl(fd, cmd, arg);
    }
    auto *lock = static_cast<struct flock *>(arg);
    lock->l_pid = 0; // the engine leaves it unset; a description's lock asks for 0
    return ::fcntl(fd, ofd, lock);
}

// Under g_heldLock.
bool heldLocked(const QByteArray &native)
{
    struct stat st = {};
    return ::stat(native.constData(), &st) == 0 && g_held.count(HeldKey{st.st_dev, st.st_ino}) != 0;
}

bool heldNative(const QByteArray &native)
{
    if (native.isEmpty())
        return false;
    const std::lock_guard<std::mutex> guard(g_heldLock);
    if (g_held.empty())
        return false;
    if (heldLocked(native))
        return true;
    for (const char *suffix : kHeldBeside) {
        const QByteArray tail(suffix);
        if (native.endsWith(tail) && heldLocked(native.chopped(tail.size())))
            return true;
    }
    return false;
}

} // namespace

void HeldFiles::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs *base = sqlite3_vfs_find("unix");
        if (!base || base->iVersion < 3 || !base->xSetSystemCall)
            return;
        // Open-file-description locks need Linux 3.15; without them the engine keeps its own calls.
        const int fd = ::memfd_create("zelvane-lock-probe", MFD_CLOEXEC);
        if (fd < 0)
            return;
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 1;
        const bool ofd = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        ::close(fd);
        if (!ofd)
            return;
        const bool ok =
            base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&engineOpen)) == SQLITE_OK &&
            base->xSetSystemCall(base, "close", reinterpret_cast<sqlite3_syscall_ptr>(&engineClose)) == SQLITE_OK &&
            base->xSetSystemCall(base, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&engineFcntl)) == SQLITE_OK;
        if (!ok) {
            // All three or none: a shared description without its locks (or the reverse) is not sound.
            base->xSetSystemCall(base, nullptr, nullptr);
            return;
        }
        g_heldInstalled = true;
    });
}

bool HeldFiles::installed()
{
    return g_heldInstalled;
}

bool HeldFiles::holds(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (heldNative(platform::pathOnDisk(path)))
        return true;
    // Without the replaced calls the registry stays empty: the connections' own list of open files answers.
    if (g_heldInstalled)
        return false;
    if (Connection::isOpenInProcess(path))
        return true;
    for (const char *suffix : kHeldBeside) {
        const QString tail = QString::fromLatin1(suffix);
        if (path.endsWith(tail) && Connection::isOpenInProcess(path.chopped(tail.size())))
            return true;
    }
    return false;
}

QStringList HeldFiles::heldIn(const QString &folder)
{
    const QString dir = QDir(folder).canonicalPath();
    QStringList files;
    if (dir.isEmpty())
        return files;
    std::vector<std::string> paths;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        for (const auto &entry : g_held)
            paths.push_back(entry.second.path);
    }
    for (const std::string &p : paths) {
        const QFileInfo info(QFile::decodeName(p.c_str()));
        if (QDir(info.absolutePath()).canonicalPath() != dir)
            continue;
        const QString file = info.absoluteFilePath();
        if (!files.contains(file))
            files << file;
        for (const char *suffix : kHeldBeside) {
            const QString beside = file + QString::fromLatin1(suffix);
            if (!files.contains(beside) && QFileInfo::exists(beside))
                files << beside;
        }
    }
    return files;
}

QString HeldFiles::refusal(const QString &path)
{
    return QStringLiteral(
               "<%1> 是本程序打开着的书库的文件，只能由书库本身读写，不能作为普通文件打开、复制、移动、改名或删除")
        .arg(path);
}

QString HeldFiles::folderRefusal(const QString &folder)
{
    return QStringLiteral("<%1> 中有本程序打开着的书库，关闭书库后才能移动、改名或删除它").arg(folder);
}

int HeldFiles::openUnlessHeld(const QByteArray &native, int flags)
{
    if (heldNative(native)) {
        errno = EBUSY;
        return -1;
    }
    return ::open(native.constData(), flags);
}

bool HeldFiles::holdsBelow(const QString &folder)
{
    QString dir = QDir(folder).canonicalPath();
    if (dir.isEmpty())
        return false;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    std::vector<std::string> paths;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        for (const auto &entry : g_held)
            paths.push_back(entry.second.path);
    }
    for (const std::string &p : paths) {
        const QString canonical = QFileInfo(QFile::decodeName(p.c_str())).canonicalFilePath();
        if (canonical.startsWith(dir))
            return true;
    }
    return false;
}

} // namespace dao

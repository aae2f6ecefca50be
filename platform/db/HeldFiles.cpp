#include "platform/db/HeldFiles.h"

#include "platform/db/Connection.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/durablebatch.h"
#include "platform/iofault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dao {
namespace {

const char *const kHeldBeside[] = {"-wal", "-shm", "-journal"};
// The files that belong to a held library for the windows: the engine's, and the side file programs waiting for
// it lock (which must not be deleted or imported under a waiter).
const char *const kHeldCompanions[] = {"-wal", "-shm", "-journal", ".waiters"};

// What the engine opens a file as. A file it holds as one is never opened as another: a -shm opened as a
// library would be locked and, at that connection's close, unlocked whole on the index's own description.
enum class HeldRole { library, log, index, journal, other };

// The role of the engine's opens on this thread: set for the length of an open through the file layer below
// (from the engine's own flags); any other open the engine makes of a plain file is its index's.
thread_local HeldRole t_heldOpenRole = HeldRole::index;

HeldRole heldRoleOfFlags(int flags)
{
    if (flags & SQLITE_OPEN_MAIN_DB)
        return HeldRole::library;
    if (flags & SQLITE_OPEN_WAL)
        return HeldRole::log;
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return HeldRole::journal;
    return HeldRole::other;
}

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
    HeldRole role = HeldRole::other;
    dev_t folderDev = 0; // the folder that name lies in, and its last part: the engine names the log and the
    ino_t folderIno = 0; // index after it, so a library reached by another (a hard link) has other ones
    std::string leaf;
};

// One lock for the registry: the engine opens and closes files from every thread that has a connection.
std::mutex g_heldLock;
std::map<HeldKey, HeldEntry> g_held;
std::map<int, HeldKey> g_heldByDescriptor;
std::atomic<bool> g_heldInstalled{false};
sqlite3_vfs *g_heldSystemVfs = nullptr; // the engine's own file layer
sqlite3_vfs g_heldRoleVfs;              // the same, with opens that say their role

// The libraries being made here (HeldFiles::Making), matched by name: they are not all open in the engine while
// they are made, and the name they will take is no file yet. A name is asked about as given, made absolute and
// clean, never looked at on the disk.
struct MakingEntry
{
    quint64 id = 0;
    QByteArray name; // the name it takes at its end
    QByteArray part; // its work names begin so
    dev_t folderDev = 0;
    ino_t folderIno = 0;
};
std::mutex g_makingLock;
std::vector<MakingEntry> g_making;
std::atomic<int> g_makingCount{0};
std::atomic<quint64> g_makingNext{1};
// The making this thread does (its Maker): its own acts on those names pass.
thread_local quint64 t_makingHere = 0;

QByteArray makingNameOf(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

bool makingMatches(const QByteArray &name, const QByteArray &part, const QByteArray &asked)
{
    if (asked == name || asked.startsWith(part))
        return true;
    for (const char *suffix : kHeldCompanions)
        if (asked.size() == name.size() + qsizetype(std::strlen(suffix)) && asked.startsWith(name) &&
            asked.endsWith(suffix))
            return true;
    return false;
}

// The name being made that `asked` (absolute and clean) is, or one of its work names or companions, made by
// another thread than this one; "" when none.
QByteArray makingNamed(const QByteArray &asked)
{
    if (g_makingCount.load() == 0 || asked.isEmpty())
        return QByteArray();
    const std::lock_guard<std::mutex> guard(g_makingLock);
    for (const MakingEntry &m : g_making)
        if (m.id != t_makingHere && makingMatches(m.name, m.part, asked))
            return m.name;
    return QByteArray();
}

// The same for the entry `leaf` of the folder known by its device and inode.
QByteArray makingNamedAt(dev_t folderDev, ino_t folderIno, const QByteArray &leaf)
{
    if (g_makingCount.load() == 0)
        return QByteArray();
    const std::lock_guard<std::mutex> guard(g_makingLock);
    for (const MakingEntry &m : g_making) {
        if (m.id == t_makingHere || m.folderIno == 0 || m.folderDev != folderDev || m.folderIno != folderIno)
            continue;
        const QByteArray name = m.name.mid(m.name.lastIndexOf('/') + 1);
        const QByteArray part = m.part.mid(m.part.lastIndexOf('/') + 1);
        if (makingMatches(name, part, leaf))
            return m.name;
    }
    return QByteArray();
}

QString makingWords(const QString &shown, const QByteArray &making)
{
    const QString library = QFile::decodeName(making);
    const QString end = QStringLiteral("，在它建成或放弃之前不能打开、覆盖、改写、移动或删除");
    if (shown == library)
        return QStringLiteral("<%1> 是本程序正在建立的书库").arg(shown) + end;
    return QStringLiteral("<%1> 是本程序正在建立的书库 <%2> 的文件").arg(shown, library) + end;
}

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

// The folder `path` lies in and its last part.
bool heldFolderOf(const char *path, dev_t &dev, ino_t &ino, std::string &leaf)
{
    const std::string whole(path);
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : whole.substr(0, slash + 1);
    leaf = slash == std::string::npos ? whole : whole.substr(slash + 1);
    struct stat st = {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

// Whether the engine may open a held file by `path` as `role`: only as what it holds it as, and only by the name
// it holds it by (in the same folder, however that is reached). A library reached by another name (a hard link)
// would get a log and an index of its own; a log, index or journal reached by another library's name (a link
// `B.mdb-shm` to this one's index) would be taken by that library as its own and rebuilt under this one.
bool heldOpenAllowed(const HeldEntry &held, HeldRole role, const char *path)
{
    if (role != held.role)
        return false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string leaf;
    return heldFolderOf(path, dev, ino, leaf) && dev == held.folderDev && ino == held.folderIno && leaf == held.leaf;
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

int heldRefused()
{
    errno = EBUSY;
    return -1;
}

int engineOpen(const char *path, int flags, int mode)
{
    // A file the engine makes for itself alone (a temporary file) is never shared.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        return ::open(path, flags, mode);
    const HeldRole role = t_heldOpenRole;
    // The disk is looked at and the file opened outside the registry's lock: a file on a disk that does not answer
    // holds only the connection that opens it, never another thread's opens, closes and questions. Two threads
    // that open one new file at once each open one; the second to come to the registry shares the first's.
    struct stat st = {};
    // The engine opens its log and index following no link: a link under that name is refused as the system
    // refuses it, never taken for the held file it may point at.
    const bool noFollow = (flags & O_NOFOLLOW) != 0;
    const bool there = (noFollow ? ::lstat(path, &st) : ::stat(path, &st)) == 0;
    if (there && noFollow && S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return -1;
    }
    if (there && !S_ISREG(st.st_mode))
        return ::open(path, flags, mode);
    HeldEntry named;
    if (!heldFolderOf(path, named.folderDev, named.folderIno, named.leaf))
        named.leaf.clear(); // no later name matches it: the file is shared by no other name
    const auto allowed = [&named, role](const HeldEntry &held) {
        return held.role == role && !named.leaf.empty() && named.folderDev == held.folderDev &&
               named.folderIno == held.folderIno && named.leaf == held.leaf;
    };
    if (there) {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        const auto found = g_held.find(HeldKey{st.st_dev, st.st_ino});
        if (found != g_held.end())
            return allowed(found->second) ? heldFilesShare(found, flags) : heldRefused();
    }
    bool writable = false;
    const int anchor = heldOpenAnchor(path, flags, mode, writable);
    if (anchor < 0)
        return -1;
    if (::fstat(anchor, &st) != 0 || !S_ISREG(st.st_mode))
        return anchor; // not a plain file after all: the engine's own descriptor, as before
    const int fd = ::fcntl(anchor, F_DUPFD_CLOEXEC, kHeldLowestFd);
    if (fd < 0) {
        const int error = errno;
        ::close(anchor);
        errno = error;
        return -1;
    }
    int shared = -1;
    bool sharedAllowed = false;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        // The name may have come to name a file already held between the look above and the open: that one's
        // description is shared, never a second one made.
        const HeldKey key{st.st_dev, st.st_ino};
        if (const auto found = g_held.find(key); found != g_held.end()) {
            sharedAllowed = allowed(found->second);
            if (sharedAllowed)
                shared = heldFilesShare(found, flags);
        } else {
            HeldEntry &held = g_held[key];
            held = named;
            held.anchor = anchor;
            held.users = 1;
            held.writable = writable;
            held.path = path;
            held.role = role;
            g_heldByDescriptor[fd] = key;
            return fd;
        }
    }
    const int error = errno;
    ::close(fd);
    ::close(anchor);
    if (!sharedAllowed)
        return heldRefused();
    errno = error;
    return shared;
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

// Whether the engine may open `name` as `role`, judged by the file the name leads to (as the engine's own look
// for a kept descriptor follows it); that file's identity in `st` (zero when there is none).
bool heldNameAllowed(const char *name, HeldRole role, struct stat &st)
{
    st = {};
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) {
        st = {};
        return true; // nothing held under it: the system's open decides
    }
    std::optional<HeldEntry> held;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        if (const auto found = g_held.find(HeldKey{st.st_dev, st.st_ino}); found != g_held.end())
            held = found->second;
    }
    // Its folder is looked at outside the registry's lock.
    return !held || heldOpenAllowed(*held, role, name);
}

int heldOpenRefused(sqlite3_file *file)
{
    file->pMethods = nullptr; // nothing for the engine to close
    errno = EBUSY;
    return SQLITE_CANTOPEN;
}

// The engine's open with the role its flags give; every other call is the system layer's own. The name is judged
// here as well as in the open below it: for a library the engine may take a descriptor it kept from a closed
// connection of the same file (while others hold locks on it) and open nothing, and that must not let a hard link
// of a held library in. Judged before the open and again after it, on the same file, so that a name changed
// meanwhile is not let in on the strength of the file it named before.
int heldRoleOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    const HeldRole role = heldRoleOfFlags(flags);
    // A library being made here is opened only by the thread that makes it.
    if (name && !makingNamed(QByteArray(name)).isEmpty())
        return heldOpenRefused(file);
    struct stat before = {};
    if (name && !heldNameAllowed(name, role, before))
        return heldOpenRefused(file);
    const HeldRole outer = t_heldOpenRole;
    t_heldOpenRole = role;
    const int rc = g_heldSystemVfs->xOpen(g_heldSystemVfs, name, file, flags, outFlags);
    t_heldOpenRole = outer;
    if (rc == SQLITE_OK && name && role == HeldRole::library) {
        struct stat after = {};
        const bool allowed = heldNameAllowed(name, role, after);
        const bool moved = before.st_ino != 0 && (after.st_dev != before.st_dev || after.st_ino != before.st_ino);
        if (!allowed || moved) {
            if (file->pMethods)
                file->pMethods->xClose(file);
            return heldOpenRefused(file);
        }
    }
    return rc;
}

// A fork copies the descriptors, and with them the descriptions and their locks: parent and child would be one
// owner of every lock, and a child's open of a held file would share the parent's. So in the child every held
// description is replaced by one of its own on the same file, under the same numbers (the engine's state it
// inherited stays whole) and without locks, as a child has none of its parent's process locks. Only calls a
// forked child may make run here.
void heldBeforeFork()
{
    g_heldLock.lock();
}

void heldAfterForkInParent()
{
    g_heldLock.unlock();
}

int heldReopenInChild(int fd, bool writable)
{
    char name[32] = "/proc/self/fd/";
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(fd); n == 0 || v != 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    size_t at = std::strlen(name);
    while (n > 0)
        name[at++] = digits[--n];
    name[at] = '\0';
    int fresh = ::open(name, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fresh < 0 && writable)
        fresh = ::open(name, O_RDONLY | O_CLOEXEC);
    return fresh;
}

void heldAfterForkInChild()
{
    for (auto held = g_held.begin(); held != g_held.end();) {
        int fresh = heldReopenInChild(held->second.anchor, held->second.writable);
        const bool same = fresh >= 0;
        // Without a description of its own the child's descriptors point at nothing: never at the parent's.
        if (!same)
            fresh = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ::dup3(fresh, held->second.anchor, O_CLOEXEC);
        for (auto d = g_heldByDescriptor.begin(); d != g_heldByDescriptor.end();) {
            if (d->second.dev == held->first.dev && d->second.ino == held->first.ino) {
                ::dup3(fresh, d->first, O_CLOEXEC);
                d = same ? std::next(d) : g_heldByDescriptor.erase(d);
            } else {
                ++d;
            }
        }
        if (fresh >= 0)
            ::close(fresh);
        if (same) {
            ++held;
        } else {
            ::close(held->second.anchor);
            held = g_held.erase(held);
        }
    }
    g_heldLock.unlock();
}

// Whether the file `native` leads to is held. The file is looked at outside the registry's lock: the import's
// readers ask for every file, and would otherwise queue behind each other's (and the engine's) disk look-ups.
bool heldFileAt(const QByteArray &native)
{
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return false;
    const std::lock_guard<std::mutex> guard(g_heldLock);
    return g_held.count(HeldKey{st.st_dev, st.st_ino}) != 0;
}

bool heldNative(const QByteArray &native)
{
    if (native.isEmpty())
        return false;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        if (g_held.empty())
            return false;
    }
    if (heldFileAt(native))
        return true;
    for (const char *suffix : kHeldCompanions) {
        const QByteArray tail(suffix);
        if (native.endsWith(tail) && heldFileAt(native.chopped(tail.size())))
            return true;
    }
    return false;
}

// The held entry of the file `native` leads to, copied out of the registry.
std::optional<HeldEntry> heldEntryAt(const QByteArray &native)
{
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0)
        return std::nullopt;
    const std::lock_guard<std::mutex> guard(g_heldLock);
    const auto found = g_held.find(HeldKey{st.st_dev, st.st_ino});
    return found == g_held.end() ? std::nullopt : std::optional<HeldEntry>(found->second);
}

QString heldRoleWords(HeldRole role)
{
    switch (role) {
    case HeldRole::log:
        return QStringLiteral("日志文件");
    case HeldRole::index:
        return QStringLiteral("索引文件");
    case HeldRole::journal:
        return QStringLiteral("回滚日志文件");
    default:
        return QStringLiteral("文件");
    }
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
        // Every connection's opens say what they open: the engine's default file layer becomes the same one with
        // that open, made before any connection so that none (a test's or a benchmark's included) goes around it.
        g_heldSystemVfs = base;
        g_heldRoleVfs = *base;
        g_heldRoleVfs.pNext = nullptr;
        g_heldRoleVfs.zName = "zelvane-held";
        g_heldRoleVfs.xOpen = heldRoleOpen;
        const bool roles = ok && sqlite3_vfs_register(&g_heldRoleVfs, 1) == SQLITE_OK;
        if (!roles || ::pthread_atfork(heldBeforeFork, heldAfterForkInParent, heldAfterForkInChild) != 0) {
            // All or none: a shared description without its locks, its roles or its fork rule is not sound.
            if (roles)
                sqlite3_vfs_unregister(&g_heldRoleVfs);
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
    if (!makingRefusal(path).isEmpty())
        return true;
    if (heldNative(platform::pathOnDisk(path)))
        return true;
    // Without the replaced calls the registry stays empty: the connections' own list of open files answers.
    if (g_heldInstalled)
        return false;
    if (Connection::isOpenInProcess(path))
        return true;
    for (const char *suffix : kHeldCompanions) {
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
        for (const char *suffix : kHeldCompanions) {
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

namespace {
const char *const kBesideKinds[] = {"日志文件", "索引文件", "回滚日志文件"};

// The engine's first 16 bytes of every library (the header string with its terminating zero).
constexpr char kLibraryHeader[16] = "SQLite format 3";
constexpr off_t kEngineLockFirst = 0x40000000; // the pending, reserved and shared bytes
constexpr off_t kEngineLockLength = 2 + 510;
constexpr off_t kIndexAliveByte = 128; // every connection of a library in log mode holds it while open

std::atomic<int> g_lockQueryFault{0};

enum class HeaderLook { library, other, unreadable };

// Whether the file open at `fd` starts as a library does; `error` the cause of a read that failed.
HeaderLook headerOf(int fd, int &error)
{
    char head[sizeof kLibraryHeader];
    ssize_t n = 0;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = errno;
        return HeaderLook::unreadable;
    }
    return n == qsizetype(sizeof head) && std::memcmp(head, kLibraryHeader, sizeof head) == 0 ? HeaderLook::library
                                                                                              : HeaderLook::other;
}

// Whether the library named `native` (a regular file there) is one by its header. Read only with the replaced
// calls: without them a close of any descriptor of a library open here would drop the engine's process locks, so
// any file is then taken for one (the side that refuses).
bool isLibraryFile(const QByteArray &native)
{
    if (!g_heldInstalled)
        return true;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // one that cannot be read may be a library: refused by its form
    int error = 0;
    const HeaderLook head = headerOf(fd, error);
    ::close(fd);
    return head != HeaderLook::other;
}

// Whether the folder of `native` (a file there, `st` what stat said of it) matches names without regard to case,
// as a FAT or a case-folding folder does: the file's name with the case of its letters swapped reaches the same
// file. A name without a letter to tell by is taken as matched so (the side that refuses).
bool foldsCase(const QByteArray &native, const struct stat &st)
{
    const qsizetype slash = native.lastIndexOf('/');
    QByteArray swapped = native;
    bool letter = false;
    for (qsizetype i = slash + 1; i < swapped.size(); ++i) {
        const char c = swapped.at(i);
        if (c >= 'a' && c <= 'z')
            swapped[i] = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            swapped[i] = char(c - 'A' + 'a');
        else
            continue;
        letter = true;
    }
    if (!letter)
        return true;
    struct stat other = {};
    return ::stat(swapped.constData(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

// The library a name of the form <f>-wal, -shm or -journal belongs to by its form: <f>, when a library stands
// there (one stat and a read of its header; whoever holds it, and whether anyone does). The suffix is matched
// without case only where the folder matches names so. Empty when the name has no such form or no library is
// there; `kind` is then the index of the suffix in kHeldBeside.
QString heldFormLibrary(const QString &path, int &kind)
{
    for (int i = 0; i < 3; ++i) {
        const QLatin1StringView suffix(kHeldBeside[i]);
        if (path.size() <= suffix.size() || !path.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        const QString library = path.left(path.size() - suffix.size());
        const QByteArray native = platform::pathOnDisk(library);
        struct stat st = {};
        if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!path.endsWith(suffix) && !foldsCase(native, st))
            continue;
        if (!isLibraryFile(native))
            continue;
        kind = i;
        return library;
    }
    return QString();
}

// Asks whether another description holds a lock on the bytes that a write lock there would meet: 1 and the
// holder's process (0 when the lock is an open-file-description lock, which names none), 0 when none does, or
// -errno when the system could not tell (some network and FUSE mounts answer EINVAL or ENOLCK).
int lockQuery(int fd, off_t start, off_t length, pid_t &holder)
{
    if (const int e = g_lockQueryFault.load())
        return -e;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return -errno;
    if (lock.l_type == F_UNLCK)
        return 0;
    holder = lock.l_pid > 0 ? lock.l_pid : 0;
    return 1;
}

QString inUseWords(const QString &path, const struct stat &st, pid_t lockHolder)
{
    QString who;
    if (const std::optional<QList<OpenElsewhere::Holder>> holders = OpenElsewhere::holders(st.st_dev, st.st_ino);
        holders && !holders->isEmpty())
        who = OpenElsewhere::words(*holders);
    else if (lockHolder > 0)
        who = OpenElsewhere::words({OpenElsewhere::Holder{lockHolder, QString()}});
    return QStringLiteral("<%1> 正在使用, 不能覆盖.（是另一个程序打开着的书库%2）")
        .arg(path, who.isEmpty() ? QString() : QStringLiteral("：") + who);
}

QString cannotTellWords(const QString &path, const QString &cause)
{
    return QStringLiteral("<%1> 是书库，无法确定是否有另一个程序打开着它（%2），不能覆盖、改写、移动或删除")
        .arg(path, cause);
}

// The in-use question for the regular file open at `fd` (`st` its fstat), with the descriptor of its index
// (`indexFd`, -1 when there is none): the locks first, on the engine's lock bytes and on its index's in-use byte
// (asked, never taken: nothing the holder sees changes); then, for a library no lock shows held, the other
// processes' open descriptors (a program in rollback mode between reads holds no lock). A question that fails is
// "cannot tell", which refuses a library.
QString inUseOf(int fd, const struct stat &st, int indexFd, const QString &path)
{
    int readError = 0;
    const HeaderLook head = headerOf(fd, readError);
    pid_t holder = 0;
    const int onLibrary = lockQuery(fd, kEngineLockFirst, kEngineLockLength, holder);
    if (onLibrary > 0)
        return inUseWords(path, st, holder);
    int index = 0;
    struct stat ist = {};
    if (indexFd >= 0 && ::fstat(indexFd, &ist) == 0 && S_ISREG(ist.st_mode))
        index = lockQuery(indexFd, kIndexAliveByte, 1, holder);
    if (index > 0)
        return inUseWords(path, st, holder);
    if (head == HeaderLook::unreadable)
        return QStringLiteral("<%1> 无法读取（%2），不能确定它是不是另一个程序打开着的书库，不能覆盖、改写、移动或删除")
            .arg(path, platform::IoFault::reason(readError));
    if (head != HeaderLook::library)
        return QString();
    if (onLibrary < 0 || index < 0) {
        const int e = onLibrary < 0 ? -onLibrary : -index;
        const QString cause = e == EINVAL || e == ENOLCK
                                  ? QStringLiteral("这个磁盘不回答文件锁的查询（%1）")
                                        .arg(e == EINVAL ? QStringLiteral("EINVAL") : QStringLiteral("ENOLCK"))
                                  : platform::IoFault::reason(e);
        return cannotTellWords(path, QStringLiteral("查询锁失败：") + cause);
    }
    int scanError = 0;
    const std::optional<QList<OpenElsewhere::Holder>> holders =
        OpenElsewhere::holders(st.st_dev, st.st_ino, &scanError);
    if (!holders)
        return cannotTellWords(path,
                               QStringLiteral("无法查看其他程序打开的文件：") + platform::IoFault::reason(scanError));
    if (!holders->isEmpty())
        return QStringLiteral("<%1> 正在使用, 不能覆盖.（是另一个程序打开着的书库：%2）")
            .arg(path, OpenElsewhere::words(*holders));
    return QString();
}
} // namespace

QString HeldFiles::companionRefusal(const QString &path)
{
    int kind = 0;
    const QString library = heldFormLibrary(path, kind);
    if (library.isEmpty())
        return QString();
    return QStringLiteral("<%1> 是书库 <%2> 的%3，只能由打开书库的程序通过书库本身读写，不是书库，不能打开；"
                          "要打开这个书库请选 <%2>")
        .arg(path, library, QString::fromUtf8(kBesideKinds[kind]));
}

bool HeldFiles::hasCompanionForm(QStringView name)
{
    for (const char *suffix : kHeldBeside)
        if (name.endsWith(QLatin1StringView(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

QString HeldFiles::formRefusal(const QString &path)
{
    int kind = 0;
    const QString library = heldFormLibrary(path, kind);
    if (library.isEmpty())
        return QString();
    // Whoever has the library open, now or later, takes whatever stands under this name for its own: a file
    // written there is read as the library's log or journal, a folder or a link keeps every program out of it,
    // and a log deleted takes the library's last changes with it.
    return QStringLiteral("<%1> 是书库 <%2> 的%3的名字，只能由打开书库的程序通过书库本身读写，"
                          "不能在这里建立、覆盖、改写、移动或删除文件或文件夹；请另选一个名字，"
                          "或者先把书库 <%2> 移到别处")
        .arg(path, library, QString::fromUtf8(kBesideKinds[kind]));
}

QString HeldFiles::inUseRefusal(const QString &path)
{
    // Without the replaced calls the engine's locks here are process locks, which a close of any descriptor of
    // the file would drop: the probe below would then harm the very library it asks about.
    if (!g_heldInstalled || path.isEmpty())
        return QString();
    const QByteArray native = platform::pathOnDisk(path);
    struct stat st = {};
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Not readable here (EACCES): no program of this user has it open through this name either.
    if (fd < 0)
        return QString();
    struct stat fst = {};
    QString why;
    if (::fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode)) {
        const int indexFd = ::open((native + "-shm").constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        why = inUseOf(fd, fst, indexFd, path);
        if (indexFd >= 0)
            ::close(indexFd);
    }
    ::close(fd);
    return why;
}

QString HeldFiles::walkedEntryRefusal(int dirFd, const char *name, const struct stat &st, const QString &path)
{
    if (!S_ISREG(st.st_mode))
        return QString();
    if (const QString making = makingRefusal(path); !making.isEmpty())
        return making;
    bool heldHere = false;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        heldHere = g_held.count(HeldKey{st.st_dev, st.st_ino}) != 0;
    }
    if (heldHere) {
        const QString why = openedFileRefusal(path, st.st_dev, st.st_ino);
        return why.isEmpty() ? refusal(path) : why;
    }
    if (!g_heldInstalled)
        return Connection::isOpenInProcess(path) ? refusal(path) : QString();
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        // Not readable here: no program of this user has it open by this name. Gone, or a link now: what the walk
        // acts on is the file it saw, which is no longer there.
        if (e == EACCES || e == EPERM || e == ENOENT || e == ELOOP)
            return QString();
        return QStringLiteral("<%1> 无法读取（%2），不能确定它是不是另一个程序打开着的书库，不能覆盖、改写、移动或删除")
            .arg(path, platform::IoFault::reason(e));
    }
    struct stat fst = {};
    QString why;
    if (::fstat(fd, &fst) != 0 || fst.st_dev != st.st_dev || fst.st_ino != st.st_ino) {
        why = QStringLiteral("<%1> 在查看时被换成了另一个文件，未做任何改动").arg(path);
    } else {
        const QByteArray index = QByteArray(name) + "-shm";
        const int indexFd =
            ::openat(dirFd, index.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        why = inUseOf(fd, fst, indexFd, path);
        if (indexFd >= 0)
            ::close(indexFd);
    }
    ::close(fd);
    return why;
}

void HeldFiles::failLockQueries(int error)
{
    g_lockQueryFault = error;
}

QString HeldFiles::libraryOpenRefusal(const QString &path)
{
    if (path.isEmpty())
        return QString();
    if (const QString making = makingRefusal(path); !making.isEmpty())
        return making;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        if (g_held.empty())
            return QString();
    }
    const QByteArray native = platform::pathOnDisk(path);
    const std::optional<HeldEntry> itself = heldEntryAt(native);
    if (itself && itself->role != HeldRole::library)
        return refusal(path);
    // The engine names a library, and its log, index and journal after it, by its path with the links resolved.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QByteArray named = platform::pathOnDisk(resolved.isEmpty() ? path : resolved);
    if (itself && !heldOpenAllowed(*itself, HeldRole::library, named.constData()))
        return QStringLiteral("<%1> 与本程序打开着的书库 <%2> 是同一个文件（另一个名字的硬链接），"
                              "用这个名字打开会另建日志和索引文件而损坏书库；请用 <%2> 打开它")
            .arg(path, QFile::decodeName(itself->path.c_str()));
    // The name of a held library's log, index or journal, whether that file is there now or not.
    if (!itself && holds(path))
        return refusal(path);
    const HeldRole expected[3] = {HeldRole::log, HeldRole::index, HeldRole::journal};
    for (int i = 0; i < 3; ++i) {
        const QByteArray besideNative = named + kHeldBeside[i];
        const std::optional<HeldEntry> beside = heldEntryAt(besideNative);
        if (!beside)
            continue;
        const QString besidePath = QFile::decodeName(besideNative);
        if (beside->role != expected[i])
            return refusal(besidePath);
        // Another library's log, index or journal reached by this library's name (a link, hard or symbolic): the
        // engine would take it for this library's own and rebuild it under the library that has it.
        if (!heldOpenAllowed(*beside, expected[i], besideNative.constData())) {
            QString owner = QFile::decodeName(beside->path.c_str());
            owner.chop(int(std::strlen(kHeldBeside[i])));
            return QStringLiteral("<%1> 是本程序打开着的书库 <%2> 的%3的另一个名字（链接），"
                                  "用它打开 <%4> 会把它当作 <%4> 自己的%3而损坏书库 <%2>；请移走 <%1> 后再打开 <%4>")
                .arg(besidePath, owner, heldRoleWords(expected[i]), path);
        }
    }
    return QString();
}

QString HeldFiles::blockedCompanionRefusal(const QString &library)
{
    // The engine names the log, index and journal after the library's path with the links resolved.
    const QString resolved = QFileInfo(library).canonicalFilePath();
    const QString named = resolved.isEmpty() ? library : resolved;
    const char *const kinds[] = {"日志文件", "日志索引文件", "回滚日志文件"};
    for (int i = 0; i < 3; ++i) {
        const QString beside = named + QString::fromLatin1(kHeldBeside[i]);
        struct stat st = {};
        if (::lstat(platform::pathOnDisk(beside).constData(), &st) != 0 || S_ISREG(st.st_mode))
            continue;
        const QString kind = QString::fromUtf8(kinds[i]);
        // What stands there is no file the engine can use as the library's own, and it will not put one there:
        // the open fails whatever the library holds, so the words name that thing, not the library.
        QString what;
        if (S_ISLNK(st.st_mode)) {
            const QString target = QFileInfo(beside).symLinkTarget();
            what = QStringLiteral("<%1> 是一个符号链接（指向 <%2>），不是书库 <%3> 自己的%4")
                       .arg(beside, target.isEmpty() ? QStringLiteral("不存在的文件") : target, named, kind);
        } else if (S_ISDIR(st.st_mode)) {
            what = QStringLiteral("<%1> 是一个文件夹，占着书库 <%2> 的%3的名字").arg(beside, named, kind);
        } else {
            what = QStringLiteral("<%1> 不是普通文件，占着书库 <%2> 的%3的名字").arg(beside, named, kind);
        }
        return what + QStringLiteral("；有它在，任何程序都不能打开这个书库。请把 <%1> 移到别处后再打开书库 <%2>")
                          .arg(beside, named);
    }
    return QString();
}

QString HeldFiles::strayJournalRefusal(const QString &library)
{
    const QString resolved = QFileInfo(library).canonicalFilePath();
    if (resolved.isEmpty())
        return QString();
    const QByteArray named = platform::pathOnDisk(resolved);
    // Held here as a library by this name, with its log: the engine has it in write-ahead mode, where it never
    // makes a journal.
    const std::optional<HeldEntry> itself = heldEntryAt(named);
    if (!itself || !heldOpenAllowed(*itself, HeldRole::library, named.constData()))
        return QString();
    const std::optional<HeldEntry> log = heldEntryAt(named + "-wal");
    if (!log || !heldOpenAllowed(*log, HeldRole::log, (named + "-wal").constData()))
        return QString();
    const QByteArray journal = named + "-journal";
    struct stat st = {};
    if (::lstat(journal.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || heldEntryAt(journal))
        return QString();
    // The engine takes a journal whose first byte is not zero for one a crashed writer left, which only a
    // connection alone with the library may roll back: every further open of it waits for a lock it holds itself.
    const int fd = ::open(journal.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QString(); // not readable here: the engine could not read it either
    char first = 0;
    const bool hot = ::pread(fd, &first, 1, 0) == 1 && first != 0;
    ::close(fd);
    if (!hot)
        return QString();
    return QStringLiteral("书库 <%1> 旁有一个遗留的回滚日志文件 <%2>：本程序打开着这个书库，并不使用这个文件，"
                          "但有它在，这个书库就不能再打开一次。请关闭书库，把 <%2> 移到别处，然后重新打开书库")
        .arg(library, QFile::decodeName(journal));
}

QList<QByteArray> HeldFiles::heldNamesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    struct stat st = {};
    if (folder.isEmpty() || ::stat(folder.constData(), &st) != 0)
        return names;
    const std::lock_guard<std::mutex> guard(g_heldLock);
    for (const auto &entry : g_held) {
        const HeldEntry &held = entry.second;
        if (held.leaf.empty() || held.folderDev != st.st_dev || held.folderIno != st.st_ino)
            continue;
        const QByteArray leaf(held.leaf.data(), qsizetype(held.leaf.size()));
        if (!names.contains(leaf))
            names << leaf;
        if (held.role != HeldRole::library)
            continue;
        for (const char *suffix : kHeldCompanions)
            if (!names.contains(leaf + suffix))
                names << leaf + suffix;
    }
    return names;
}

QList<QByteArray> HeldFiles::namesHoldingIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    struct stat st = {};
    if (folder.isEmpty() || ::stat(folder.constData(), &st) != 0)
        return names;
    std::vector<std::string> paths;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        for (const auto &entry : g_held)
            paths.push_back(entry.second.path);
    }
    // Up from each held file's folder: the level that is `folder` names the child on the way down.
    for (const std::string &p : paths) {
        QByteArray below(p.data(), qsizetype(p.size()));
        for (qsizetype slash = below.lastIndexOf('/'); slash > 0; slash = below.lastIndexOf('/')) {
            const QByteArray child = below.mid(slash + 1);
            below.truncate(slash);
            struct stat level = {};
            if (::stat(below.constData(), &level) != 0)
                break;
            if (level.st_dev == st.st_dev && level.st_ino == st.st_ino) {
                // The held file itself is heldNamesIn's; only the folders on its way are these.
                if (child.size() + slash + 1 < qsizetype(p.size()) && !names.contains(child))
                    names << child;
                break;
            }
        }
    }
    return names;
}

bool HeldFiles::holdsMissingName(const QByteArray &native)
{
    if (!makingNamed(makingNameOf(QFile::decodeName(native))).isEmpty())
        return true;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        if (g_held.empty() && g_heldInstalled)
            return false;
    }
    for (const char *suffix : kHeldCompanions)
        if (native.endsWith(suffix))
            return holds(QFile::decodeName(native));
    // Without the replaced calls the connections' own list answers, for the library's own name too.
    return !g_heldInstalled && holds(QFile::decodeName(native));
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

QString HeldFiles::openedFileRefusal(const QString &path, dev_t dev, ino_t ino)
{
    if (const QString making = makingRefusal(path); !making.isEmpty())
        return making;
    std::optional<HeldEntry> itself;
    std::vector<std::string> libraries;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        if (const auto found = g_held.find(HeldKey{dev, ino}); found != g_held.end())
            itself = found->second;
        for (const auto &entry : g_held)
            if (entry.second.role == HeldRole::library)
                libraries.push_back(entry.second.path);
    }
    const QString end = QStringLiteral("，只能由书库本身读写，不能覆盖、改写、移动或删除");
    if (itself) {
        const QString held = QFile::decodeName(itself->path.c_str());
        if (itself->role == HeldRole::library)
            return QStringLiteral("<%1> 与本程序打开着的书库 <%2> 是同一个文件").arg(path, held) + end;
        return QStringLiteral("<%1> 与本程序打开着的书库的%2 <%3> 是同一个文件")
                   .arg(path, heldRoleWords(itself->role), held) +
               end;
    }
    // The waiters' file is no engine file, and a journal the engine does not use is not in the registry: each
    // is known by its place beside a held library. Its own entry there (a link in that place is not it).
    const char *const kinds[] = {"日志文件", "日志索引文件", "回滚日志文件", "等待标记文件"};
    for (const std::string &library : libraries)
        for (int i = 0; i < 4; ++i) {
            const std::string beside = library + kHeldCompanions[i];
            struct stat st = {};
            if (::lstat(beside.c_str(), &st) != 0 || st.st_dev != dev || st.st_ino != ino)
                continue;
            return QStringLiteral("<%1> 与本程序打开着的书库 <%2> 的%3 <%4> 是同一个文件")
                       .arg(path, QFile::decodeName(library.c_str()), QString::fromUtf8(kinds[i]),
                            QFile::decodeName(beside.c_str())) +
                   end;
        }
    return QString();
}

namespace {
// The held file the entry `leaf` of the folder (device, inode) is named as: the name the engine opened a file by,
// or a companion's name beside a held library (there or not). Words for the user, or "".
QString heldNameRefusalAt(dev_t folderDev, ino_t folderIno, const QByteArray &leaf, const QString &shown)
{
    if (const QByteArray making = makingNamedAt(folderDev, folderIno, leaf); !making.isEmpty())
        return makingWords(shown, making);
    const std::string name(leaf.constData(), size_t(leaf.size()));
    std::optional<HeldEntry> itself;
    std::optional<HeldEntry> library;
    int companion = -1;
    {
        const std::lock_guard<std::mutex> guard(g_heldLock);
        for (const auto &entry : g_held) {
            const HeldEntry &held = entry.second;
            if (held.leaf.empty() || held.folderDev != folderDev || held.folderIno != folderIno)
                continue;
            if (held.leaf == name) {
                itself = held;
                break;
            }
            if (held.role != HeldRole::library)
                continue;
            for (int i = 0; i < 4; ++i)
                if (name == held.leaf + kHeldCompanions[i]) {
                    library = held;
                    companion = i;
                }
        }
    }
    const QString end = QStringLiteral("，只能由书库本身读写，不能覆盖、改写、移动或删除");
    if (itself) {
        if (itself->role == HeldRole::library)
            return QStringLiteral("<%1> 是本程序打开着的书库").arg(shown) + end + QStringLiteral("；请先关闭它");
        return QStringLiteral("<%1> 是本程序打开着的书库的%2").arg(shown, heldRoleWords(itself->role)) + end;
    }
    if (library) {
        const char *const kinds[] = {"日志文件", "日志索引文件", "回滚日志文件", "等待标记文件"};
        return QStringLiteral("<%1> 是本程序打开着的书库 <%2> 的%3")
                   .arg(shown, QFile::decodeName(library->path.c_str()), QString::fromUtf8(kinds[companion])) +
               end;
    }
    return QString();
}

// The form and in-use questions of the entry `leaf` in the folder open as `folderFd`, asked through the
// process's own name of that folder, so that they are of that folder whatever its path names now; the words
// name it by `shown`'s folder.
QString askedInFolder(int folderFd, const QByteArray &leaf, const QString &shown, QString (*question)(const QString &))
{
    const QString folder = QStringLiteral("/proc/self/fd/") + QString::number(folderFd);
    // Without the process's own names of its descriptors (no /proc), the question is asked by the path given.
    struct stat proc = {};
    if (::stat(QFile::encodeName(folder).constData(), &proc) != 0)
        return question(shown);
    const QString said = question(folder + QLatin1Char('/') + platform::nameFromDisk(leaf));
    if (said.isEmpty())
        return said;
    const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
    const QString shownFolder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : shown.left(slash);
    return QString(said).replace(folder, shownFolder);
}
} // namespace

QString HeldFiles::writeRefusalAt(int folderFd, const QByteArray &leaf, const QString &shown)
{
    struct stat folder = {};
    if (::fstat(folderFd, &folder) != 0)
        return QStringLiteral("<%1> 所在的目录不能读取").arg(shown);
    if (const QString held = heldNameRefusalAt(folder.st_dev, folder.st_ino, leaf, shown); !held.isEmpty())
        return held;
    // Another name (a hard link) of a held file, or of a held library's companion, says nothing by its name.
    struct stat st = {};
    const bool there = ::fstatat(folderFd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (there)
        if (const QString held = openedFileRefusal(shown, st.st_dev, st.st_ino); !held.isEmpty())
            return held;
    // Without the replaced calls the registry is empty: the connections' own list answers by the name.
    if (!g_heldInstalled)
        if (const QString held = heldWriteRefusal(shown); !held.isEmpty())
            return held;
    if (const QString form = askedInFolder(folderFd, leaf, shown, &HeldFiles::formRefusal); !form.isEmpty())
        return form;
    // A link there is replaced or refused by a writer in the folder, never followed: what it leads to is not asked.
    if (there && S_ISLNK(st.st_mode))
        return QString();
    return askedInFolder(folderFd, leaf, shown, &HeldFiles::inUseRefusal);
}

QString HeldFiles::madeRefusalAt(int folderFd, const QByteArray &leaf, int madeFd, const QString &shown)
{
    struct stat made = {};
    if (::fstat(madeFd, &made) != 0)
        return QStringLiteral("<%1> 不能读取").arg(shown);
    if (const QString held = openedFileRefusal(shown, made.st_dev, made.st_ino); !held.isEmpty())
        return held;
    // The name must still lead to what was made: else the questions by the name below would be of another file.
    struct stat there = {};
    if (::fstatat(folderFd, leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != made.st_dev ||
        there.st_ino != made.st_ino)
        return QStringLiteral("<%1> 在写入之前被换成了别的文件，没有写入").arg(shown);
    return writeRefusalAt(folderFd, leaf, shown);
}

QString HeldFiles::writeRefusal(const QString &path)
{
    if (const QString held = heldWriteRefusal(path); !held.isEmpty())
        return held;
    if (const QString form = formRefusal(path); !form.isEmpty())
        return form;
    return inUseRefusal(path);
}

QString HeldFiles::heldWriteRefusal(const QString &path)
{
    if (const QString making = makingRefusal(path); !making.isEmpty())
        return making;
    if (!holds(path))
        return QString();
    const QByteArray native = platform::pathOnDisk(path);
    // Which held file the name reaches, as what: by the file itself (any name of it), or by its name beside a
    // held library (a companion that need not exist now).
    std::string heldPath;
    HeldRole role = HeldRole::other;
    QString beside;
    // The names are looked at outside the registry's lock: a disk that does not answer holds only this caller.
    if (const std::optional<HeldEntry> found = heldEntryAt(native)) {
        heldPath = found->path;
        role = found->role;
    }
    for (const char *suffix : kHeldCompanions) {
        if (!heldPath.empty())
            break;
        const QByteArray tail(suffix);
        if (!native.endsWith(tail))
            continue;
        if (const std::optional<HeldEntry> found = heldEntryAt(native.chopped(tail.size()))) {
            heldPath = found->path;
            role = found->role;
            beside = QString::fromLatin1(suffix);
        }
    }
    const auto kindOf = [](const QString &suffix) {
        if (suffix == QLatin1String("-wal"))
            return QStringLiteral("日志文件");
        if (suffix == QLatin1String("-shm"))
            return QStringLiteral("日志索引文件");
        if (suffix == QLatin1String("-journal"))
            return QStringLiteral("回滚日志文件");
        return QStringLiteral("等待标记文件");
    };
    const QString held = QFile::decodeName(heldPath.c_str());
    struct stat lst = {};
    const bool symlink = ::lstat(native.constData(), &lst) == 0 && S_ISLNK(lst.st_mode);
    const bool sameName = !symlink && QFileInfo(path).canonicalFilePath() == QFileInfo(held).canonicalFilePath();
    // Said the same for every action (a write, a replacement, a move, a delete, a copy of it): the engine alone
    // reads and writes its files.
    const QString end = QStringLiteral("，只能由书库本身读写，不能覆盖、改写、移动或删除");
    if (held.isEmpty() || role == HeldRole::other)
        return QStringLiteral("<%1> 是本程序打开着的书库的文件").arg(path) + end;
    if (role == HeldRole::library && beside.isEmpty()) {
        if (symlink)
            return QStringLiteral("<%1> 是指向本程序打开着的书库 <%2> 的符号链接，经由它就是对书库本身操作")
                       .arg(path, held) +
                   end;
        if (!sameName)
            return QStringLiteral("<%1> 与本程序打开着的书库 <%2> 是同一个文件（另一个名字的硬链接）").arg(path, held) +
                   end;
        return QStringLiteral("<%1> 是本程序打开着的书库").arg(path) + end + QStringLiteral("；请先关闭它");
    }
    if (role == HeldRole::library)
        return QStringLiteral("<%1> 是本程序打开着的书库 <%2> 的%3").arg(path, held, kindOf(beside)) + end;
    // The log, index or journal itself, by its own name or another.
    const QString suffix = role == HeldRole::log     ? QStringLiteral("-wal")
                           : role == HeldRole::index ? QStringLiteral("-shm")
                                                     : QStringLiteral("-journal");
    const QString library = held.endsWith(suffix) ? held.chopped(suffix.size()) : held;
    if (sameName)
        return QStringLiteral("<%1> 是本程序打开着的书库 <%2> 的%3").arg(path, library, kindOf(suffix)) + end;
    return QStringLiteral("<%1> 是本程序打开着的书库 <%2> 的%3 <%4> 的%5")
               .arg(path, library, kindOf(suffix), held,
                    symlink ? QStringLiteral("符号链接") : QStringLiteral("另一个名字（硬链接）")) +
           end;
}

HeldFiles::Making::Making(const QString &path) : m_id(g_makingNext++)
{
    MakingEntry entry;
    entry.id = m_id;
    entry.name = makingNameOf(path);
    entry.part = QFile::encodeName(platform::DurableBatch::partPath(QFile::decodeName(entry.name)));
    const std::lock_guard<std::mutex> guard(g_makingLock);
    g_making.push_back(std::move(entry));
    ++g_makingCount;
}

HeldFiles::Making::~Making()
{
    const std::lock_guard<std::mutex> guard(g_makingLock);
    for (auto it = g_making.begin(); it != g_making.end(); ++it)
        if (it->id == m_id) {
            g_making.erase(it);
            --g_makingCount;
            break;
        }
}

void HeldFiles::Making::knowFolder(dev_t dev, ino_t ino)
{
    const std::lock_guard<std::mutex> guard(g_makingLock);
    for (MakingEntry &m : g_making)
        if (m.id == m_id) {
            m.folderDev = dev;
            m.folderIno = ino;
        }
}

HeldFiles::Maker::Maker(const Making &making) : m_before(t_makingHere)
{
    t_makingHere = making.id();
}

HeldFiles::Maker::~Maker()
{
    t_makingHere = m_before;
}

QString HeldFiles::makingRefusal(const QString &path)
{
    if (g_makingCount.load() == 0 || path.isEmpty())
        return QString();
    const QByteArray making = makingNamed(makingNameOf(path));
    return making.isEmpty() ? QString() : makingWords(path, making);
}

} // namespace dao

/*
 * Puts hooks in front of the C library's calls that create, write, truncate, sync, rename, link,
 * remove and make files, each forwarding to the next definition found by dlsym. While a
 * PowerCutRecorder is live, the calls on paths below its folder are appended to its list, and an
 * observer set with setFileCallObserver is told of writes, syncs and name changes. A live
 * SyncFailure makes syncs below its folder fail. All of this shares the globals below under
 * g_mutex. cutStates() replays the list over a model of inodes and, after each call, gives the
 * states a power cut could leave on disk.
 */
#include "powercut.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Read without the mutex by each Hook; the recorder sets it only after g_under and g_calls are in
// place, and stop() clears it.
std::atomic<bool> g_active{false};
std::mutex g_mutex;
std::string g_under; // the recorder's folder, with a trailing slash
// Points at the live recorder's list; while it is null, record() drops every call.
std::vector<testsupport::FileCall> *g_calls = nullptr;
std::string g_failUnder; // the sync failure's folder, with a trailing slash
// From the g_failNth-th sync seen below g_failUnder on, each such sync fails with g_failError.
int g_failNth = 0, g_failError = 0, g_syncSeen = 0, g_syncFailed = 0;
// Per thread, so that a call a hook makes itself (fstatat, realpath, getcwd) on the same thread
// passes straight through.
thread_local bool t_inHook = false;
std::atomic<testsupport::FileCallObserver *> g_observer{nullptr};

// The observer to tell of a call, when one is set and the call is not the recording's own.
testsupport::FileCallObserver *observerFor(bool outer)
{
    // `outer` is false for a call made from inside another hook, so the observer hears only the
    // program's own calls.
    return outer ? g_observer.load(std::memory_order_acquire) : nullptr;
}

template <typename F> F real(const char *name)
{
    // RTLD_NEXT finds the definition after this one in lookup order, so a hook reaches the C
    // library instead of calling itself.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Empty when the link cannot be read; a longer target is cut to PATH_MAX - 1 bytes.
std::string fdPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// An absolute path for a name given to a call: its folder resolved, its last part kept.
std::string absolutePath(int dirfd, const char *path)
{
    if (!path)
        return {};
    std::string p = path;
    // A relative name is joined to the working folder, or to the folder dirfd names.
    if (p.empty() || p[0] != '/') {
        std::string base;
        if (dirfd == AT_FDCWD) {
            char cwd[PATH_MAX];
            base = ::getcwd(cwd, sizeof cwd) ? cwd : "";
        } else {
            base = fdPath(dirfd);
        }
        p = base + "/" + p;
    }
    // Only the folder goes through realpath, so a last part that does not exist yet (a new file, a
    // rename's target) is kept as given. For example, "/r/a/../b/x" gives "/r/b/x". When realpath
    // fails, the joined path is returned as it stands.
    const size_t slash = p.rfind('/');
    char resolved[PATH_MAX];
    // A name right under the root, such as "/x", has its slash at 0 and the folder "/".
    const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
    if (::realpath(folder.c_str(), resolved))
        return std::string(resolved) + (std::strcmp(resolved, "/") == 0 ? "" : "/") + p.substr(slash + 1);
    return p;
}

// A folder's name as given to mkdir or rmdir, without the slashes it may end in.
std::string folderName(const char *path)
{
    std::string p = path ? path : "";
    // For example, "a/b//" gives "a/b", so that the last part is "b" and not empty; the size check
    // keeps "/" itself.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

bool below(const std::string &path, const std::string &folder)
{
    // `folder` ends in a slash, so "/r/" matches "/r/x" but not "/rx". The second test matches the
    // folder itself given without its slash, as when the folder is synced. An empty folder matches
    // nothing.
    return !folder.empty() && (path.compare(0, folder.size(), folder) == 0 || path + "/" == folder);
}

// Guards one hooked call: the recording itself makes no recorded calls.
struct Hook
{
    // An inner Hook leaves t_inHook true on exit; only the outer one clears it.
    bool outer = !t_inHook;
    bool on = outer && g_active.load(std::memory_order_relaxed);
    Hook() { t_inHook = true; }
    ~Hook() { t_inHook = !outer; }
    Hook(const Hook &) = delete;
    Hook &operator=(const Hook &) = delete;
};

void record(testsupport::FileCall::Kind kind, const std::string &path, const std::string &to = {}, qint64 offset = 0,
            const void *bytes = nullptr, size_t size = 0)
{
    std::lock_guard lock(g_mutex);
    if (!g_calls || !below(path, g_under))
        return;
    // Strips the folder: with g_under "/r/", "/r/a/b" gives "a/b", and the folder itself ("/r")
    // gives an empty path.
    const auto rel = [](const std::string &p) {
        return p.size() < g_under.size() ? QByteArray() : QByteArray::fromStdString(p.substr(g_under.size()));
    };
    testsupport::FileCall c{kind, rel(path), to.empty() ? QByteArray() : rel(to), offset, QByteArray()};
    if (bytes)
        c.bytes = QByteArray(static_cast<const char *>(bytes), qsizetype(size));
    g_calls->push_back(std::move(c));
}

int openHook(int dirfd, const char *path, int flags, mode_t mode, int (*call)(int, const char *, int, mode_t))
{
    const Hook hook;
    // Only opens that can create or truncate change the model; every other open passes through.
    if (!hook.on || !(flags & (O_CREAT | O_TRUNC)))
        return call(dirfd, path, flags, mode);
    struct stat st;
    // Whether the file existed must be known before the open to tell a creation from a truncation.
    // An open of an existing file with O_CREAT but no O_TRUNC is not recorded.
    const bool existed = ::fstatat(dirfd, path, &st, 0) == 0;
    const int fd = call(dirfd, path, flags, mode);
    if (fd >= 0) {
        const std::string p = fdPath(fd);
        if (!existed)
            record(testsupport::FileCall::Create, p);
        else if (flags & O_TRUNC)
            record(testsupport::FileCall::Truncate, p);
    }
    return fd;
}

int openAt(int dirfd, const char *path, int flags, mode_t mode)
{
    // The mode is passed every time; the real openat reads it only when the flags call for one.
    static const auto f = real<int (*)(int, const char *, int, ...)>("openat");
    return f(dirfd, path, flags, mode);
}

int syncHook(int fd, int (*call)(int))
{
    const Hook hook;
    bool armed = false;
    std::string p;
    {
        std::lock_guard lock(g_mutex);
        armed = !g_failUnder.empty();
    }
    // The path is looked up only when something will use it.
    if (hook.on || armed)
        p = fdPath(fd);
    if (armed) {
        std::lock_guard lock(g_mutex);
        // For example, with nth 3 the first two syncs below the folder pass, and the third and
        // every later one fail. A failed sync never reaches the system, is not recorded, and is
        // not told to the observer.
        if (below(p, g_failUnder) && ++g_syncSeen >= g_failNth) {
            ++g_syncFailed;
            errno = g_failError;
            return -1;
        }
    }
    const int rc = call(fd);
    if (rc == 0 && hook.on) {
        struct stat st;
        // A sync on a folder's descriptor is recorded as SyncFolder, which the model uses to make
        // that folder's names durable.
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        record(folder ? testsupport::FileCall::SyncFolder : testsupport::FileCall::Sync, p);
    }
    if (auto *o = observerFor(hook.outer); rc == 0 && o)
        o->synced(fd, false);
    return rc;
}

ssize_t writeRecorded(const Hook &hook, int fd, const void *buf, size_t n, off_t offset, bool positioned,
                      ssize_t (*call)(int, const void *, size_t, off_t))
{
    if (!hook.on)
        return call(fd, buf, n, offset);
    struct stat st;
    // Only regular files are recorded; writes to pipes, sockets and the like pass through.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return call(fd, buf, n, offset);
    off_t at = offset;
    // The offset of a plain write is read before the call moves it: the file's end under O_APPEND,
    // otherwise the current position.
    if (!positioned)
        at = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t rc = call(fd, buf, n, offset);
    // Only the bytes actually written are kept: a short write of 100 of 4096 bytes records 100.
    if (rc > 0)
        record(testsupport::FileCall::Write, fdPath(fd), {}, at, buf, size_t(rc));
    return rc;
}

ssize_t writeHook(int fd, const void *buf, size_t n, off_t offset, bool positioned,
                  ssize_t (*call)(int, const void *, size_t, off_t))
{
    const Hook hook;
    const ssize_t rc = writeRecorded(hook, fd, buf, n, offset, positioned, call);
    if (auto *o = observerFor(hook.outer); rc > 0 && o)
        o->wrote(fd);
    return rc;
}

// Adapts write to the positioned signature; the offset is ignored.
ssize_t plainWrite(int fd, const void *buf, size_t n, off_t)
{
    static const auto f = real<ssize_t (*)(int, const void *, size_t)>("write");
    return f(fd, buf, n);
}

ssize_t posWrite(int fd, const void *buf, size_t n, off_t offset)
{
    static const auto f = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    return f(fd, buf, n, offset);
}

int truncateHook(int fd, off_t size, int (*call)(int, off_t))
{
    const Hook hook;
    const int rc = call(fd, size);
    // The new size travels in the call's offset field.
    if (rc == 0 && hook.on)
        record(testsupport::FileCall::Truncate, fdPath(fd), {}, size);
    return rc;
}

int renameHook(int olddirfd, const char *from, int newdirfd, const char *to, unsigned flags)
{
    static const auto f = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const Hook hook;
    auto *o = observerFor(hook.outer);
    // The observer is told before and after a rename even while nothing is recorded.
    if (o)
        o->renaming(olddirfd, from, to);
    int rc;
    if (!hook.on) {
        rc = f(olddirfd, from, newdirfd, to, flags);
    } else {
        // Both names are resolved before the call. The flags reach the system, but the call is
        // recorded as a plain rename.
        const std::string a = absolutePath(olddirfd, from), b = absolutePath(newdirfd, to);
        rc = f(olddirfd, from, newdirfd, to, flags);
        if (rc == 0)
            record(testsupport::FileCall::Rename, a, b);
    }
    if (rc == 0 && o) {
        o->entryChanged(olddirfd, from);
        o->entryChanged(newdirfd, to);
    }
    return rc;
}

int linkHook(int olddirfd, const char *from, int newdirfd, const char *to, int flags)
{
    static const auto f = real<int (*)(int, const char *, int, const char *, int)>("linkat");
    const Hook hook;
    if (!hook.on)
        return f(olddirfd, from, newdirfd, to, flags);
    // A file made without a name (O_TMPFILE) is named through its descriptor's link in /proc.
    std::string a = absolutePath(olddirfd, from);
    if (a.rfind("/proc/self/fd/", 0) == 0)
        a = fdPath(std::atoi(a.c_str() + 14));
    const std::string b = absolutePath(newdirfd, to);
    const int rc = f(olddirfd, from, newdirfd, to, flags);
    if (rc == 0)
        record(testsupport::FileCall::Link, a, b);
    return rc;
}

int unlinkHook(int dirfd, const char *path, int flags)
{
    static const auto f = real<int (*)(int, const char *, int)>("unlinkat");
    const Hook hook;
    if (!hook.on)
        return f(dirfd, path, flags);
    // Trailing slashes are dropped first, so "a/b/" resolves its parent and keeps "b" as the last
    // part.
    const std::string p = absolutePath(dirfd, folderName(path).c_str());
    const int rc = f(dirfd, path, flags);
    if (rc == 0)
        record((flags & AT_REMOVEDIR) ? testsupport::FileCall::RemoveFolder : testsupport::FileCall::Unlink, p);
    return rc;
}

int mkdirHook(int dirfd, const char *path, mode_t mode)
{
    static const auto f = real<int (*)(int, const char *, mode_t)>("mkdirat");
    const Hook hook;
    const int rc = f(dirfd, path, mode);
    if (rc == 0 && hook.on)
        record(testsupport::FileCall::MakeFolder, absolutePath(dirfd, folderName(path).c_str()));
    if (auto *o = observerFor(hook.outer); rc == 0 && o)
        o->entryChanged(dirfd, folderName(path).c_str());
    return rc;
}

mode_t modeOf(int flags, va_list ap)
{
    // The mode is read only when the flags promise one, since reading a variadic argument that was
    // never passed is undefined. O_TMPFILE spans several bits, hence the full-mask comparison.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}
} // namespace

// The C library's file calls, recorded on their way to the system.
extern "C" {
// Defined with C linkage under the C library's names, so that calls to these names reach the hooks
// first.
int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return openHook(AT_FDCWD, path, flags, mode, openAt);
}
int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return openHook(AT_FDCWD, path, flags, mode, openAt);
}
int openat(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return openHook(dirfd, path, flags, mode, openAt);
}
int openat64(int dirfd, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    return openHook(dirfd, path, flags, mode, openAt);
}
// The checked variant for opens without a mode; 0 is passed on.
int __open_2(const char *path, int flags)
{
    return openHook(AT_FDCWD, path, flags, 0, openAt);
}
int __open64_2(const char *path, int flags)
{
    return openHook(AT_FDCWD, path, flags, 0, openAt);
}
ssize_t write(int fd, const void *buf, size_t n)
{
    return writeHook(fd, buf, n, 0, false, plainWrite);
}
ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    return writeHook(fd, buf, n, offset, true, posWrite);
}
ssize_t pwrite64(int fd, const void *buf, size_t n, off_t offset)
{
    return writeHook(fd, buf, n, offset, true, posWrite);
}
int ftruncate(int fd, off_t size)
{
    // Both ftruncate and ftruncate64 forward to the library's ftruncate64.
    static const auto f = real<int (*)(int, off_t)>("ftruncate64");
    return truncateHook(fd, size, f);
}
int ftruncate64(int fd, off_t size)
{
    static const auto f = real<int (*)(int, off_t)>("ftruncate64");
    return truncateHook(fd, size, f);
}
int fsync(int fd)
{
    static const auto f = real<int (*)(int)>("fsync");
    return syncHook(fd, f);
}
int fdatasync(int fd)
{
    static const auto f = real<int (*)(int)>("fdatasync");
    return syncHook(fd, f);
}
int syncfs(int fd)
{
    static const auto f = real<int (*)(int)>("syncfs");
    const Hook hook;
    const int rc = f(fd);
    // A sync of the whole file system is recorded with no path and is not filtered by folder; the
    // replay marks every inode synced.
    if (rc == 0 && hook.on) {
        std::lock_guard lock(g_mutex);
        if (g_calls)
            g_calls->push_back({testsupport::FileCall::SyncAll, {}, {}, 0, {}});
    }
    if (auto *o = observerFor(hook.outer); rc == 0 && o)
        o->synced(fd, true);
    return rc;
}
int rename(const char *from, const char *to)
{
    return renameHook(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int renameat(int olddirfd, const char *from, int newdirfd, const char *to)
{
    return renameHook(olddirfd, from, newdirfd, to, 0);
}
int renameat2(int olddirfd, const char *from, int newdirfd, const char *to, unsigned flags)
{
    return renameHook(olddirfd, from, newdirfd, to, flags);
}
int link(const char *from, const char *to)
{
    // link and unlink tell the observer themselves; linkat, unlinkat and rmdir go straight to the
    // hooks.
    auto *o = observerFor(!t_inHook);
    if (o)
        o->renaming(AT_FDCWD, from, to);
    const int rc = linkHook(AT_FDCWD, from, AT_FDCWD, to, 0);
    if (rc == 0 && o)
        o->entryChanged(AT_FDCWD, to);
    return rc;
}
int linkat(int olddirfd, const char *from, int newdirfd, const char *to, int flags)
{
    return linkHook(olddirfd, from, newdirfd, to, flags);
}
int unlink(const char *path)
{
    auto *o = observerFor(!t_inHook);
    if (o)
        o->unlinking(path);
    const int rc = unlinkHook(AT_FDCWD, path, 0);
    if (rc == 0 && o)
        o->entryChanged(AT_FDCWD, path);
    return rc;
}
int unlinkat(int dirfd, const char *path, int flags)
{
    return unlinkHook(dirfd, path, flags);
}
int rmdir(const char *path)
{
    return unlinkHook(AT_FDCWD, path, AT_REMOVEDIR);
}
int mkdir(const char *path, mode_t mode)
{
    return mkdirHook(AT_FDCWD, path, mode);
}
int mkdirat(int dirfd, const char *path, mode_t mode)
{
    return mkdirHook(dirfd, path, mode);
}
}

namespace testsupport {
void setFileCallObserver(FileCallObserver *observer)
{
    // Null stops all notifications. The release store pairs with the acquire in observerFor, so a
    // hook on another thread sees the observer fully built.
    g_observer.store(observer, std::memory_order_release);
}

namespace {
std::string folderKey(const QString &folder)
{
    char resolved[PATH_MAX];
    const QByteArray f = QFile::encodeName(folder);
    // Empty when the folder cannot be resolved; below() then matches nothing, so nothing is
    // recorded or failed.
    return ::realpath(f.constData(), resolved) ? std::string(resolved) + "/" : std::string();
}

// One file's content as the disk has it after its last sync, and the changes made since; or a folder's names,
// as they are and as the disk has them after the folder's last sync.
struct Inode
{
    // Inode 0 is always the recorder's folder. A file's inode uses synced and pending, and a
    // folder's uses the name maps.
    bool folder = false;
    std::map<QByteArray, int> names, syncedNames; // a folder's: name → inode
    QByteArray synced;
    struct Change
    {
        bool truncate;
        qint64 offset;
        QByteArray bytes;
    };
    std::vector<Change> pending;

    // A truncation sets the size, filling any growth with zeros. A write past the end fills the
    // gap with zeros: 10 synced bytes plus 4 written at 20 give 24 bytes.
    static void apply(QByteArray &data, const Change &c)
    {
        if (c.truncate) {
            data.resize(c.offset, '\0');
            return;
        }
        if (data.size() < c.offset + c.bytes.size())
            data.resize(c.offset + c.bytes.size(), '\0');
        std::memcpy(data.data() + c.offset, c.bytes.constData(), size_t(c.bytes.size()));
    }
    // Applies the first `count` pending changes, in order, on top of the synced bytes; a count
    // beyond the list takes all of them.
    QByteArray withChanges(size_t count) const
    {
        QByteArray data = synced;
        for (size_t i = 0; i < count && i < pending.size(); ++i)
            apply(data, pending[i]);
        return data;
    }
    QByteArray current() const { return withChanges(pending.size()); }
    // The same call makes a file's bytes and a folder's names durable.
    void sync()
    {
        synced = current();
        pending.clear();
        syncedNames = names;
    }
};

using Names = std::map<QByteArray, int>; // relative path → a file's inode

// The files below the folder `ino`, by the folders' names as they are (`synced` false) or as their last syncs
// left them: a file is reached only through folders whose names reach it, so a folder whose name is lost takes
// everything in it along.
void filesBelow(const std::vector<Inode> &inodes, int ino, bool synced, const QByteArray &prefix, Names &out,
                std::set<int> &path)
{
    if (!path.insert(ino).second)
        return; // a folder moved into its own old subtree: reached once
    // A folder whose entry was removed drops out of this walk, and its files drop with it.
    for (const auto &[name, child] : synced ? inodes[size_t(ino)].syncedNames : inodes[size_t(ino)].names) {
        const QByteArray p = prefix.isEmpty() ? name : prefix + '/' + name;
        if (inodes[size_t(child)].folder)
            filesBelow(inodes, child, synced, p, out, path);
        else
            out[p] = child;
    }
    path.erase(ino);
}

// Left out of a state: a library's shared index, which the engine rebuilds, and a file without a name.
bool leftOut(const QByteArray &path)
{
    // "-shm" ends a library's shared index; " (deleted)" is how /proc names the file of a
    // descriptor whose name has gone.
    return path.endsWith("-shm") || path.endsWith(" (deleted)");
}
} // namespace

void CutState::writeTo(const QString &folder) const
{
    for (const auto &[path, bytes] : files) {
        const QString p = folder + QLatin1Char('/') + QFile::decodeName(path);
        // Parent folders are made first. A failed ASSERT returns from this function, so the files
        // after it are not written.
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << p.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
}

QString CutState::describe() const
{
    QStringList names;
    for (const auto &[path, bytes] : files)
        names << QStringLiteral("%1 (%2 bytes)").arg(QFile::decodeName(path)).arg(bytes.size());
    // For example: "cut after call 3, in order / half, marks [a]: x (10 bytes)".
    return QStringLiteral("cut after call %1, %2, marks [%3]: %4")
        .arg(calls)
        .arg(model, marks.join(QLatin1Char(',')), names.join(QStringLiteral(", ")));
}

PowerCutRecorder::PowerCutRecorder(const QString &folder)
{
    // Canonical, so that the folder matches the realpath-resolved paths the hooks record.
    const QString root = QFileInfo(folder).canonicalFilePath();
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray rel = QFile::encodeName(QDir(root).relativeFilePath(path));
        if (it.fileInfo().isDir()) {
            m_startFolders.insert(rel);
            continue;
        }
        QFile f(path);
        // A file that cannot be read is left out of the snapshot; if a later call touches it,
        // fileAt adds it empty.
        if (f.open(QIODevice::ReadOnly))
            m_start[rel] = f.readAll();
    }
    // Recording starts only after the snapshot, and under the mutex, so the hooks see g_under and
    // g_calls set together.
    std::lock_guard lock(g_mutex);
    g_under = folderKey(root);
    g_calls = &m_calls;
    g_active.store(true);
}

PowerCutRecorder::~PowerCutRecorder()
{
    stop();
}

void PowerCutRecorder::stop()
{
    std::lock_guard lock(g_mutex);
    // A second stop does nothing; the calls already recorded stay readable through calls().
    if (m_stopped)
        return;
    m_stopped = true;
    g_active.store(false);
    g_calls = nullptr;
    g_under.clear();
}

void PowerCutRecorder::mark(const QString &label)
{
    std::lock_guard lock(g_mutex);
    // A mark is replayed as a label that every later cut carries.
    m_calls.push_back({FileCall::Mark, label.toUtf8(), {}, 0, {}});
}

std::vector<FileCall> PowerCutRecorder::calls() const
{
    std::lock_guard lock(g_mutex);
    // A copy, taken under the mutex while other threads may still be appending.
    return m_calls;
}

std::vector<CutState> PowerCutRecorder::cutStates() const
{
    const std::vector<FileCall> calls = this->calls();
    std::vector<Inode> inodes(1);
    inodes[0].folder = true; // the recorder's folder, there for good
    const auto split = [](const QByteArray &path) {
        const qsizetype slash = path.lastIndexOf('/');
        return std::pair{slash < 0 ? QByteArray() : path.left(slash), path.mid(slash + 1)};
    };
    const auto add = [&](bool folder) {
        inodes.push_back(Inode{});
        inodes.back().folder = folder;
        return int(inodes.size() - 1);
    };
    // The inode at `path` by the names as they are, or -1.
    const auto find = [&](const QByteArray &path) {
        // Empty parts are skipped, so "" and "a//b" resolve like the root and "a/b".
        int ino = 0;
        for (const QByteArray &part : path.split('/')) {
            if (part.isEmpty())
                continue;
            const auto it = inodes[size_t(ino)].names.find(part);
            if (it == inodes[size_t(ino)].names.end())
                return -1;
            ino = it->second;
        }
        return ino;
    };
    // The folder at `path`; one missing (made by a call not recorded) counts as there for good.
    const auto folderAt = [&](const QByteArray &path) {
        int ino = 0;
        for (const QByteArray &part : path.split('/')) {
            if (part.isEmpty())
                continue;
            auto &names = inodes[size_t(ino)].names;
            auto it = names.find(part);
            // A file in the way is also replaced by a folder. The new folder is named in both
            // maps, so that every cut keeps it.
            if (it == names.end() || !inodes[size_t(it->second)].folder) {
                const int made = add(true);
                inodes[size_t(ino)].names[part] = made;
                inodes[size_t(ino)].syncedNames[part] = made;
                ino = made;
            } else {
                ino = it->second;
            }
        }
        return ino;
    };
    const auto name = [&](const QByteArray &path, int ino) {
        const auto [parent, leaf] = split(path);
        // Binds the name, replacing whatever it named before.
        inodes[size_t(folderAt(parent))].names[leaf] = ino;
    };
    const auto unname = [&](const QByteArray &path) {
        const auto [parent, leaf] = split(path);
        const int folder = find(parent);
        int ino = -1;
        if (folder >= 0) {
            // Only the current names change; the synced names keep the entry until its folder is
            // synced.
            auto &names = inodes[size_t(folder)].names;
            if (const auto it = names.find(leaf); it != names.end()) {
                ino = it->second;
                names.erase(it);
            }
        }
        return ino;
    };
    const auto fileAt = [&](const QByteArray &path) {
        const int ino = find(path);
        if (ino >= 0)
            return ino;
        // A file that was there before the recording without being read (made meanwhile by another program).
        const int made = add(false);
        name(path, made);
        return made;
    };
    for (const QByteArray &folder : m_startFolders) // a folder before the folders in it
        inodes[size_t(folderAt(folder))].folder = true;
    for (const auto &[path, bytes] : m_start) {
        const int ino = add(false);
        // Files present at the start count as already on disk: their bytes are synced and their
        // names are in both maps.
        inodes[size_t(ino)].synced = bytes;
        name(path, ino);
        const auto [parent, leaf] = split(path);
        inodes[size_t(folderAt(parent))].syncedNames[leaf] = ino;
    }
    const auto namesNow = [&](bool synced) {
        Names out;
        std::set<int> path;
        filesBelow(inodes, 0, synced, {}, out, path);
        return out;
    };
    // The names a cut keeps under each model: in order (the current ones), as of the last sync of anything,
    // and per folder as of its last sync.
    Names atLastSync = namesNow(false);
    QStringList marks;
    std::vector<CutState> states;
    QSet<QByteArray> seen;

    // Up to nine states per point: three name models times three data models. Per file, "none"
    // keeps only the synced bytes, "half" the first n/2 pending changes (2 of 5), and "all but the
    // last" n - 1 (0 when none are pending).
    const auto cut = [&](int done) {
        const Names current = namesNow(false), perFolder = namesNow(true);
        const std::pair<const char *, const Names *> nameModels[] = {
            {"in order", &current}, {"file sync", &atLastSync}, {"folder sync", &perFolder}};
        for (const auto &[nameModel, names] : nameModels) {
            for (const char *dataModel : {"none", "half", "all but the last"}) {
                CutState s;
                s.calls = done;
                s.model = QStringLiteral("%1 / %2").arg(QLatin1String(nameModel), QLatin1String(dataModel));
                s.marks = marks;
                QByteArray key = marks.join(QLatin1Char(',')).toUtf8();
                for (const auto &[path, ino] : *names) {
                    if (leftOut(path))
                        continue;
                    const Inode &node = inodes[size_t(ino)];
                    const size_t n = node.pending.size();
                    const size_t keep = std::strcmp(dataModel, "none") == 0   ? 0
                                        : std::strcmp(dataModel, "half") == 0 ? n / 2
                                                                              : (n > 0 ? n - 1 : 0);
                    s.files[path] = node.withChanges(keep);
                    // The key joins the marks with each path, the hash and the size of its bytes;
                    // a state whose key was already seen is dropped.
                    key += '\0' + path + '\0' + QByteArray::number(qHash(s.files[path])) + ':' +
                           QByteArray::number(s.files[path].size());
                }
                if (!seen.contains(key)) {
                    seen.insert(key);
                    states.push_back(std::move(s));
                }
            }
        }
    };

    // The state before any call.
    cut(0);
    for (size_t i = 0; i < calls.size(); ++i) {
        const FileCall &c = calls[i];
        switch (c.kind) {
        case FileCall::Create:
            // A new inode even when the name existed, so a re-created file starts empty and the
            // old inode loses that name.
            name(c.path, add(false));
            break;
        case FileCall::MakeFolder:
            // An empty path is the recorder's folder itself, which always exists.
            if (!c.path.isEmpty())
                name(c.path, add(true));
            break;
        case FileCall::Write:
            inodes[size_t(fileAt(c.path))].pending.push_back({false, c.offset, c.bytes});
            break;
        case FileCall::Truncate:
            inodes[size_t(fileAt(c.path))].pending.push_back({true, c.offset, {}});
            break;
        case FileCall::Sync:
            inodes[size_t(fileAt(c.path))].sync();
            atLastSync = namesNow(false);
            break;
        case FileCall::SyncFolder:
            inodes[size_t(folderAt(c.path))].sync();
            atLastSync = namesNow(false);
            break;
        case FileCall::SyncAll:
            for (Inode &node : inodes)
                node.sync();
            atLastSync = namesNow(false);
            break;
        case FileCall::Rename:
            if (const int ino = unname(c.path); ino >= 0)
                name(c.to, ino);
            break;
        case FileCall::Link:
            // The second name shares the inode, so later writes show under both names.
            name(c.to, fileAt(c.path));
            break;
        case FileCall::Unlink:
        case FileCall::RemoveFolder:
            unname(c.path);
            break;
        case FileCall::Mark:
            marks << QString::fromUtf8(c.path);
            break;
        }
        // Each cut counts the calls replayed so far, marks included.
        cut(int(i + 1));
    }
    return states;
}

SyncFailure::SyncFailure(const QString &folder, int nth, int error)
{
    // One set of globals serves every SyncFailure, so the last one made is the one in force.
    std::lock_guard lock(g_mutex);
    g_failUnder = folderKey(folder);
    g_failNth = nth;
    g_failError = error;
    g_syncSeen = 0;
    // Counts start anew with each SyncFailure.
    g_syncFailed = 0;
}

SyncFailure::~SyncFailure()
{
    std::lock_guard lock(g_mutex);
    // Disarms the failure; the counters keep their values.
    g_failUnder.clear();
}

int SyncFailure::seen() const
{
    std::lock_guard lock(g_mutex);
    return g_syncSeen;
}

int SyncFailure::failed() const
{
    std::lock_guard lock(g_mutex);
    return g_syncFailed;
}
} // namespace testsupport

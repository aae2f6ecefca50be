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
std::atomic<bool> g_active{false};
std::mutex g_mutex;
std::string g_under; // the recorder's folder, with a trailing slash
std::vector<testsupport::FileCall> *g_calls = nullptr;
std::string g_failUnder; // the sync failure's folder, with a trailing slash
int g_failNth = 0, g_failError = 0, g_syncSeen = 0, g_syncFailed = 0;
thread_local bool t_inHook = false;
std::atomic<testsupport::FileCallObserver *> g_observer{nullptr};

// The observer to tell of a call, when one is set and the call is not the recording's own.
testsupport::FileCallObserver *observerFor(bool outer)
{
    return outer ? g_observer.load(std::memory_order_acquire) : nullptr;
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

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
    const size_t slash = p.rfind('/');
    char resolved[PATH_MAX];
    const std::string folder = slash == 0 ? "/" : p.substr(0, slash);
    if (::realpath(folder.c_str(), resolved))
        return std::string(resolved) + (std::strcmp(resolved, "/") == 0 ? "" : "/") + p.substr(slash + 1);
    return p;
}

bool below(const std::string &path, const std::string &folder)
{
    return !folder.empty() && (path.compare(0, folder.size(), folder) == 0 || path + "/" == folder);
}

// Guards one hooked call: the recording itself makes no recorded calls.
struct Hook
{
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
    if (!hook.on || !(flags & (O_CREAT | O_TRUNC)))
        return call(dirfd, path, flags, mode);
    struct stat st;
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
    if (hook.on || armed)
        p = fdPath(fd);
    if (armed) {
        std::lock_guard lock(g_mutex);
        if (below(p, g_failUnder) && ++g_syncSeen >= g_failNth) {
            ++g_syncFailed;
            errno = g_failError;
            return -1;
        }
    }
    const int rc = call(fd);
    if (rc == 0 && hook.on) {
        struct stat st;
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return call(fd, buf, n, offset);
    off_t at = offset;
    if (!positioned)
        at = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    const ssize_t rc = call(fd, buf, n, offset);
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
    if (rc == 0 && hook.on)
        record(testsupport::FileCall::Truncate, fdPath(fd), {}, size);
    return rc;
}

int renameHook(int olddirfd, const char *from, int newdirfd, const char *to, unsigned flags)
{
    static const auto f = real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2");
    const Hook hook;
    auto *o = observerFor(hook.outer);
    if (o)
        o->renaming(olddirfd, from, to);
    int rc;
    if (!hook.on) {
        rc = f(olddirfd, from, newdirfd, to, flags);
    } else {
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
    const std::string p = absolutePath(dirfd, path);
    const int rc = f(dirfd, path, flags);
    if (rc == 0 && !(flags & AT_REMOVEDIR))
        record(testsupport::FileCall::Unlink, p);
    return rc;
}

mode_t modeOf(int flags, va_list ap)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(ap, int)) : 0;
}
} // namespace

// The C library's file calls, recorded on their way to the system.
extern "C" {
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
}

namespace testsupport {
void setFileCallObserver(FileCallObserver *observer)
{
    g_observer.store(observer, std::memory_order_release);
}

namespace {
std::string folderKey(const QString &folder)
{
    char resolved[PATH_MAX];
    const QByteArray f = QFile::encodeName(folder);
    return ::realpath(f.constData(), resolved) ? std::string(resolved) + "/" : std::string();
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

// One file's content as the disk has it after its last sync, and the changes made since.
struct Inode
{
    QByteArray synced;
    struct Change
    {
        bool truncate;
        qint64 offset;
        QByteArray bytes;
    };
    std::vector<Change> pending;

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
    QByteArray withChanges(size_t count) const
    {
        QByteArray data = synced;
        for (size_t i = 0; i < count && i < pending.size(); ++i)
            apply(data, pending[i]);
        return data;
    }
    QByteArray current() const { return withChanges(pending.size()); }
    void sync()
    {
        synced = current();
        pending.clear();
    }
};

using Names = std::map<QByteArray, int>; // relative path → inode

// Left out of a state: a library's shared index, which the engine rebuilds, and a file without a name.
bool leftOut(const QByteArray &path)
{
    return path.endsWith("-shm") || path.endsWith(" (deleted)");
}
} // namespace

void CutState::writeTo(const QString &folder) const
{
    for (const auto &[path, bytes] : files) {
        const QString p = folder + QLatin1Char('/') + QFile::decodeName(path);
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
    return QStringLiteral("cut after call %1, %2, marks [%3]: %4")
        .arg(calls)
        .arg(model, marks.join(QLatin1Char(',')), names.join(QStringLiteral(", ")));
}

PowerCutRecorder::PowerCutRecorder(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            m_start[QFile::encodeName(QDir(root).relativeFilePath(path))] = f.readAll();
    }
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
    m_calls.push_back({FileCall::Mark, label.toUtf8(), {}, 0, {}});
}

std::vector<FileCall> PowerCutRecorder::calls() const
{
    std::lock_guard lock(g_mutex);
    return m_calls;
}

std::vector<CutState> PowerCutRecorder::cutStates() const
{
    const std::vector<FileCall> calls = this->calls();
    std::vector<Inode> inodes;
    Names current;
    for (const auto &[path, bytes] : m_start) {
        current[path] = int(inodes.size());
        inodes.push_back(Inode{bytes, {}});
    }
    // The names a cut keeps under each model: in order (the current ones), as of the last sync of anything,
    // and per folder as of its last sync.
    Names atLastSync = current, perFolder = current;
    QStringList marks;
    std::vector<CutState> states;
    QSet<QByteArray> seen;

    const auto inodeOf = [&](const QByteArray &path) {
        const auto it = current.find(path);
        if (it != current.end())
            return it->second;
        // A file that was there before the recording without being read (made meanwhile by another program).
        current[path] = int(inodes.size());
        inodes.push_back(Inode{});
        return current[path];
    };
    const auto syncFolderNames = [&](const QByteArray &folder) {
        for (auto it = perFolder.begin(); it != perFolder.end();)
            it = parentOf(it->first) == folder ? perFolder.erase(it) : std::next(it);
        for (const auto &[path, ino] : current)
            if (parentOf(path) == folder)
                perFolder[path] = ino;
    };
    const auto cut = [&](int done) {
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

    cut(0);
    for (size_t i = 0; i < calls.size(); ++i) {
        const FileCall &c = calls[i];
        switch (c.kind) {
        case FileCall::Create:
            current[c.path] = int(inodes.size());
            inodes.push_back(Inode{});
            break;
        case FileCall::Write:
            inodes[size_t(inodeOf(c.path))].pending.push_back({false, c.offset, c.bytes});
            break;
        case FileCall::Truncate:
            inodes[size_t(inodeOf(c.path))].pending.push_back({true, c.offset, {}});
            break;
        case FileCall::Sync:
            inodes[size_t(inodeOf(c.path))].sync();
            atLastSync = current;
            break;
        case FileCall::SyncFolder:
            atLastSync = current;
            syncFolderNames(c.path);
            break;
        case FileCall::SyncAll: {
            for (Inode &node : inodes)
                node.sync();
            atLastSync = current;
            perFolder = current;
            break;
        }
        case FileCall::Rename: {
            const auto it = current.find(c.path);
            if (it != current.end()) {
                const int ino = it->second;
                current.erase(it);
                current[c.to] = ino;
            }
            break;
        }
        case FileCall::Link:
            current[c.to] = inodeOf(c.path);
            break;
        case FileCall::Unlink:
            current.erase(c.path);
            break;
        case FileCall::Mark:
            marks << QString::fromUtf8(c.path);
            break;
        }
        cut(int(i + 1));
    }
    return states;
}

SyncFailure::SyncFailure(const QString &folder, int nth, int error)
{
    std::lock_guard lock(g_mutex);
    g_failUnder = folderKey(folder);
    g_failNth = nth;
    g_failError = error;
    g_syncSeen = 0;
    g_syncFailed = 0;
}

SyncFailure::~SyncFailure()
{
    std::lock_guard lock(g_mutex);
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

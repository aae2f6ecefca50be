#include "platform/db/OpenElsewhere.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace dao {
namespace {

struct OpenFile
{
    dev_t dev;
    ino_t ino;
    pid_t pid;
    bool operator<(const OpenFile &o) const
    {
        if (dev != o.dev)
            return dev < o.dev;
        return ino != o.ino ? ino < o.ino : pid < o.pid;
    }
};

struct OpenFilesLook
{
    int error = 0; // why /proc could not be read; the list is then no answer
    std::vector<OpenFile> files;
};

std::atomic<int> g_openElsewhereLooks{0};

// The scope's look on this thread: made at the first question inside the outermost scope, and again once it is
// older than kOpenElsewhereKeptMs, so that a command running for minutes sees a program that opened a library
// since, and still looks once for a whole folder of files.
constexpr qint64 kOpenElsewhereKeptMs = 1000;
thread_local int t_openElsewhereDepth = 0;
thread_local std::optional<OpenFilesLook> t_openElsewhereKept;
thread_local QElapsedTimer t_openElsewhereAge;

bool allDigits(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// Every regular file every other process of this user has open, by device and inode. Each descriptor is asked
// through its /proc link without asking the file's own file system to refresh what it knows
// (AT_STATX_DONT_SYNC): a hung network or FUSE mount one of them reaches does not hang the look.
OpenFilesLook lookAtOpenFiles()
{
    ++g_openElsewhereLooks;
    OpenFilesLook look;
    DIR *proc = ::opendir("/proc");
    if (!proc) {
        look.error = errno;
        return look;
    }
    const pid_t self = ::getpid();
    bool any = false;
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(proc);
        if (!d) {
            if (errno != 0)
                look.error = errno;
            break;
        }
        if (!allDigits(d->d_name))
            continue;
        const pid_t pid = pid_t(std::strtol(d->d_name, nullptr, 10));
        if (pid == self) {
            any = true;
            continue;
        }
        const std::string fdFolder = std::string("/proc/") + d->d_name + "/fd";
        // Another user's process (EACCES) holds nothing this user's commands may be refused for; one that ended
        // meanwhile (ENOENT) holds nothing.
        const int fdDir = ::open(fdFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0)
            continue;
        DIR *fds = ::fdopendir(fdDir);
        if (!fds) {
            ::close(fdDir);
            continue;
        }
        for (;;) {
            const dirent *f = ::readdir(fds);
            if (!f)
                break;
            if (!allDigits(f->d_name))
                continue;
            struct statx sx = {};
            if (::statx(fdDir, f->d_name, AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) != 0 ||
                !S_ISREG(sx.stx_mode))
                continue;
            look.files.push_back({makedev(sx.stx_dev_major, sx.stx_dev_minor), ino_t(sx.stx_ino), pid});
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    // A /proc that lists not even this process is no /proc (an empty folder mounted there).
    if (look.error == 0 && !any)
        look.error = ENOENT;
    std::sort(look.files.begin(), look.files.end());
    return look;
}

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(comm.readAll()).trimmed();
}

} // namespace

std::optional<QList<OpenElsewhere::Holder>> OpenElsewhere::holders(dev_t dev, ino_t ino, int *error)
{
    OpenFilesLook fresh;
    const OpenFilesLook *look = nullptr;
    if (t_openElsewhereDepth > 0) {
        if (!t_openElsewhereKept || t_openElsewhereAge.hasExpired(kOpenElsewhereKeptMs)) {
            t_openElsewhereKept = lookAtOpenFiles();
            t_openElsewhereAge.start();
        }
        look = &*t_openElsewhereKept;
    } else {
        fresh = lookAtOpenFiles();
        look = &fresh;
    }
    if (look->error != 0) {
        if (error)
            *error = look->error;
        return std::nullopt;
    }
    QList<Holder> out;
    auto it = std::lower_bound(look->files.begin(), look->files.end(), OpenFile{dev, ino, 0});
    for (; it != look->files.end() && it->dev == dev && it->ino == ino; ++it)
        if (out.isEmpty() || out.last().pid != it->pid)
            out << Holder{it->pid, programOf(it->pid)};
    return out;
}

QString OpenElsewhere::words(const QList<Holder> &holders)
{
    QStringList parts;
    for (const Holder &h : holders)
        parts << (h.program.isEmpty() ? QStringLiteral("进程 %1").arg(h.pid)
                                      : QStringLiteral("进程 %1 (%2)").arg(h.pid).arg(h.program));
    return parts.join(QStringLiteral("、"));
}

int OpenElsewhere::looks()
{
    return g_openElsewhereLooks;
}

OpenElsewhere::Scope::Scope()
{
    ++t_openElsewhereDepth;
}

OpenElsewhere::Scope::~Scope()
{
    if (--t_openElsewhereDepth == 0)
        t_openElsewhereKept.reset();
}

} // namespace dao

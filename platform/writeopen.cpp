#include "platform/writeopen.h"

#include "platform/db/HeldFiles.h"
#include "platform/db/OpenElsewhere.h"
#include "platform/diskname.h"
#include "platform/iofault.h"
#include "platform/openedfolder.h"

#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
// As the system counts links on one road before it gives up.
constexpr int kWriteOpenLinkDepth = 40;

// A path's bytes as a name for the door: each component as a directory listing shows it, which pathOnDisk
// turns back into the same bytes.
QString writeOpenNameOf(const QByteArray &native)
{
    QStringList parts;
    for (const QByteArray &part : native.split('/'))
        parts << nameFromDisk(part);
    return parts.join(QLatin1Char('/'));
}

// The name the links under `native` lead to at their end: what an open following them would open or create.
int writeOpenFollow(const QByteArray &native, QByteArray &target)
{
    target = native;
    for (int depth = 0; depth <= kWriteOpenLinkDepth; ++depth) {
        struct stat st = {};
        if (::lstat(target.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        QByteArray link(qsizetype(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.constData(), link.data(), size_t(link.size()));
        if (n < 0)
            return errno;
        if (n >= link.size())
            return ENAMETOOLONG; // grew since the look: judged on no half of it
        link.truncate(n);
        if (!link.startsWith('/')) {
            const qsizetype slash = target.lastIndexOf('/');
            link.prepend(slash < 0 ? QByteArray() : target.left(slash + 1));
        }
        target = link;
    }
    return ELOOP;
}

struct WriteOpenJudged
{
    QString refusal;   // why not, for the user
    int error = 0;     // the errno of a refusal, or of a failed look
    QByteArray target; // the name to open: the end of the links under the path
};

WriteOpenJudged writeOpenJudge(const QString &path)
{
    WriteOpenJudged out;
    const QByteArray native = pathOnDisk(path);
    if (native.isEmpty()) {
        out.refusal = QStringLiteral("没有文件名");
        out.error = ENOENT;
        return out;
    }
    if (const QString held = dao::HeldFiles::writeRefusal(path); !held.isEmpty()) {
        out.refusal = held;
        out.error = EBUSY;
        return out;
    }
    if (const int e = writeOpenFollow(native, out.target)) {
        out.refusal = IoFault::reason(e);
        out.error = e;
        return out;
    }
    if (out.target != native) {
        const QString targetName = writeOpenNameOf(out.target);
        if (const QString held = dao::HeldFiles::writeRefusal(targetName); !held.isEmpty()) {
            out.refusal = QStringLiteral("<%1> 是指向 <%2> 的符号链接；").arg(path, targetName) + held;
            out.error = EBUSY;
            return out;
        }
    }
    // Another name (a hard link) of a library's journal or waiters' file says nothing by its name.
    struct stat st = {};
    if (::stat(out.target.constData(), &st) == 0)
        if (const QString held = dao::HeldFiles::openedFileRefusal(path, st.st_dev, st.st_ino); !held.isEmpty()) {
            out.refusal = held;
            out.error = EBUSY;
        }
    return out;
}
} // namespace

QString linkedWriteRefusal(const QString &path)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    const WriteOpenJudged judged = writeOpenJudge(path);
    return judged.error == EBUSY ? judged.refusal : QString();
}

int openForWrite(const QString &path, int flags, int mode, QString *why)
{
    // Every question this writer asks of the name shares one look at the other processes' open files.
    const dao::OpenElsewhere::Scope oneLook;
    const auto refuse = [why](const QString &text, int error) {
        if (why)
            *why = text;
        errno = error;
        return -1;
    };
    const WriteOpenJudged judged = writeOpenJudge(path);
    if (judged.error != 0)
        return refuse(judged.refusal, judged.error);
    const OpenedFolder folder(writeOpenNameOf(judged.target));
    if (folder.error())
        return refuse(IoFault::reason(folder.error()), folder.error());
    const QByteArray &leaf = folder.leaf();
    // The name judged is asked about again in the folder opened once, and opened there following no further link
    // (ELOOP). Non-blocking, so that a pipe under the name cannot hang the open; the truncation waits for the
    // judgement of the file itself.
    if (const QString held = folder.refusalOf(leaf, path); !held.isEmpty())
        return refuse(held, EBUSY);
    const int common = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int plain = flags & ~(O_TRUNC | O_CREAT | O_EXCL);
    // A file this call creates is known as its own (O_EXCL), so that a refusal takes back that file and no other.
    int fd = -1;
    bool created = false;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        if (!(flags & O_EXCL)) {
            fd = ::openat(folder.fd(), leaf.constData(), plain | common);
            if (fd >= 0 || errno != ENOENT || !(flags & O_CREAT))
                break;
        }
        fd = ::openat(folder.fd(), leaf.constData(), plain | O_CREAT | O_EXCL | common, mode);
        created = fd >= 0;
        if (fd >= 0 || errno != EEXIST || (flags & O_EXCL))
            break;
    }
    if (fd < 0) {
        const int e = errno;
        return refuse(IoFault::reason(e), e);
    }
    struct stat st = {};
    const auto drop = [&](const QString &text, int error) {
        ::close(fd);
        if (created)
            if (const int e = folder.removeMade(leaf, st))
                return refuse(text + QStringLiteral("；已建立的 <%1> 未能删除：").arg(path) + IoFault::reason(e),
                              error);
        return refuse(text, error);
    };
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        created = false; // nothing known of it to take back by
        return drop(IoFault::reason(e), e);
    }
    if (const QString held = folder.madeRefusalOf(leaf, fd, path); !held.isEmpty())
        return drop(held, EBUSY);
    if (!(flags & O_NONBLOCK)) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            const int e = errno;
            return drop(IoFault::reason(e), e);
        }
    }
    if ((flags & O_TRUNC) && S_ISREG(st.st_mode)) {
        int e = IoFault::check(IoFault::Truncate, path);
        if (e == 0 && ::ftruncate(fd, 0) != 0)
            e = errno;
        if (e != 0)
            return drop(IoFault::reason(e), e);
    }
    return fd;
}
} // namespace platform

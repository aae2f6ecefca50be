#include "hangingmount.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace testsupport {
namespace {
QString errnoText(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Runs the system's setuid mount helper with its arguments and the environment given beside ours; its exit status,
// or -1 with the reason when it could not be started.
int runFusermount(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv,
                  const posix_spawn_file_actions_t *actions, QString &why)
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> argv, envp;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "fusermount3", actions, nullptr, argv.data(), envp.data());
    if (spawned != 0) {
        why = QStringLiteral("fusermount3: ") + QString::fromLocal8Bit(std::strerror(spawned));
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The mount as an ordinary user makes it: the setuid helper mounts and hands the connection's descriptor back over
// a socket named in _FUSE_COMMFD.
int mountThroughHelper(const QByteArray &where, QString &why)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = errnoText("socketpair");
        return -1;
    }
    // The helper's end is given to it under a fixed number; nothing else of ours is inherited (all close on exec).
    constexpr int helperEnd = 3;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pair[1], helperEnd);
    const int status =
        runFusermount({"fusermount3", "-o", "fsname=zelvane-hang,subtype=zelvanehang", "--", where.toStdString()},
                      {"_FUSE_COMMFD=" + std::to_string(helperEnd)}, &actions, why);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    int fd = -1;
    if (status == 0) {
        char byte = 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) > 0) {
            const cmsghdr *header = CMSG_FIRSTHDR(&message);
            if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
                std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        }
        if (fd < 0)
            why = QStringLiteral("fusermount3 mounted but handed back no connection");
    } else if (status > 0) {
        why = QStringLiteral("fusermount3 refused the mount (exit %1)").arg(status);
    }
    ::close(pair[0]);
    return fd;
}
} // namespace

bool HangingMount::mount(const QString &target, bool overFile)
{
    release();
    const QByteArray where = QFile::encodeName(target);
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        const QByteArray options =
            QByteArrayLiteral("fd=") + QByteArray::number(fd) + (overFile ? ",rootmode=100000" : ",rootmode=40000") +
            ",user_id=" + QByteArray::number(::getuid()) + ",group_id=" + QByteArray::number(::getgid());
        if (::mount("zelvane-hang", where.constData(), "fuse.zelvanehang", MS_NOSUID | MS_NODEV, options.constData()) ==
            0) {
            m_fd = fd;
            m_target = target;
            m_throughHelper = false;
            return true;
        }
        m_why = errnoText("mount");
        ::close(fd);
    } else {
        m_why = errnoText("/dev/fuse");
    }
    // No right to mount here (an ordinary user): the system's helper may still do it.
    QString helperWhy;
    const int helperFd = mountThroughHelper(where, helperWhy);
    if (helperFd < 0) {
        m_why += QStringLiteral("; ") + helperWhy;
        return false;
    }
    m_fd = helperFd;
    m_target = target;
    m_throughHelper = true;
    return true;
}

void HangingMount::release()
{
    if (m_fd < 0)
        return;
    // Closing the connection aborts it: every call waiting on it fails (ENOTCONN) and returns.
    ::close(m_fd);
    m_fd = -1;
    const QByteArray where = QFile::encodeName(m_target);
    if (::umount2(where.constData(), MNT_DETACH) == 0 || !m_throughHelper)
        return;
    QString why;
    // Nothing to report to: a mount left behind is the system helper's to name in its own error output.
    runFusermount({"fusermount3", "-u", "-z", "--", where.toStdString()}, {}, nullptr, why);
}
} // namespace testsupport

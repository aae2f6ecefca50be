#include "platform/db/SharedMapping.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dao {
namespace {
QMutex g_mappingLock;
// By device: "" when a shared mapping works there, else why not.
QHash<quint64, QString> g_mappingByDevice;
std::atomic<unsigned> g_mappingSerial{0};

// The touch's guard: a fault on the probing thread jumps back to the probe; any other goes to the handler before.
thread_local sigjmp_buf *t_mappingJump = nullptr;
struct sigaction g_busBefore;
struct sigaction g_segvBefore;

void mappingFault(int sig, siginfo_t *info, void *context)
{
    if (t_mappingJump)
        siglongjmp(*t_mappingJump, sig);
    const struct sigaction &before = sig == SIGBUS ? g_busBefore : g_segvBefore;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    // Not ours: the fault happens again on return, with the system's own handling.
    ::sigaction(sig, &before, nullptr);
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Maps a fresh file of one page in the folder, as the engine maps its index, and reads and writes it. "" when
// that worked; why not otherwise; nothing when the folder allows no file to be made (no answer to go by).
std::optional<QString> probeFolder(int dir)
{
    const QByteArray name =
        ".zelvane-mapping-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(g_mappingSerial.fetch_add(1));
    const int fd = ::openat(dir, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    QString why;
    // Grown as the engine grows its index: one byte written at the page's end.
    if (::pwrite(fd, "", 1, page - 1) != 1) {
        why = QStringLiteral("写入失败: ") + reasonOf(errno);
    } else {
        void *map = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            why = QStringLiteral("映射失败: ") + reasonOf(errno);
        } else {
            struct sigaction guard
            {
            };
            guard.sa_sigaction = mappingFault;
            guard.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset(&guard.sa_mask);
            static QMutex handlerLock;
            QMutexLocker lock(&handlerLock);
            ::sigaction(SIGBUS, &guard, &g_busBefore);
            ::sigaction(SIGSEGV, &guard, &g_segvBefore);
            sigjmp_buf jump;
            int fault = sigsetjmp(jump, 1);
            if (fault == 0) {
                t_mappingJump = &jump;
                auto *bytes = static_cast<volatile char *>(map);
                const char was = bytes[page - 1];
                bytes[0] = static_cast<char>(was + 1);
            }
            t_mappingJump = nullptr;
            ::sigaction(SIGBUS, &g_busBefore, nullptr);
            ::sigaction(SIGSEGV, &g_segvBefore, nullptr);
            if (fault != 0)
                why = QStringLiteral("映射的内容不能读写（%1）")
                          .arg(fault == SIGBUS ? QStringLiteral("SIGBUS") : QStringLiteral("SIGSEGV"));
            ::munmap(map, static_cast<size_t>(page));
        }
    }
    ::close(fd);
    // Only the file made just above, by its own name in the folder opened once.
    ::unlinkat(dir, name.constData(), 0);
    return why;
}
} // namespace

QString SharedMapping::refusal(const QString &path)
{
    // The engine names its index after the library with links resolved: that is the folder it is made in.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(resolved.isEmpty() ? path : resolved).absolutePath();
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return QString();
    struct stat st;
    if (::fstat(dir, &st) != 0) {
        ::close(dir);
        return QString();
    }
    const quint64 device = static_cast<quint64>(st.st_dev);
    {
        QMutexLocker lock(&g_mappingLock);
        const auto known = g_mappingByDevice.constFind(device);
        if (known != g_mappingByDevice.constEnd()) {
            ::close(dir);
            return known->isEmpty() ? QString() : QStringLiteral("<%1> ").arg(path) + *known;
        }
    }
    const std::optional<QString> why = probeFolder(dir);
    ::close(dir);
    if (!why)
        return QString();
    const QString said =
        why->isEmpty()
            ? QString()
            : QStringLiteral("所在的文件系统不支持共享的内存映射（%1），数据库引擎在那里打开书库会使程序崩溃，"
                             "所以没有打开：请把书库复制到本机的磁盘上再打开")
                  .arg(*why);
    QMutexLocker lock(&g_mappingLock);
    g_mappingByDevice.insert(device, said);
    return said.isEmpty() ? QString() : QStringLiteral("<%1> ").arg(path) + said;
}

void SharedMapping::forget()
{
    QMutexLocker lock(&g_mappingLock);
    g_mappingByDevice.clear();
}
} // namespace dao

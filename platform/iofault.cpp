/*
 * Test fault injection and errno texts. One plan is shared under a mutex, with an atomic flag in
 * front of it. An unarmed check costs one relaxed load. An armed check counts each operation that
 * matches the plan's kind and path prefix, and answers the plan's error at the nth one (and after
 * it, when sticky). reason and reasonOf turn an errno into the Chinese text the user reads.
 */
#include "platform/iofault.h"

#include <QFile>
#include <QFileDevice>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {
// Read without the lock on the fast path, then read again under it, so that a disarm between the
// two loads is honoured.
std::atomic<bool> g_armed{false};
std::mutex g_mutex;
IoFault::Plan g_plan;
QByteArray g_under;
int g_seen = 0;
bool g_fired = false;
} // namespace

void IoFault::arm(const Plan &plan)
{
    std::lock_guard lock(g_mutex);
    g_plan = plan;
    // Encoded once, so that each check compares raw bytes with strncmp.
    g_under = QFile::encodeName(plan.under);
    g_seen = 0;
    g_fired = false;
    g_armed.store(true);
}

void IoFault::disarm()
{
    std::lock_guard lock(g_mutex);
    g_armed.store(false);
}

int IoFault::seen()
{
    std::lock_guard lock(g_mutex);
    return g_seen;
}

bool IoFault::fired()
{
    std::lock_guard lock(g_mutex);
    return g_fired;
}

int IoFault::check(Op op, const QString &path)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return 0;
    return check(op, QFile::encodeName(path).constData());
}

int IoFault::check(Op op, const char *path)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return 0;
    std::lock_guard lock(g_mutex);
    if (!g_armed.load() || op != g_plan.op)
        return 0;
    // A plain byte prefix: under "/tmp/a" also matches "/tmp/ab". A null path never matches a
    // non-empty prefix.
    if (!g_under.isEmpty() && (!path || std::strncmp(path, g_under.constData(), g_under.size()) != 0))
        return 0;
    ++g_seen;
    // Example: with nth 3 and sticky false, the counts 1 and 2 give 0, count 3 gives the error and
    // count 4 gives 0 again; with sticky true, every count from 3 on fails. nth 0 only counts.
    if (g_plan.nth <= 0 || g_seen < g_plan.nth || (g_seen > g_plan.nth && !g_plan.sticky))
        return 0;
    g_fired = true;
    return g_plan.error;
}

QString IoFault::reason(int error)
{
    // Every reason the user reads is in the user's language: the system's own texts are English.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EROFS:
        return QStringLiteral("磁盘只读");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有访问权限");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    case EFBIG:
        return QStringLiteral("文件太大");
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("是一个文件夹");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case ENOTEMPTY:
        return QStringLiteral("文件夹不是空的");
    case EXDEV:
        return QStringLiteral("不能在两个磁盘之间改名");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("文件正被使用");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件太多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case ELOOP:
        return QStringLiteral("链接层次太多");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("设备不存在");
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
        return QStringLiteral("网络磁盘不可用");
    case EINTR:
        return QStringLiteral("操作被中断");
    case EAGAIN:
        return QStringLiteral("暂时不能进行，请稍后再试");
    case EINVAL:
        return QStringLiteral("这里不能这样写入");
    default:
        return QStringLiteral("系统错误 %1").arg(error);
    }
}

QString IoFault::reasonOf(const QFileDevice &file)
{
    // errno is taken before any other call, since file.error() or a later call may overwrite it.
    const int error = errno;
    // Qt's ResourceError is reported as a full disk, whatever errno holds.
    if (file.error() == QFileDevice::ResourceError)
        return reason(ENOSPC);
    // With errno 0 there is nothing to name, so a general disk error is shown.
    return error != 0 ? reason(error) : QStringLiteral("磁盘读写错误");
}
} // namespace platform

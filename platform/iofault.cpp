#include "platform/iofault.h"

#include <QFile>

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {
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
    if (!g_under.isEmpty() && (!path || std::strncmp(path, g_under.constData(), g_under.size()) != 0))
        return 0;
    ++g_seen;
    if (g_plan.nth <= 0 || g_seen < g_plan.nth || (g_seen > g_plan.nth && !g_plan.sticky))
        return 0;
    g_fired = true;
    return g_plan.error;
}

QString IoFault::reason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EIO:
        return QStringLiteral("磁盘读写错误");
    case EROFS:
        return QStringLiteral("磁盘只读");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}
} // namespace platform

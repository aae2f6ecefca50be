/*
 * Resolves the program folder and a per-process temporary folder under it, sharing one
 * mutex-guarded state: the override set by setAppPath and the cached temporary folder. tmpDir
 * builds <appPath>/tmp/<pid>/ on demand, caches it and sweeps sibling folders whose numeric names
 * are pids no longer running; clearTmpDir empties it and removeTmpDir deletes it at exit.
 * setAppPath drops the cached temporary folder, so the next tmpDir call rebuilds it under the new
 * base.
 */
#include "platform/apppath.h"

#include "platform/filesync.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
// Guards g_override and g_tmpDir; appPath locks it itself, so tmpDir and removeTmpDir call appPath
// before locking, as a QMutex is not recursive.
QMutex g_pathLock;
QString g_override;
QString g_tmpDir;
std::atomic<int> g_tmpCounter{0};

QString withSlash(QString p)
{
    if (!p.endsWith('/'))
        p += '/';
    return p;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, the executable's folder is read from the /proc/self/exe link.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool processAlive(qint64 pid)
{
    // Signal 0 only probes: success, or EPERM for a process owned by another user, both mean the
    // pid is in use; a pid of 0 or less is never alive, so kill never targets a process group.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void removeStaleSiblings(const QString &tmpRoot, qint64 ownPid)
{
    QDir root(tmpRoot);
    const auto entries = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &fi : entries) {
        bool ok = false;
        // Only folders named by a whole number are taken as pids: "1234" is checked, "cache" is
        // left alone.
        const qint64 pid = fi.fileName().toLongLong(&ok);
        if (ok && pid != ownPid && !processAlive(pid))
            QDir(fi.absoluteFilePath()).removeRecursively();
    }
}
} // namespace

QString appPath()
{
    QMutexLocker lock(&g_pathLock);
    if (!g_override.isEmpty())
        return g_override;
    const QString exeDir = executableFolder();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
        return withSlash(exeDir);
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share/Zelvane/");
    // The settings written here are synced in it; its own name, made now, is synced in the folders holding it.
    // A folder that cannot be made shows in the first write into it, with its reason.
    makeFoldersSynced(fallback);
    return fallback;
}

void setAppPath(const QString &folder)
{
    QMutexLocker lock(&g_pathLock);
    g_override = folder.isEmpty() ? QString() : withSlash(folder);
    g_tmpDir.clear();
}

QString tmpDir()
{
    const QString base = appPath() + QStringLiteral("tmp/");
    const qint64 pid = QCoreApplication::applicationPid();
    const QString own = base + QString::number(pid) + '/';
    QMutexLocker lock(&g_pathLock);
    // The cached folder is reused only while it still exists; one deleted meanwhile is made again.
    if (g_tmpDir == own && QFileInfo(own).isDir())
        return own;
    if (const int e = makeFolders(own); e != 0) {
        errno = e; // the caller says why
        return QString();
    }
    ::chmod(QFile::encodeName(own).constData(), 0700);
    // The sweep runs only when the folder is made or remade, not on every call.
    removeStaleSiblings(base, pid);
    g_tmpDir = own;
    return own;
}

void clearTmpDir()
{
    const QString own = tmpDir();
    if (own.isEmpty())
        return;
    QDir dir(own);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir() && !fi.isSymLink())
            QDir(fi.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(fi.absoluteFilePath());
    }
}

bool removeTmpDir(QString *why)
{
    const QString base = appPath() + QStringLiteral("tmp/");
    const qint64 pid = QCoreApplication::applicationPid();
    const QString own = base + QString::number(pid);
    QMutexLocker lock(&g_pathLock);
    // Cleared first, so a later tmpDir makes the folder again rather than trusting a removed one.
    g_tmpDir.clear();
    if (!QFileInfo(base).isDir())
        return true;
    bool removed = true;
    if (QFileInfo(own).isDir() && !QDir(own).removeRecursively()) {
        removed = false;
        if (why)
            *why = QStringLiteral("临时文件夹 ") + own + QStringLiteral(" 不能删除");
    }
    removeStaleSiblings(base, pid);
    // Another process's folder (or anything else put there) keeps it: rmdir removes only an empty folder.
    QDir().rmdir(base);
    return removed;
}

int nextTmpNumber()
{
    int old = g_tmpCounter.load();
    int next;
    do {
        // Wraps after 30: old 0 gives 1, old 29 gives 30, old 30 gives 1; the compare-exchange
        // retries when another thread moved the counter meanwhile.
        next = old % 30 + 1;
    } while (!g_tmpCounter.compare_exchange_weak(old, next));
    return next;
}
} // namespace platform

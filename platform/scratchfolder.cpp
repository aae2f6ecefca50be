/*
 * Names the folder for scratch files: a test override when one is set, else a subfolder of the
 * user's cache location. The folder is made on each call before it is returned.
 */
#include "platform/scratchfolder.h"

#include "platform/filesync.h"

#include <QDir>
#include <QStandardPaths>

#include <mutex>

namespace platform {
namespace {
std::mutex &overrideMutex()
{
    static std::mutex m;
    return m;
}
QString &overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString scratchFolder()
{
    QString folder;
    {
        // Only the copy is taken under the lock; making the folder happens outside it.
        const std::lock_guard<std::mutex> lock(overrideMutex());
        folder = overrideFolder();
    }
    if (folder.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty())
            return QString();
        folder = cache + QStringLiteral("/zelvane");
    }
    // The folder is answered only when makeFolders returns 0, so callers get either a usable path
    // or "".
    return makeFolders(folder) == 0 ? folder : QString();
}

void setScratchFolder(const QString &folder)
{
    const std::lock_guard<std::mutex> lock(overrideMutex());
    overrideFolder() = folder;
}
} // namespace platform

#include "platform/foldersync.h"

#include "platform/iofault.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {
// Runs `sync` on a descriptor of the folder; the errno, 0 when done, ENOENT when the folder is gone.
template <typename Sync> int syncThrough(const QString &folder, Sync sync)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = IoFault::check(IoFault::Sync, path.constData());
    if (error == 0 && sync(fd) != 0)
        error = errno;
    ::close(fd); // a read-only descriptor: close reports nothing about the flushed data
    return error;
}
} // namespace

void FolderSync::add(const QString &folder)
{
    if (!folder.isEmpty())
        m_folders.insert(folder);
}

void FolderSync::addParentOf(const QString &path)
{
    add(QFileInfo(path).absolutePath());
}

int FolderSync::flush()
{
    int first = 0;
    for (const QString &folder : std::exchange(m_folders, {})) {
        const int error = syncThrough(folder, ::fsync);
        if (error != 0 && error != ENOENT && first == 0)
            first = error;
    }
    return first;
}

int FolderSync::flushFileSystemOf(const QString &path)
{
    const QFileInfo info(path);
    return syncThrough(info.isDir() && !info.isSymLink() ? info.absoluteFilePath() : info.absolutePath(), ::syncfs);
}
} // namespace platform

#include "platform/foldersync.h"

#include "platform/filesync.h"
#include "platform/iofault.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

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
        const int error = syncFolder(folder);
        if (error != 0 && error != ENOENT && first == 0)
            first = error;
    }
    return first;
}

int FolderSync::flushFileSystemOf(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray folder =
        QFile::encodeName(info.isDir() && !info.isSymLink() ? info.absoluteFilePath() : info.absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = IoFault::check(IoFault::Sync, folder.constData());
    if (error == 0 && ::syncfs(fd) != 0)
        error = errno;
    ::close(fd); // a read-only descriptor: close reports nothing about the flushed data
    return error;
}
} // namespace platform

#include "platform/foldersync.h"

#include "platform/filesync.h"

#include <QFileInfo>

#include <cerrno>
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

int FolderSync::makePath(const QString &folder)
{
    QStringList made;
    const int error = makeFolders(folder, &made);
    for (const QString &f : std::as_const(made))
        addParentOf(f);
    return error;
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

} // namespace platform

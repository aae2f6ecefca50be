/*
 * Notes the folders whose entries changed in two sets, those that gained names and those a file
 * was moved out of, and flush() syncs each noted folder once through syncFolder, the source
 * folders last, then empties both sets.
 */
#include "platform/foldersync.h"

#include "platform/filesync.h"

#include <QFileInfo>
#include <QStringList>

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

int FolderSync::makePath(const QString &folder, QString *refusal)
{
    QStringList made;
    // Each folder that makeFolders reports in made is noted through its parent, because a new
    // folder is a new entry there; this happens even when error is set, so the levels made before
    // a failure are still flushed.
    const int error = makeFolders(folder, &made, refusal);
    for (const QString &f : std::as_const(made))
        addParentOf(f);
    return error;
}

void FolderSync::addSourceParentOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        m_sources.insert(folder);
}

int FolderSync::flush()
{
    const QSet<QString> gained = std::exchange(m_folders, {}), lost = std::exchange(m_sources, {});
    QStringList order, both;
    for (const QString &folder : gained)
        (lost.contains(folder) ? both : order).append(folder);
    order += both;
    for (const QString &folder : lost)
        if (!gained.contains(folder))
            order.append(folder);
    int first = 0;
    for (const QString &folder : std::as_const(order)) {
        const int error = syncFolder(folder);
        // ENOENT is passed over and never becomes the answer; only the first other error is kept,
        // while the rest of the folders are still synced.
        if (error != 0 && error != ENOENT && first == 0)
            first = error;
    }
    return first;
}

} // namespace platform

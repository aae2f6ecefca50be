#pragma once
// Making renames, moves and new names durable: the folders whose entries changed are flushed once, at the end
// of a run, before its count is shown; a copy that replaces its source is flushed before the source goes.
#include <QSet>
#include <QString>

namespace platform {
class FolderSync
{
public:
    // A folder whose entries changed (a name added, removed or renamed in it).
    void add(const QString &folder);
    // The folder that holds `path`.
    void addParentOf(const QString &path);
    // The folder that held `path` before it was moved out: flushed after the folders noted otherwise, so that
    // no cut finds the moved file under neither of its names.
    void addSourceParentOf(const QString &path);
    // Makes `folder` and every folder above it that is missing, each noted to be flushed in the folder holding
    // it: 0, or the errno of the level that could not be made (EBUSY: a name the door refuses, its words in
    // `refusal`).
    int makePath(const QString &folder, QString *refusal = nullptr);
    bool isEmpty() const { return m_folders.isEmpty() && m_sources.isEmpty(); }
    // Flushes each folder noted once and forgets them: the folders that only gained names first, then those
    // that both gained and lost some, then those that only lost some. Answers the errno of the first that failed
    // (0: all on disk). A folder that is gone since is skipped: nothing of it is left to lose.
    int flush();

private:
    QSet<QString> m_folders, m_sources;
};
} // namespace platform

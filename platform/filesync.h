#pragma once
// Putting on the disk what a power cut would otherwise take: a file's bytes, and the names in a folder (a file
// made, renamed into place or removed there is only there for good once its folder is synced as well).
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace platform {
// Writes all of `bytes` to `fd`, going on after a short write: false, with errno, when the system refuses (a
// write that makes no progress is a full disk).
bool writeWhole(int fd, const QByteArray &bytes);
// Syncs the data of the open file `fd` (`path` names it for the test seam of failing disks): 0, or the errno
// of the failure. The system's own answer is the one that counts: a failed sync may have lost written pages.
int syncFileData(int fd, const QString &path);
// Syncs the whole file at `path` (data and size), opened for it: 0, or errno.
int syncFile(const QString &path);
// Syncs the folder `folder` itself, so that the names made, renamed or removed in it stay: 0, or errno.
int syncFolder(const QString &folder);
// The same for the folder that holds `path`.
int syncFolderOf(const QString &path);
// Syncs open descriptors, each a file's data or (`true`) a folder's names, several at once: the file system then
// commits them together, where one after the other each would wait for a commit of its own. Answers each one's
// errno, in order (0: on disk). The test seam is not asked: callers ask it for each, in their own order.
std::vector<int> syncMany(const std::vector<std::pair<int, bool>> &fds);
// Makes `folder` and every folder above it that is missing, the highest first; each one made is appended to
// `made`, so that the folder holding it can be synced before anything in it is called done. 0, or the errno of
// the level that could not be made (ENOTDIR when something else than a folder stands on the path; EBUSY when
// the door refuses a level's name, nothing made there, with its words in `refusal`: see platform::makeFolder).
int makeFolders(const QString &folder, QStringList *made = nullptr, QString *refusal = nullptr);
// The same, then syncs the folder holding each level made, the deepest first: once this answers 0 the whole
// path stays through a power cut. 0, or the errno of the first make or sync that failed; `madeInDoubt` (when
// given) is set when every level stands made and only a sync failed, so that a power cut may take them away.
int makeFoldersSynced(const QString &folder, QString *refusal = nullptr, bool *madeInDoubt = nullptr);
// Syncs what a copy made at `path`: the file, or the folder with every file and folder in it, then the folder
// holding `path`; only these, never the rest of the file system. 0, or the errno of the first that failed.
int syncTree(const QString &path);
} // namespace platform

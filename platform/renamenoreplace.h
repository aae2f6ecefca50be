#pragma once
// Renames that never replace what is already there.
#include <QString>

namespace platform {
// Renames `from` to `to` in one step, failing when `to` exists (a file, folder or link). Answers 0, or the
// errno of the failure: EEXIST when the target exists, EXDEV when the two lie on different file systems
// (the caller decides whether to copy instead). errno holds the same number after a failure.
int renameNoReplace(const QString &from, const QString &to);
// The same for two names in the folder open as `folderFd` (see platform::OpenedFolder), with no door of its own:
// the caller has asked the folder's door for `to`. `shownTo` names the target for the test seam of failing disks.
int renameNoReplaceAt(int folderFd, const QByteArray &from, const QByteArray &to, const QString &shownTo);
} // namespace platform

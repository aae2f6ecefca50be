#pragma once
// The program folder and this process's temporary folder.
#include <QString>

namespace platform {
// The program folder with a trailing '/': the executable's folder when it is writable, otherwise
// ~/.local/share/Zelvane/ (created on first use).
QString appPath();
// Tests and tools point the program folder elsewhere; "" goes back to the default.
void setAppPath(const QString &folder);

// This process's own temporary folder, <appPath>/tmp/<pid>/, mode 0700, created on first use.
// Creating it removes the subfolders that dead processes left behind. Answers "" when it cannot be made, with
// errno saying why.
QString tmpDir();
// Deletes everything inside this process's temporary folder, never another process's.
void clearTmpDir();
// At exit: removes this process's temporary folder whole and the folders dead processes left, then the tmp
// folder itself when no other process keeps one there. Makes nothing: a process that never used its folder
// leaves no trace. False, with why, when a folder could not be removed.
bool removeTmpDir(QString *why = nullptr);
// One process-wide rotating counter for temporary names: 1, 2, … 30, 1, …
int nextTmpNumber();
} // namespace platform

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
// Creating it removes the subfolders that dead processes left behind. Answers "" when it cannot be made.
QString tmpDir();
// Deletes everything inside this process's temporary folder, never another process's.
void clearTmpDir();
// One process-wide rotating counter for temporary names: 1, 2, … 30, 1, …
int nextTmpNumber();
} // namespace platform

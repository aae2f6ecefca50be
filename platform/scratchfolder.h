#pragma once
// Where large scratch files go (platform::SpoolFile): the user's cache folder, on the disk of the home folder,
// never /tmp, which may be a file system in memory, nor beside a library, which may be on read-only or
// removable media.
#include <QString>

namespace platform {
// The folder, made when missing; "" when it cannot be made (the caller says so and does without).
QString scratchFolder();
// Another folder from now on (tests); "" restores the cache folder.
void setScratchFolder(const QString &folder);
} // namespace platform

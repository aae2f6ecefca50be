#pragma once
// Whether a path names a file that is there to be read.
#include <QString>

namespace platform {
// True when `path` is a regular file, or a link to one, that exists; false for an empty path.
bool isExistingFile(const QString &path);
} // namespace platform

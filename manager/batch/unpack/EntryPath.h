#pragma once
// The one check every unpacker applies to the names stored in an archive or help file.
#include <QString>

namespace batch {

// The path an entry name stands for, relative to the target, or "" when it must be refused: an absolute
// name, a ".." component or NUL. "\" counts as a separator.
QString safeEntryPath(const QString &name);

} // namespace batch

#pragma once
// Every file or folder name made from library data (titles, formats) passes through here first.
#include <QString>

namespace platform {
// A name the file system takes: '/', NUL and control characters become '_'; "", "." and ".." become "_";
// cut (never inside a character) so that its UTF-8 form fits in maxBytes.
QString safeFileName(const QString &name, int maxBytes = 255);
// True when `path` lies inside `folder` once both are made absolute and cleaned ("a/../b" resolved).
bool isInsideFolder(const QString &folder, const QString &path);
} // namespace platform

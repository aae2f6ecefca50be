#pragma once
// Replacing a whole file: written beside it and renamed over it, so a failed write leaves the old file whole.
#include <QByteArray>
#include <QString>

namespace platform {
// True when `bytes` are all on disk under `path`. The write is unbuffered so that a short write (a full disk,
// a size limit) is seen before the rename; a buffered one could be committed cut short.
bool writeFileAtomic(const QString &path, const QByteArray &bytes);
} // namespace platform

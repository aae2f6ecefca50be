#pragma once
// Replacing a whole file: written beside it and renamed over it, so a failed write leaves the old file whole.
// Reading a small file whole, refusing one larger than the caller expects.
#include <QByteArray>
#include <QString>

namespace platform {
// True with the whole file in `bytes` when it opens and holds at most `maxSize` bytes; `bytes` is left alone
// otherwise. The size is checked again after reading, since the file may grow between the two. A file of a
// library this program has open (dao::HeldFiles) is refused: only the engine reads it.
bool readFileBounded(const QString &path, qint64 maxSize, QByteArray &bytes);

// True when `bytes` are all on disk under `path`, synced, and the name synced in its folder: a power cut
// after a true answer keeps the new content, one before it keeps the old. A file of a library this program has
// open is never replaced (false, with the reason). A short write (a full disk,
// a size limit) or a failed sync leaves the old file as it was. On failure `error`,
// when given, gets the system's reason. When only the sync of its folder failed, the new file stands whole at
// its name, though a power cut may bring the old one back: false, with `nameInDoubt` (when given) set.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                     bool *nameInDoubt = nullptr);
} // namespace platform

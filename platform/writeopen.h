#pragma once
// Opening a user's file by its name to write into it (a text appended to, the log, a new empty file, a temporary
// file shown to another program), so that neither the name nor a link under it leads the write onto a file a
// library needs.
#include <QString>

namespace platform {
// Opens `path` like ::open with `flags` (O_WRONLY or O_RDWR, with O_CREAT, O_APPEND or O_TRUNC as wanted) and
// `mode`; -1 with errno set and, when `why` is given, the reason in the user's words (EBUSY for a refusal).
// A symbolic link under the name is followed to the name it leads to (also one not there yet, which an open
// following it would create); that name is judged as the name itself is (dao::HeldFiles::writeRefusal: a held
// library, its -wal, -shm, -journal or .waiters, there or not) and then opened following no further link. The
// file opened is judged again by what it is (its device and inode: another name of such a file), and only then
// truncated. Where a refusal is said nothing was created, written or truncated.
int openForWrite(const QString &path, int flags, int mode, QString *why = nullptr);
// "" when a write may act on what `path` leads to; else why not, in a sentence for the user: the judgement
// openForWrite makes before it opens (the name, the name a link under it leads to, and the file there by its
// device and inode), for the callers that say why a write through the name was refused.
QString linkedWriteRefusal(const QString &path);
} // namespace platform

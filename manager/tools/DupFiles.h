#pragma once
// The duplicate finder's two files: the library list ("mdblist.txt": one ANSI path per CR LF line) and the
// result file ("datacompare.bin").
//
// Result file layout, little-endian, in sequence, no header:
//   int16 n; n times { int32 u; u + 1 ANSI bytes of a library path };
//   int32 G; G times { int32 dupCount; when > 0: the original, then dupCount duplicates as item records }.
//   Item record: int32 id, int32 pid, uint16 L, L ANSI bytes title, int32 crc, int32 size, uint16 M,
//   M ANSI bytes format, int16 zed (0 / -1), int16 libNo (1 .. n). At least 24 bytes each.
#include "manager/tools/DupModel.h"

#include <QByteArray>
#include <QStringList>

namespace DupFiles {
// The library list file; False when it could not be written (the old file then stays). The writers give the
// reason of a failure in `error`, and set `nameInDoubt` when the file stands whole at its name and only its
// folder's sync failed (platform::writeFileAtomic).
bool saveLibraryList(const QString &path, const QStringList &paths, QString *error = nullptr,
                     bool *nameInDoubt = nullptr);
// The trimmed non-blank lines of the file, in order.
QStringList loadLibraryList(const QString &path);

// The result file's bytes for the libraries of the search (libFiles) and its result.
QByteArray encodeResult(const QStringList &libFiles, const DupResult &result);
// Reads the bytes; False (files and result untouched) when any count or length does not fit the bytes
// left, a library number lies outside the list, or the file holds no group.
bool decodeResult(const QByteArray &bytes, QStringList &libFiles, DupResult &result);
// Writes the file in one piece: a failed write keeps the old file.
bool writeResult(const QString &path, const QStringList &libFiles, const DupResult &result, QString *error = nullptr,
                 bool *nameInDoubt = nullptr);
bool readResult(const QString &path, QStringList &libFiles, DupResult &result);
} // namespace DupFiles

#pragma once
// The part of a .chm conversion that runs chmlib. It runs in the helper program zelvane-chm, never in a window's
// process: chmlib trusts what a file says about itself, and a damaged file must cost one file, not the program.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace batch {

// What zelvane-chm answers with its exit code.
enum ChmUnpackExit : int { kChmUnpacked = 0, kChmDamaged = 1, kChmWriteFailed = 2, kChmUsage = 3 };

// An entry larger than the .chm times this is taken for a damaged or hostile file.
inline constexpr std::int64_t kChmMaxExpansion = 200;

// Why the file's LZX control data or reset table would lead chmlib into a division by zero or an unusable
// decoder, or "" when both are sound (or the file compresses nothing). Reads only the headers, the directory
// and those two small entries, with every offset checked against the file.
QString chmStructureFault(const QString &chmPath);

// Unpacks every file of the .chm into `folder`, keeping the stored folders. Refused entries go to `skipped`
// with the reason; the answer is a ChmUnpackExit, with `error` saying why when it is not kChmUnpacked.
int unpackChm(const QString &chmPath, const QString &folder, QStringList &skipped, QString &error);

} // namespace batch

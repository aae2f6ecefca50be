#pragma once
// Store-wide procedures: the compress-by-type table and the import of old-format libraries.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Modtree3 {
// ---- compress-by-type table (Modtree3.cpp) ----
// One table per process: which formats new content is compressed for. ZelvaneManager fills it from its
// settings; ZelvaneBrowser keeps none and compresses every format.

// The types the manager's settings name, in table order; "其它" stands for every format without an entry.
QStringList compressTypeNames();

// Makes the manager's table: 21 entries, of which the first 11 get the types of compressTypeNames(), each
// with the flag `readFlag(type)` taken as a 16-bit integer; a text that is not such a number leaves that
// entry's flag 0. The table's count becomes 11.
void loadTypeCompress(const std::function<QString(const QString &type)> &readFlag);
// Empties the table (count 0).
void clearTypeCompress();

// Sets the flag of the first entry whose type is `type` (exact, case-sensitive); no entry: nothing changes.
void setTypeCompress(const QString &type, int16_t flag);
// The flag of the first entry whose type is `type`; -1 when no entry has it.
int getTypeCompress(const QString &type);

// True when new content of `format` is to be compressed: the flag of the format's entry, else of "其它",
// is not 0; True when neither exists (an empty table). When the process compresses every format (the
// browser), always True. The writers ask only this.
bool isCompressType(const QString &format);

// Makes every format compressible for the rest of the process; ZelvaneBrowser's start-up sets it.
void setCompressEveryFormat(bool everyFormat);
bool compressEveryFormat();

// ---- old-format import (Modtree3_import.cpp) ----
} // namespace Modtree3

#pragma once
// Store-wide procedures: the compress-by-type table, blank rows of stored texts and the import of old-format
// libraries.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class ctreebook;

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
// The same answer from a copy of the table as it is now: for workers, which must not read the table while
// the window may change it.
std::function<bool(const QString &format)> compressRuleNow();

// Makes every format compressible for the rest of the process; ZelvaneBrowser's start-up sets it.
void setCompressEveryFormat(bool everyFormat);
bool compressEveryFormat();

// ---- blank rows of stored texts (Modtree3_rows.cpp) ----

// The text with its blank rows of up to 14 characters removed, every kept row ended by CR LF; "" on failure.
QString joinRows(const QString &text);
// joinRows applied to text item id of book and stored back; True also when nothing changed (nothing stored).
// False for an item outside the text class or without content.
bool joinRowsNR(ctreebook &book, int32_t id);

// ---- old-format import (Modtree3_import.cpp) ----
// An old library is one flat table of a database file: every row an item with its type name, title, format,
// length, CRC, content, date and a compressed flag, in the order of its index "primaryKey" (of its rowid
// when it has none). Each row becomes an item (attributes 32) of the top-level category named after its type
// (attributes 16; an existing one of that title is reused). Rows that cannot be stored whole are skipped with
// their status line; rows already stored stay when the walk ends early, and the import then answers False
// with the reason in importMsg(). Old files are read through the database layer: a file of another engine is
// not opened, and the import answers False.

// The table "系统使用表". raw: the contents are taken as already in the stored form, and the CRC field is the
// check on their bytes (a row that fails it is skipped); otherwise each content is brought into the stored
// form (decompressed first when its zed flag is set). True when at least one row was stored and the walk
// read the table to its end. `stopAsked`, where given, is asked before each row: once it says yes the walk ends
// there, the rows stored before it stay, and the import answers False with "已中止" in importMsg().
bool importOldLibrary(const QString &oldFile, ctreebook &book, bool raw, const std::function<bool()> &stopAsked = {});
// The table tableName, every content converted; formats lower-cased, and "txt" and "rtf" contents taken as
// UTF-16LE and turned into ANSI.
bool importOldLibraryTable(const QString &oldFile, ctreebook &book, const QString &tableName,
                           const std::function<bool()> &stopAsked = {});
// Tests: runs on the importing thread after each old row is done, before the next one (or the end) is looked at,
// so that a test can hold the walk between two rows as a slow old file would; {} ends.
void setAfterOldRow(std::function<void()> hook);
// The status line of the row last imported on this thread, "" when nothing is pending. After an import that failed
// to read the old file: why.
QString importMsg();
// Clears the line and the mark below too.
void setImportMsg(const QString &text);
// True when the import stopped on a write whose commit failed at its sync: that row may stand, and importMsg()
// holds the disk's reason.
bool importMayStand();
// Position (from 1) of name in the type table, appended with category id 0 when new.
int typeCategoryIndex(const QString &name, std::vector<std::pair<QString, int32_t>> &types, int &count);
} // namespace Modtree3

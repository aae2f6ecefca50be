#pragma once
// Identification values of a library file: what each table carries so that both programs recognise it.
#include <QString>

namespace libformat {
// ZelvaneLibID of each table.
constexpr int kTreeLibID = 2018;
constexpr int kNrLibID = 3018;
constexpr int kNoteLibID = 4018;
constexpr int kBookmarkLibID = 5018;

// ZELVtableType of each table.
constexpr int kTreeTableType = 1;
constexpr int kNrTableType = 2;
constexpr int kNoteTableType = 3;
constexpr int kBookmarkTableType = 4;

// Values of the library-type property bookType of table "tree".
constexpr int kTestPaperLibrary = 8192;
constexpr int kDictionaryLibrary = 16384;

// The content table's index of the per-item facts the listings, searches and checks read (everything but
// the content bytes): reading them through it never touches the content's pages.
inline const QString kContentIndex = QStringLiteral("facts");
inline const QString kContentIndexFields = QStringLiteral("+id;+gs;+size;+crc;+zed");

// Title width of a new tree table before any library has been opened.
constexpr int kDefaultTitleWidth = 70;

inline const QString kLocale = QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0");

// The values written into ZELVuser and ZELVpassword. Nothing reads them back; they are settings (with the
// format's values as defaults) so that no credential is fixed in the program.
QString identUser();
QString identPassword();
void setIdentity(const QString &user, const QString &password);
} // namespace libformat

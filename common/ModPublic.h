#pragma once
// Process-wide tables and small procedures shared by both programs.
//
// The file-type class table lives here, in the lowest folder that reads it, so that the file utility object
// and the windows consult one table. Start-up fills it with its defaults and the settings loader then
// replaces lists from the settings; everything runs on the user-interface thread.
#include <QString>

#include <cstdint>

namespace ModPublic {
// Number of file-type classes; loops over the classes run from 1 to this count.
constexpr int16_t fileTypeCount = 9;
// The table has slots 0 to 12; 1 to 9 are the classes, the others stay empty.
constexpr int fileTypeTableUpper = 12;

// Class numbers.
enum FileTypeClass : int16_t {
    ftText = 1,
    ftPicture = 2,
    ftOffice = 3,
    ftWmp = 4,
    ftFlash = 5,
    ftRealPlayer = 6,
    ftPdf = 7,
    ftWebPage = 8,
    ftLink = 9,
};

// The extension list of a class: lower-case extensions without dots separated by ";". "" for slot 0,
// slots 10 to 12 and any number outside the table.
QString fileTypeExts(int classNo);
// Replaces a class's list (the settings loader and dialog pass it through normalizeExtList first).
// False for a number outside 1 .. fileTypeCount, and nothing changes.
bool setFileTypeExts(int classNo, const QString &exts);
// The class's name, which is also its key in section "系统设置"; "" outside 1 .. fileTypeCount.
QString fileTypeNames(int classNo);
// The built-in list of a class, whatever the table holds now.
QString defaultFileTypeExts(int classNo);
// Puts every class back to its built-in list (start-up calls it; so can a test).
void resetFileTypeTable();

// An extension list typed by the user in the form of the class lists: trimmed, lower-cased, "*" and "."
// removed, blanks and commas turned into ";", and empty entries dropped ("*.TXT, *.Doc" → "txt;doc").
QString normalizeExtList(const QString &text);
} // namespace ModPublic

#pragma once
// Every setting of the two programs' settings files, declared once: its section, its key, its kind and its
// default, as the files store them. Code reads and writes a setting through its entry, never by its name.
//
// A Font, a WindowPlace and a List entry stands for a whole section (its keys are fixed by the kind: a font's
// 名称, 大小, …; a place's Maximised, Left, Top, Width, Height; a list's count, entries and current text). An entry
// without a section is kept in the section of each library (named after the library file).
#include <QList>
#include <QString>

#include <cstdint>

namespace settings {
enum class Kind { Text, Integer, Number, Bool, Colour, Font, WindowPlace, List };
enum Program { Manager = 1, Browser = 2, Both = 3 };

// The values a setting may hold: what the windows that set it give it (a dialog's own limits, a slider's ends).
// A value outside (a hand-edited or damaged file) is taken as the nearest one inside; lowest == highest: no range.
struct Range
{
    double lowest = 0;
    double highest = 0;
};

struct Entry
{
    const char *section; // UTF-8; nullptr: the library's own section
    const char *key;     // UTF-8; "" for an entry that is a whole section
    Kind kind;
    const char *fallback; // the value a missing key reads as
    int programs;
    Range range = {}; // for a Font, its size in points

    QString sectionName() const { return section ? QString::fromUtf8(section) : QString(); }
    QString keyName() const { return QString::fromUtf8(key); }
    QString defaultText() const { return QString::fromUtf8(fallback); }
    bool perLibrary() const { return section == nullptr; }
    // The name the program's in-memory tables know it by: a font by its section, any other setting by its key.
    QString name() const { return key[0] == 0 ? sectionName() : keyName(); }
    bool hasRange() const { return range.lowest < range.highest; }
    bool inRange(double value) const { return !hasRange() || (value >= range.lowest && value <= range.highest); }
    // The nearest value of the range (a value that is no number: the lowest); without a range the value itself.
    double nearest(double value) const;
    // The same as a whole number, bounded before it is rounded and cast, so no value of any size wraps round.
    int32_t nearestWhole(double value) const;
};

// All entries, for the tests and for tools that list the settings.
const QList<const Entry *> &all();

namespace keys {
// "系统设置", both programs
extern const Entry mainWindow; // the manager's main window (the browser keeps its window per library)
extern const Entry libraryBack, treeBack, fileBack, searchBack, textBack, pictureBack, menuBack, statusBack;
extern const Entry listBack, bookmarkBack, fullScreenBack, pictureBrowserBack;
extern const Entry thumbWidth;
extern const Entry categoryColour, itemTypeColour, itemColour, readColour; // clzlxCOLOR, cllxCOLOR, clnrCOLOR, …
extern const Entry iconType, iconSize;
// "系统设置", the manager
extern const Entry currentLibrary, identUser, identPassword, libraryPaneWidth, filePaneFolder;
// "系统设置", the browser
extern const Entry browserLibrary, treeTable, contentTable, workPath, readerScale, sleepSeconds, explainMode,
    explainPath, backPicFile, backPicStretch, backPicShowTime, resizeMinWidth;
// The library's own section
extern const Entry currentItem, itemPosition, treePaneWidth, libraryWindow;
// Fonts
extern const Entry libraryFont, treeFont, fileFont, textFont, searchFont, statusFont, listFont, fullScreenFont,
    bookmarkFont, readerFont;
extern const Entry readerBack, readerText; // the reader's own colours, in its font section
// Lists
extern const Entry recentLibraries, batchFolders, copyLibraries1, copyLibraries2;
extern const Entry recentCount, recentEntry; // DBNum, DBFIleName<n>
// Windows
extern const Entry duplicatesWindow, copyWindow, paperWindow, practiceWindow, thumbsWindow, libraryListWindow,
    pictureWindow, noteWindow;
// The rest reminder, "prgControl"
extern const Entry restLength, segmentLength, illegalEnd, restOwed, dayNumber, dayStart, dayTotal, segmentStart,
    segmentTotal;
// "文件类型压缩指定": one key per file type (Modtree3::compressTypeNames)
extern const Entry compressTypes;
} // namespace keys

// The sub-keys of the whole-section kinds.
namespace parts {
extern const char *const fontKeys[7];  // 名称, 大小, 粗体, 下划线, 斜体, 划去, 颜色
extern const char *const placeKeys[5]; // Maximised, Left, Top, Width, Height
extern const char *const listCount, *const listCurrent, *const listEntry;
extern const char *const readerFontKeys[8]; // name, size, bold, Underline, Charset, Italic, Weight, Strikethrough
} // namespace parts
} // namespace settings

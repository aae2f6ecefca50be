#pragma once
// Places in a library that both main windows share: the last item read with its reading position (the
// library's own section of the settings file, named by the library file's title), and the walk that loads a
// library tree down to a record.
#include <QString>

#include <cstdint>

class QTreeWidget;
class QTreeWidgetItem;
class ctreebook;

namespace ModPublic {
// The settings section of a library: its file title, so two books.mdb in two folders share one.
QString librarySection(const QString &libraryPath);
// currBookID = the node key ("123id"), bookPos = the position, in the library's section.
void saveReadingPlace(const QString &libraryPath, const QString &nodeKey, int32_t pos);
// The record id of currBookID (its leading number; 0 when missing or no number).
int32_t readingPlaceId(const QString &libraryPath);
// bookPos as stored, trimmed ("" when missing).
QString readingPlacePos(const QString &libraryPath);
// What a window says when it cannot go to the record of that title it was asked for: "不能定位<title>: <why>",
// why read along its parents: a chain that comes back on itself (through damage a category became its own
// ancestor), a parent that is gone, or the reason a read failed.
QString unreachableText(ctreebook &book, int32_t id, const QString &title);

// Why the store refuses a file for reasons of access rather than content ("<path> 是只读文件", a lock held by
// another program); "" when it does not. The library test cannot look inside such a file, so without this it
// would be called "not a library".
QString libraryAccessRefusal(const QString &path);
// The same for a reader, who opens a read-only file to read it: only a lock held by another program refuses it.
QString libraryLockRefusal(const QString &path);
// A library that refuses to be written (a read-only file, read-only media) but passes the library test when
// opened only to be read; false for a file that may be written, whatever it holds.
bool isReadOnlyLibrary(const QString &path);

// Loads the tree's levels from the root down to the record (each category on the way that has no children in
// the tree yet gets them, items included, and is expanded) and answers the record's node; null when the record
// is not in the open library or lies outside the tree. Passwords are the caller's: ask with unlockPathTo first.
// A level that cannot be read stops the way there: null, with "不能读取<title>: <reason>" in unreadable.
QTreeWidgetItem *expandTreeTo(ctreebook &book, QTreeWidget *tree, int32_t id, int32_t backColour, QString &unreadable);
} // namespace ModPublic

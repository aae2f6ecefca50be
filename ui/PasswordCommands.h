#pragma once
// The two password commands of a library window, shared by both programs: change the password of the
// category selected in the library tree, or of the library itself. Each answers the status message the window
// shows.
#include <QString>

class ctreebook;
class QTreeWidget;

namespace ModPublic {
// "书库还没有装入或没有选定书类!" without a selected node, "非书类无口令!" for an item, else after the change
// dialog "口令更改成功!" or "口令更改取消或被取消!".
QString changeSelectedCategoryPassword(ctreebook &book, QTreeWidget *tree);
// The library's own password (the root record); the prompt names the library file's title.
QString changeLibraryPasswordCommand(ctreebook &book, QTreeWidget *tree, const QString &libraryPath);
} // namespace ModPublic

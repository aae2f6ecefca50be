#pragma once
// The user's side of library and category passwords: asking for a password before a protected category
// opens, changing or removing one, and asking for every password on the way to a record.
//
// The library checks what is typed (ctreebook::verifyPasswd); nothing here sees a stored password, and no
// password is ever shown, logged or put into a status text.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QString>

#include <cstdint>
#include <functional>

class ctreebook;
class QTreeWidget;
class QWidget;

namespace ModPublic {
// What a password step came to: given (the way is open), refused (a wrong password, or the prompt cancelled),
// or unreadable: a mark, a title or the stored password could not be read, or a change of it is in doubt; a box
// has then told the user the cause (reason). True only when given.
struct PasswordStep
{
    enum Kind { given, refused, unreadable };
    Kind kind = refused;
    QString reason;
    static PasswordStep open() { return {given, QString()}; }
    static PasswordStep unread(const QString &why) { return {unreadable, why}; }
    explicit operator bool() const { return kind == given; }
    // The status line after a step that did not open, agreeing with the box before it: "口令不正确或操作取消!"
    // for a refusal, "不能确认口令: <reason>" for a password that could not be read.
    QString statusText() const;
};
// True when the category may be opened: it needs no password, its password was given earlier while the
// library stays open, or the user types it now (Formps with this prompt line; "" asks for the library's
// password). A right password is remembered for the rest of the opening. id 0 stands for the root. A mark
// that cannot be read answers False, with the reason in a message box and no prompt.
PasswordStep checkPassword(ctreebook &book, int32_t id, const QString &title);
// The prompt of checkPassword for a category the caller found protected by its own read of the mark: True at
// once when its password was given earlier in this run, else when the user types it now (remembered then).
PasswordStep askPasswordFor(ctreebook &book, int32_t id, const QString &title);
// The window the password prompts of checkPassword come above (null: no owner). A full-screen window that
// makes the main window open categories sets itself while it does, so the prompt is not hidden behind it.
QWidget *promptOwner();
void setPromptOwner(QWidget *owner);
// Sets, changes or removes the category's password through Form更改口令 (this prompt line; "" names the
// library). True when something was stored; False for an item, when the user cancels, or when the write
// failed.
bool changePassword(ctreebook &book, int32_t id, const QString &title);
// What a password change came to: stored; not asked for (an item, the dialog cancelled); nothing changed, for
// the reason (a read or the write failed); or in doubt: its commit failed at its sync, so the file may hold
// either password, and the category stays closed until the library is opened again.
struct PasswordChange
{
    enum Kind { changed, cancelled, failed, inDoubt };
    Kind kind = cancelled;
    QString reason;
    bool ofLibrary = false; // the library's own password (the root's)
    writeOutcome written;   // what the store answered, when it was asked to write
};
PasswordChange changePasswordOutcome(ctreebook &book, int32_t id, const QString &title);
// The status line of a change: "口令更改成功!", "口令更改取消或被取消!", "口令更改失败：<reason>" or, in
// doubt, "<reason>，口令是否已更改不能确定，请重新打开书库查看。重新打开之前此书类不能打开。" (…书库不能使用。).
QString passwordChangeText(const PasswordChange &change);
// Fills a category node of a library tree after asking for its password: "" when the node is not in the
// tree, already has children or stands for no record; "口令不正确或操作取消!" when the password was not given
// (a password that could not be read: "不能确认口令: <reason>", also put in unreadable);
// else, once the node has children, the category's path, its number of children and its size, as
// 文学/小说/12个(345K) (a size of 0 is worked out from the items below and stored). When the children could
// not be read: "不能读取<title>: <reason>", also put in unreadable when given.
QString expandProtectedNode(ctreebook &book, QTreeWidget *tree, const QString &key, bool withItems,
                            QString *unreadable = nullptr);
// What the user is told about a record of that title that could not be read: "不能读取<title>: <reason>".
QString unreadableText(const QString &title, const QString &reason);
// What a window says of an open through the desktop (ctreebook::showShellResult of id): "" when the desktop has
// the file; "<title> 没有内容, 不打开" for nothing to open; "不能打开<title>: <reason>" when a read or the
// temporary file failed.
QString shellOpenText(ctreebook &book, int32_t id, const readResult<QString> &opened);
// What a status line says instead of facts of the library that could not be read: "获取数据错误: <reason>".
QString readFailureText(const QString &reason);
// A record's title where a line or a tip only shows it: "" when there is no such record, the read's cause when it
// cannot be read (libraryRecords::shownBT). Nothing may be decided on it.
QString shownTitle(ctreebook &book, int32_t id);
// The record's path as a status line shows it (文学/小说/红楼梦), or readFailureText when it cannot be read.
QString pathLine(ctreebook &book, int32_t id);
// Asks, top down, for the password of every protected category on the way to id that was not opened in
// this run (the library's own first); True when the user may go on to id. Stops at the first refusal. When
// the way to id cannot be read, says why in a message box and answers False.
PasswordStep unlockPathTo(ctreebook &book, int32_t id);
// Asks, top down, for the password of each protected category below id that was not opened in this run, once
// each; nothing is asked below a refused one. The way to id is the caller's (unlockPathTo). With wholeSubtree
// the first refusal ends the asking and the answer is False: the step takes the whole subtree or nothing.
// Without it a refused category stays closed with everything below it, left out of what the caller lists
// (filter with libraryLocks::isBelowLockedCategory); their number goes into leftOut and the answer is True. ask
// stands in for the password prompt of one category; checkPassword when not set. A level that cannot be listed
// refuses the step as a refused password does (False), its reason told in a message box.
PasswordStep unlockBelow(ctreebook &book, int32_t id, bool wholeSubtree, int *leftOut = nullptr,
                         const std::function<bool(int32_t id)> &ask = {});
// unlockPathTo, then (when it opened) unlockBelow: the way to id and what lies below it.
PasswordStep unlockPathAndBelow(ctreebook &book, int32_t id, bool wholeSubtree, int *leftOut = nullptr);
// The number of protected categories not opened in this run that a list of id's subtree leaves out: 1 when
// id itself lies in one; else those below id, none below a closed one counted. Nothing is asked. A failure
// when a lock or a level cannot be read: what is closed is then not known.
[[nodiscard]] readResult<int> closedCategoriesIn(ctreebook &book, int32_t id);
// What a list or a count says when it left out closed categories: "（另有N个带口令的类型未打开，其内容未列入）";
// "" for none; for a count that could not be read, that the closed categories could not be told.
QString leftOutNote(int leftOut);
QString leftOutNote(const readResult<int> &leftOut);
// What a list says after what it shows when a read failed on the way: "（无法读取: <reason>，列表不完整）".
QString unreadListNote(const QString &reason);
} // namespace ModPublic

#pragma once
// The library tree's commands that create, export or rewrite library items: new text and Office items, export
// of a category or an item into a folder of the file pane, replacing an item's content from a file of the file
// pane, converting a stored text to the ANSI code page, applying the replacement list to a category's texts,
// and the outline of a category. They act on the library tree's current node and report in status panel 1.
//
// Whatever walks a category's subtree (export, outline, replacement) first asks for the password of every
// protected category on the way and below that was not opened in this run; a refusal ends the command.
#include "store/writeOutcome.h"
#include "ui/ModPublic_passwords.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class FilePane;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class ctreebook;

class ItemCommands
{
public:
    ItemCommands(ctreebook &book, QTreeWidget *tvw1, FilePane &pane, QWidget *dialogParent);

    // Status panel 1 (mode 0) or a message box (mode 99).
    std::function<void(const QString &text, int mode)> showmsg;
    // The state of the check box 压缩: the compression of a content replaced from a file.
    std::function<bool()> compress;
    // The window's replacement list, one rule a line.
    std::function<QString()> replaceList;
    // The library tree's click handling, run for a node the command selected.
    std::function<void()> treeClicked;
    // Asks for the password of every protected category on the way to id not opened in this run; true when
    // the user may go on. The library's own guard when not set.
    std::function<bool(int32_t id)> unlockPath;

    // The built-in empty document a new item of format "doc", "xls" or "ppt" starts from; empty otherwise.
    static QByteArray templateBytes(const QString &format);

    void createDocumentItem(const QString &format);
    void exportToFolder(const QString &key, QTreeWidgetItem *folderNode);
    bool replaceItemContentFromFile();
    void convertItemText(bool fromUtf8);
    void replaceInCategory(bool withSubcategories);
    void showCategoryOutline();

    // The default name of a new document: the last name typed, shared by the document commands.
    QString lastDocumentName() const { return m_lastDocName; }
    void setLastDocumentName(const QString &name) { m_lastDocName = name; }

    // True when every protected category on the way to id, and (with subtree) every one below it, was opened
    // in this run or is opened now.
    ModPublic::PasswordStep unlockSubtree(int32_t id, bool subtree);

private:
    void status(const QString &text, int mode = 0);
    static int32_t idOf(const QTreeWidgetItem *node);
    static QString tagOf(const QTreeWidgetItem *node);

    ctreebook &m_book;
    QTreeWidget *m_tvw1;
    FilePane &m_pane;
    QWidget *m_parent;
    QString m_lastDocName;
};

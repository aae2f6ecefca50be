#pragma once
// Fills the open library from the local disk: a folder with everything below it becomes a category tree,
// chosen files become items (their bytes, or links to their paths). Started from the file pane's folder
// and file menus or by dropping folders, files or a path on the library tree; the same drop moves a
// library record to another category when the drag came from the library tree itself.
//
// One object per main window, its child; it owns the library tree's drag and drop.
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "ui/LibraryImportSteps.h"

#include <cstdint>
#include <functional>

class FormZelvaneManager;
class QWidget;
class QMimeData;
class QTreeWidgetItem;

class LibraryImport : public QObject
{
    Q_OBJECT

public:
    // The window's object, made (menu entries enabled and connected, the tree's drag and drop taken over)
    // on first use.
    static LibraryImport *of(FormZelvaneManager *w);
    static void install(FormZelvaneManager *w) { of(w); }

    // The folder as a category under the target node's category (under the root with asTop); True when it
    // ran to its end.
    bool importFolderTree(const QString &key, const QString &folder, bool asTop, bool asLink);
    // The first count names as new items of the target node's category; a name that is not a full path is
    // taken from the folder selected in the file pane. True when it ran to its end.
    bool importFileList(const QString &key, const QStringList &names, int count, bool asLink);
    // Loads the children of the record's node again (items included) and expands it.
    void reloadCategoryNode(int32_t id);
    // Empties status panel 1 and lets pending messages run.
    void resetStatusPanel();

    // The menu commands: the library tree's selected node is the target, the file pane's selection the source.
    void importSelectedFolder();
    void importFolderAsLinks();
    void importFolderAsTopCategory();
    void importSelectedFiles();
    void importFilesAsLinks();

    // A drop on the node. fromOurTree: the drag was started by this window's library tree. A drop that
    // carries one of our library nodes from our tree moves that record; any other drop imports. The action
    // the drop had (copy, or ignore when nothing happened).
    Qt::DropAction dropOn(QTreeWidgetItem *target, const QMimeData *data, bool fromOurTree);
    // The action such a drop answers its source with, decided on the data alone before dropOn runs.
    Qt::DropAction dropActionOn(QTreeWidgetItem *target, const QMimeData *data, bool fromOurTree) const;
    // Moves record id under the target node's category, as a drop of the node would.
    bool moveRecord(int32_t id, QTreeWidgetItem *target);

    // Times the window's messages were let run during the last import (for measurements).
    int64_t pumpsInLastImport() const { return m_pumps; }

signals:
    // Every line the import and move commands show in status panel 1, in order (the library tree's click
    // handling may paint over the last one).
    void statusLine(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LibraryImport(FormZelvaneManager *w);
    bool libraryOpen() const;
    // The import steps on the window's library, tree and status panel 1.
    LibraryImportSteps steps();
    QString selectedFolder() const;
    // Asks for the passwords of the protected categories down to `target`; a status line when refused.
    bool unlockTarget(int32_t target);
    void startDrag();
    // Shows a status line and lets the window's messages run (counted).
    void status(const QString &text);

    FormZelvaneManager *m_w;
    QPoint m_pressAt;
    QString m_pressKey;
    bool m_pressed = false;
    bool m_dragging = false;
    int64_t m_pumps = 0;
};

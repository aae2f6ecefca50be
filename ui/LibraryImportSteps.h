#pragma once
// The steps that fill a library from the local disk under a node of one of its trees, shared by every window
// that shows a library tree and takes files: a folder with everything below it becomes a category, files
// become new items, and a drop from outside (a file list or a path as text) is sorted into those two.
//
// Each line of progress goes through the window's status routine, which shows it in the panel that reports on
// this tree and lets the window's messages run; the library may be closed or replaced while they run, and a
// file import stops there.
#include "store/readResult.h"

#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <functional>

class QMimeData;
class QTreeWidget;
class ctreebook;

class LibraryImportSteps
{
public:
    using Status = std::function<void(const QString &)>;

    // compress: the library's compress flag for what these steps import.
    LibraryImportSteps(ctreebook &book, QTreeWidget &tree, Status status, bool compress);

    // The category a node key stands for as a target: the record, or an item's own category; 0 for none, or
    // the reason the record could not be read.
    readResult<int32_t> targetOf(const QString &key) const;

    // The folder as a category under the key's category (under the root with asTop); True when it ran to its
    // end. An existing category of the folder's name is used again, and its items of equal title and format
    // replaced; a protected one is asked for first.
    bool importFolderTree(const QString &key, const QString &folder, bool asTop, bool asLink);
    // The first count full paths as new items of the key's category, committed in batches; True when it ran to
    // its end.
    bool importFileList(const QString &key, const QStringList &paths, int count, bool asLink);
    // Data dropped from outside on the node of key: every folder of a file list imported when the list reaches
    // it, then the other entries together; a text naming an existing folder or file imported alike. A library
    // node is no file: nothing happens. The action the drop had.
    Qt::DropAction importDrop(const QString &key, const QMimeData *data);
    // The action importDrop has for the data, decided on the data alone: what a drop answers its source before
    // the import runs.
    static Qt::DropAction importDropAction(const QMimeData *data);

private:
    bool unlockTarget(int32_t target);
    // The categories the folder's import would take again (its own under pid, and those of its folders below it
    // that exist there), as the store's import finds them: a protected one not opened in this run asks for its
    // password before anything is written, and a refusal imports nothing.
    bool unlockReused(int32_t pid, const QString &folder);
    // Selects the record's node after walking the tree down to it.
    void goTo(int32_t id);

    ctreebook &m_book;
    QTreeWidget &m_tree;
    Status m_status;
    bool m_compress;
};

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

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QMimeData;
class QTreeWidget;
class ctreebook;

class LibraryImportSteps
{
public:
    using Status = std::function<void(const QString &)>;

    // What a source of an import is, as a look at it found it: a folder, a file (anything else that is there),
    // or nothing to be had (errno in error).
    struct Source
    {
        enum class Kind { folder, file, unreadable };
        Kind kind = Kind::unreadable;
        int error = 0;
    };
    // Looks at the sources before the import reads them (a folder with everything below it when walk), one
    // answer per path; nothing when the look was stopped, which has then said so. A window gives one that looks
    // on a worker inside a wait the user can stop, so that a mount that does not answer holds the import and
    // not the window.
    using Look = std::function<std::optional<QList<Source>>(const QStringList &paths, bool walk)>;
    // The look an import asks before it reads its sources: on a worker inside a wait with its seconds and 中止
    // (Esc), like the file pane's commands, so that a mount that does not answer holds the import and not the
    // window; folders are walked whole when walk. host: the command's window; area: where 中止 shows; say:
    // writes the window's status line.
    static Look lookOnWorker(QWidget *host, QWidget *area, std::function<void(const QString &)> say);

    // The look done on the calling thread: for callers with no window.
    static QList<Source> lookHere(const QStringList &paths);

    // compress: the library's compress flag for what these steps import.
    LibraryImportSteps(ctreebook &book, QTreeWidget &tree, Status status, bool compress);
    // The look the steps ask before they read a source; lookHere when none is set.
    LibraryImportSteps &withLook(Look look);
    // The import's waits for its sources' disk shown in the window as the look's are (ui/ImportSourceWait); the
    // import simply waits when none is set.
    LibraryImportSteps &withSourceWait(QWidget *host, QWidget *area, Status say);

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
    // The sources looked at with the window's look (or here); nothing when the look was stopped.
    std::optional<QList<Source>> look(const QStringList &paths, bool walk) const;
    // looked: what a look found at the folder already; looked at here when none.
    bool importFolderTreeLooked(const QString &key, const QString &folder, bool asTop, bool asLink,
                                std::optional<Source> looked);
    // looked: the files were looked at already.
    bool importFileListLooked(const QString &key, const QStringList &paths, int count, bool asLink, bool looked);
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
    Look m_look;
    QPointer<QWidget> m_waitHost;
    QPointer<QWidget> m_waitArea;
    Status m_waitSay;
    bool m_sourceWait = false;
};

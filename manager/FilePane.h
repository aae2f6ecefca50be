#pragma once
// The local file pane of the main window: the volume list Drive1, the folder tree tvw2 and the file list
// ListView1. The window builds the three controls and hands them over; the pane fills them, reacts to their
// mouse, keyboard and drag events and answers what is selected. What a command does to the files belongs to
// FileCommands; what the pane needs of the window (status line, title box, opening a library, exporting a
// dropped library node, the two popup menus) comes through the hooks below.
//
// Folder nodes: key "1k" for the root, "k<n>" for the others (n counts from 2 and restarts when the tree is
// refilled); Tag the full path (the root with its trailing '/', the others without). File rows: key "k<n>"
// by listing position, text the name, Tag the full path; the columns 名称, 大小(K), 类型, 日期.
//
// The start reads no folder for the tree: it holds the path down to the kept folder, each node on it not yet
// listed (its other subfolders unknown; the kept folder shows an expand mark). Such a node is listed when the
// user opens it (a click, its expand mark, a command that walks its children), or once the window shows its
// library (listUnlistedFolders). Every folder of the tree is read by FolderTreeLoader, away from the window: a node
// being read shows "正在读取…" below it, its subfolders come in batches, one per turn of the event loop, and the
// selected node keeps its place on the screen while folders above it fill, unless the user has scrolled the tree.
//
// The file list is read on a worker (FileListLoader): the window thread never opens, lists or stats the list's
// folder. Rows come in batches, one per turn of the event loop, each row put in its place in the order the header
// shows (a sort chosen meanwhile included), the selection kept; the list says in its bottom corner that it is
// being read, or why a read stopped (the rows read before a failure stay). A new listing drops the answers of
// the one before.
#include "manager/FileListIconView.h"
#include "manager/FileListLoader.h"
#include "manager/FolderTreeLoader.h"

#include <QHash>
#include <QIcon>
#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FilePaneDiskJob;
class FileListModel;
class FileListSelection;
class FileListView;
class QAbstractItemView;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class FilePane : public QObject
{
    Q_OBJECT

public:
    FilePane(QComboBox *drive1, QTreeWidget *tvw2, FileListView *listView1, QObject *parent = nullptr);
    ~FilePane() override;

    // ---- what the window provides ----
    // Status panel 1 (mode 0) or a message box (mode 99).
    std::function<void(const QString &text, int mode)> showmsg;
    // What status panel 1 shows now: a folder's counts, read late, do not replace a later line. When not set,
    // they always show.
    std::function<QString()> statusShown;
    // The title box at the top of the window.
    std::function<void(const QString &text)> showTitle;
    // Opens a library file as the current library (the window rebuilds its history menu itself).
    std::function<void(const QString &file)> openLibrary;
    // Exports the library record of this node key into the folder of this folder node.
    std::function<void(const QString &key, QTreeWidgetItem *folderNode)> exportToFolder;
    // The file commands the pane's keys and double click start.
    std::function<void()> deleteFolder;
    std::function<void()> deleteFiles;
    std::function<void()> openFile;
    // Runs after the file list was refilled (the window draws its wallpaper then).
    std::function<void()> fileListRefreshed;
    // The icon of a file type (lower-cased extension) at a size in pixels; when not set, the desktop's icon, or
    // ours for the type's class where the desktop's icon theme has none.
    std::function<QIcon(const QString &ext, int size)> fileIcon;
    // The library tree whose drags may be dropped on the folder tree, and the path of the open library.
    void setLibraryTree(QTreeWidget *tvw1, std::function<QString()> currentLibraryFile);
    // The folder menu 目录操作 and the file menu 文件操作, popped up over the tree and the list.
    void setMenus(QMenu *folderMenu, QMenu *fileMenu);

    // ---- start and volumes ----
    // The mounted volumes, the root first, then the home folder, then the others.
    static QStringList volumeRoots();
    // Fills Drive1 with the volumes (at once the root, the home folder and the kept folder's volume from the table of
    // mounts; the whole list once read away from the window) and the tree from the home folder, in the details view
    // sorted by 名称.
    // Fills the pane at the window's load: the volume that holds keptFolder (the folder shown when the program
    // last closed) with that folder selected (once read gone, the nearest folder above it that is there), or the
    // home folder when not given.
    void start(const QString &keptFolder = QString());
    // Drive1's choice: the tree from that volume's root, the root selected and expanded, its files listed.
    void driveChanged();

    // After the window has shown and its library is open: lists the nodes the start left unlisted, the kept folder
    // first, then up to the root, each on a thread of its own; the window takes their names never inside a long
    // command or a wait.
    void listUnlistedFolders();

    // ---- folder tree ----
    // The tree from root: the root node, its subfolders read as addFolderNodes reads them.
    void fillFolderTree(const QString &root);
    // Reads the node's folder away from the window and adds a child node per subfolder, in the listing's order,
    // beside the child nodes it already has (the path of the start); then runs `then` (not when the read failed:
    // the failure is said in panel 1 and below the node, which stays unlisted). A node already being read keeps
    // its reading. A node on the start's path whose folder is gone is taken out, its selection going up.
    void addFolderNodes(QTreeWidgetItem *node, std::function<void()> then = {});
    // Whether the node's subfolders were never read (a node on the start's path, or one whose reading failed).
    static bool isUnlisted(const QTreeWidgetItem *node);
    // Whether the item is a folder's node, not the line "正在读取…" or a failure's line below a node.
    static bool isFolderNode(const QTreeWidgetItem *item);
    // Whether some folder of the tree is still being read (its names not all in the tree yet), or the start's
    // whole list of volumes.
    bool readingFolders() const { return m_unlistedPlanned || m_volumesPending || !m_treeListings.empty(); }
    // Lists the selected folder: counts in panel 1 once read, subfolders added on first visit, files listed.
    void showSelectedFolder();
    // Rebuilds the child nodes of one folder node.
    void refreshFolderNode(QTreeWidgetItem *node);
    void gotoParentFolder();
    void gotoNextFolder();
    // What insertLocalFolder did: made the folder; found one of that name there (selected, and said); refused or
    // failed (said, with the cause); nothing (no name typed, or the root node, which has no folder beside it).
    enum class FolderMade { made, existed, refused, nothing };
    // Creates a folder beside the node's folder (a name typed in an input box), on a worker (see disk()).
    FolderMade insertLocalFolder(QTreeWidgetItem *node);
    // The node for a folder path under parent; answers the new node.
    QTreeWidgetItem *addLocalFolderNode(QTreeWidgetItem *parent, const QString &path);

    // The file list shows the files of the folder the tree selects, read again when the list shows another
    // folder (after a folder command moved the selection or renamed the folder).
    void followTreeSelection();

    // The worker the pane's commands touch the disk on, inside a long command the user sees and can stop.
    FilePaneDiskJob &disk();

    // ---- file list ----
    // Starts listing the folder's files into the list, on a worker: the rows come in batches, each put in its
    // place in the list's order, one batch per turn of the event loop; the list says in its corner that it is
    // being read, and why a read stopped. A listing started earlier is dropped with whatever it still had.
    void fillFileList(const QString &folder);
    // fillFileList for the selected folder. Every reading again after a command goes this way: when the list
    // already shows that folder, it keeps its place across the reading (the files selected before stay selected,
    // the current file stays current, the list stays scrolled where it was; files gone drop out), unless the user
    // clicks, types or scrolls in the list before the rows are in.
    void refreshFileList();
    // Whether the list is still being read.
    bool fileListReading() const;
    // The text the list shows in its corner: "正在读取…" while it is read, why a read stopped, else "".
    QString fileListNote() const;
    // 0 large icons, 1 small icons, 2 list, 3 details.
    void setFileListView(int view);
    int fileListView() const { return m_view; }
    void toggleAutoArrange();
    bool autoArrange() const { return m_autoArrange; }
    void sortAscending();
    void sortDescending();
    // A click on a column header: the order reverses whichever column was clicked.
    void columnClick(int column);
    // Tests: runs on the sort's worker before it works the order out, so that a test can hold it there; {} ends.
    static void setSortSeam(std::function<void()> seam);
    void selectAll();

    // ---- renames in place ----
    // Renames the node's folder to newName in its own parent folder; false (and a status line) on failure.
    bool renameFolderNode(QTreeWidgetItem *node, const QString &newName);
    // Renames the row's file (an index of fileListModel) to newName in the file's own folder; false (and a status
    // line) on failure.
    bool renameFileRow(const QModelIndex &row, const QString &newName);
    // On a worker: renames the file or folder at oldPath to newPath, never over an existing name, the door asked
    // for newPath first. False with the door's or the held file's words in refusal, else the failure with its
    // cause, the entry named as `kind` (文件, 目录).
    static bool renameEntry(const QString &oldPath, const QString &newPath, QString *refusal,
                            const QString &kind = QStringLiteral("文件"));
    // What the user is told of a rename or delete (or several) that was done but whose folder could not be synced:
    // what a power cut may undo, in the one wording of writes in doubt.
    static QString changeInDoubt(const QString &what, int error);

    // ---- selection ----
    QTreeWidgetItem *selectedFolderNode() const;
    // The Tag of the selected folder node; "" without one.
    QString selectedFolder() const;
    // The current row of the file list (its name's index; invalid without one) and its path.
    QModelIndex selectedFileRow() const;
    QString selectedFile() const;
    // Full paths of the selected rows in display order.
    QStringList selectedFiles() const;
    // The names the selected rows show, in display order.
    QStringList selectedFileNames() const;
    // The name texts of every row, first to last.
    QStringList allFileNames() const;
    // "tvw1", "tvw2", "listview1": where the last drag that started in the window started ("" refused).
    QString dragSource() const { return m_dragSource; }
    void setDragSource(const QString &source) { m_dragSource = source; }
    // A drop on the folder tree: a library node of the open library, dragged from its own library tree, is
    // exported into the folder of node; without a node the user is told there is no target. Drags from the
    // folder tree itself are ignored. True when an export was started.
    bool dropOnFolderTree(const QMimeData *data, QObject *source, QTreeWidgetItem *node);
    // Whether dropOnFolderTree would start an export, decided on the data alone: what the drop answers its
    // source before the export runs.
    bool takesFolderTreeDrop(const QMimeData *data, QObject *source, QTreeWidgetItem *node) const;
    // A drop on the file list: a drag from the library tree shows the names of the selected files, each
    // followed by ", ", in panel 1; anything else is not taken.
    void dropOnFileList(QObject *source);

    // The text the file list shows for a size in bytes: kilobytes rounded up (0 → "0", 1025 → "2").
    static QString sizeText(qint64 bytes);
    // True when a typed name names one entry of a folder: not empty or blank, no '/', not "." or "..".
    static bool isPlainName(const QString &name);
    // The 类型 column of a file name: the Chinese description of its type from the system's MIME database,
    // whatever the process's locale; else the extension in upper case followed by " 文件" ("文件" without one).
    static QString typeText(const QString &fileName);

    QComboBox *Drive1 = nullptr;
    QTreeWidget *tvw2 = nullptr;
    FileListView *ListView1 = nullptr;
    // The list shown in the three icon views: the same rows and the same selection as ListView1's.
    FileListIconView *ListView1Icons = nullptr;
    // The rows of the file list.
    FileListModel *fileListModel() const { return m_files; }

signals:
    // A fill's last batch is in, or it stopped (its cause said); not sent for a fill that was dropped.
    void fileListFilled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void status(const QString &text, int mode = 0);
    // A rename in place of either kind (kind "目录" or "文件"), on a worker (disk()): nothing when it was not done
    // (the reason said in panel 1, or the wait stopped); else the errno of the sync of its folder (0: on disk).
    std::optional<int> renameOnDisk(const QString &kind, const QString &oldPath, const QString &newPath);
    QIcon iconFor(const QString &ext, int size);
    void startDragFromTree();
    void startDragFromList();
    bool treeDragEvent(QEvent *event);
    bool acceptsLibraryDrag(const QEvent *event) const;
    // A node of the open library dragged from our own library tree; its id when so.
    bool isOurLibraryNode(const QMimeData *data, QObject *source, int32_t *id = nullptr) const;
    // The folder tree's node of a folder path; nullptr when the tree has none.
    QTreeWidgetItem *folderNodeOf(const QString &folder) const;
    bool listDragEvent(QEvent *event);
    void listKey(int key, Qt::KeyboardModifiers mods);
    void listDoubleClick();
    QTreeWidgetItem *addRootNode(const QString &root);
    QTreeWidgetItem *makeFolderNode(const QString &path);
    // Lists the node when the start left it unlisted.
    void listIfUnlisted(QTreeWidgetItem *node);
    // One reading of a folder node: the tree's side of a FolderTreeLoader listing.
    struct TreeListing
    {
        quint64 id = 0;
        quint64 ticket = 0;
        QTreeWidgetItem *node = nullptr;
        // "正在读取…" below the node; nullptr for a reading that only counts.
        QTreeWidgetItem *placeholder = nullptr;
        // The child the last batch placed or met: the next batch goes after it.
        QTreeWidgetItem *lastPlaced = nullptr;
        // Paths of child nodes there before the reading (or added meanwhile): met, they keep their place.
        QSet<QString> present;
        bool merge = true;      // adds the subfolders; false: only counts
        bool sayCounts = false; // panel 1 says the counts once read, if the node is still selected
        std::vector<std::function<void()>> then;
    };
    TreeListing *treeListingOf(const QTreeWidgetItem *node);
    TreeListing *treeListingById(quint64 id);
    // Starts a reading of the node (merge: adding its subfolders; else counting) unless one runs.
    // fresh: not answered by a reading of the folder that began before (the folder was changed since).
    TreeListing *readFolderNode(QTreeWidgetItem *node, bool merge, bool fresh = false);
    void folderBatch(quint64 id, const QStringList &names);
    void folderRead(quint64 id, const FolderTreeLoader::Outcome &outcome);
    // Rows of the tree about to go: readings of nodes among them end unanswered.
    void treeRowsGoing(QTreeWidgetItem *parent, int first, int last);
    void dropTreeListings();
    // Keeps the selected node where it is on the screen across a change of the tree above it.
    struct ViewAnchor
    {
        QTreeWidgetItem *node = nullptr;
        int top = 0;
        bool shown = false;
    };
    // The selected node's place when filling (a node being read) holds it; none else.
    ViewAnchor anchorSelected(const QTreeWidgetItem *filling) const;
    void restoreAnchor(const ViewAnchor &anchor);
    // The node of a folder path in the tree (nullptr when it is not there).
    QTreeWidgetItem *nodeOfPath(const QString &path) const;
    void listNextUnlisted(int fill);
    // Lists the folder's files; with sayCounts the status line gets the folder's counts once it was read.
    void listFolderFiles(const QString &folder, bool sayCounts);
    void addFileRows(const std::vector<FileListLoader::File> &files);
    // Takes a share of the rows handed over into the list, in one change; the rest at the next turns.
    void flushFileRows();
    // Sorts the list by column in m_sortOrder.
    void sortFileList(int column);
    void fileListEnded(const FileListLoader::End &end);
    // Where the user is in the list: the selected files and the current one by name, and the scroll bars.
    struct ListPlace
    {
        QStringList selected; // sorted
        QString current;
        int top = 0;
        int left = 0;
        bool scrolled = false; // the user scrolled since: the list stays where the user put it
    };
    ListPlace listPlace() const;
    void keepUserScrolls(QAbstractItemView *view);
    // The view the list shows in now: the details view, or the icons view.
    QAbstractItemView *shownList() const;
    void restoreListPlace(const ListPlace &place);
    void showListNote(const QString &text);
    void placeListNote();
    // The whole list of volumes, read away from the window, in Drive1.
    void volumesRead(const QStringList &roots);

    QPointer<QTreeWidget> m_libraryTree;
    std::function<QString()> m_currentLibraryFile;
    QPointer<QMenu> m_folderMenu;
    QPointer<QMenu> m_fileMenu;
    int32_t m_folderNodeCounter = 1;
    // Counts the tree's fills: a listing planned for an earlier tree is dropped.
    int m_treeFill = 0;
    // Folder paths the start left unlisted, in the order they are to be listed.
    QStringList m_unlisted;
    FolderTreeLoader *m_treeLoader = nullptr;
    std::vector<TreeListing> m_treeListings;
    quint64 m_treeListingSerial = 0;
    // The selected node is kept in view while folders above it fill, until the user scrolls the tree.
    bool m_followSelected = true;
    // listUnlistedFolders asked, its readings not yet started.
    bool m_unlistedPlanned = false;
    // The start's whole list of volumes asked for, not yet in Drive1.
    bool m_volumesPending = false;
    QIcon m_folderIcon;
    // The order of the file list: its own, since the header view flips its indicator on a click by itself.
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    FileListModel *m_files = nullptr;
    // Both views' selection.
    FileListSelection *m_selection = nullptr;
    int m_view = 3;
    bool m_autoArrange = false;
    int m_filling = 0; // >0 while the pane itself changes texts, so item changes are not label edits
    QString m_dragSource;
    QPoint m_pressPos;
    QObject *m_pressIn = nullptr;
    bool m_listDoubleClicked = false; // since the last left release in the file list
    QTreeWidgetItem *m_dropNode = nullptr;

    std::unique_ptr<FilePaneDiskJob> m_disk;
    // A label edit's rename runs after its editor has closed: the item's index, the name typed.
    void renameAfterEdit(QAbstractItemView *view, const QModelIndex &index, const QString &text);

    // The file list's worker and the fill it feeds.
    FileListLoader *m_lister = nullptr;
    QPointer<QLabel> m_listNote;
    QString m_listFolder;
    // The list's read of m_listFolder failed (said in panel 1 as the list's failure).
    bool m_listFailed = false;
    bool m_sayCounts = false;
    // Rows handed over and not yet in the list (from m_pendingFrom on): a turn takes m_rowsPerTurn of them, so
    // that no turn holds the keys however fast the worker reads.
    std::vector<FileListLoader::File> m_pendingRows;
    size_t m_pendingFrom = 0;
    size_t m_rowsPerTurn = 4096;
    // The next share's turn: a timer, so that input and paints go first.
    QTimer *m_rowsTurn = nullptr;
    // The read's end, said once its rows are all in.
    std::optional<FileListLoader::End> m_listEnd;
    quint64 m_fillSerial = 0;
    // The place a reading again of the list's folder puts back once its rows are in (that fill's m_fillSerial).
    std::optional<ListPlace> m_keptPlace;
    quint64 m_keptPlaceFill = 0;
    bool m_flushPosted = false;
};

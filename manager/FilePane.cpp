#include "manager/FilePane.h"
#include "ui/FilePaneDiskJob.h"

#include "common/gui/FileTypeByName.h"
#include "manager/FileListIconView.h"
#include "manager/FileListModel.h"
#include "manager/FileListSelection.h"
#include "manager/FileListView.h"

#include "common/clsFilePath.h"
#include "common/gui/InputBox.h"
#include "platform/db/BusyWait.h"
#include "platform/db/HeldFiles.h"
#include "platform/diskname.h"
#include "platform/filesync.h"
#include "platform/iofault.h"
#include "platform/pump.h"
#include "store/writeOutcome.h"
#include "ui/DropJob.h"
#include "ui/LibraryNodeMime.h"
#include "ui/LibraryPlaces.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicLists.h"
#include "ui/VolumeRoots.h"
#include "ui/WaitCursor.h"
#include "ui/cSysImageList.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMetaProperty>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int KeyRole = mListviewDefs::KeyRole;
constexpr int TagRole = mListviewDefs::TagRole;
// On a folder node whose subfolders were never read (the start's path).
constexpr int UnlistedRole = Qt::UserRole + 7;
// On a line below a folder node that is no folder: "正在读取…", a reading's failure.
constexpr int NoteRole = Qt::UserRole + 8;
// On a folder node whose subfolders have been read into the tree.
constexpr int ListedRole = Qt::UserRole + 10;

// The file list's column widths in twips; 15 twips make a pixel.
const int kColumnTwips[] = {6068, 2187, 2011, 3599};

// A turn of the file list's fill takes about this much work, in milliseconds, and this many rows at least and at
// most.
constexpr qint64 kRowsTurnMs = 12;
constexpr size_t kRowsPerTurnLeast = 1024;
constexpr size_t kRowsPerTurnMost = 8192;
// A sort's worker is waited for this long with no message turn (a list of a few thousand rows is sorted by then);
// the wait says it sorts once it took this long; an order by type finds this many rows' types a turn.
constexpr int kSortAtOnceMs = 10;
constexpr qint64 kSortSaidAfterMs = 250;
constexpr int kTypesPerTurn = 4000;

QString tagOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, TagRole).toString() : QString();
}

// folder + '/' + name, for folders given with or without their trailing '/'.
QString joinPath(const QString &folder, const QString &name)
{
    QString f = folder;
    while (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f + QLatin1Char('/') + name;
}

// The last part of a folder path, without trailing '/'.
QString folderName(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 && p.size() > 1 ? p.mid(slash + 1) : p;
}

// The folder that holds the path (for "/a/b" "/a", for "/a" "/").
QString parentFolderOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

QBoxLayout *boxLayoutHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout *>(layout);
        if (QBoxLayout *inner = boxLayoutHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The item of a model index of the widget (the widget's own lookup is not public).
QTreeWidgetItem *itemOf(QTreeWidget *tree, const QModelIndex &index)
{
    if (!index.isValid())
        return nullptr;
    QTreeWidgetItem *parent = itemOf(tree, index.parent());
    return index.parent().isValid() ? (parent ? parent->child(index.row()) : nullptr) : tree->topLevelItem(index.row());
}

struct Filling
{
    explicit Filling(int &counter) : c(counter) { ++c; }
    ~Filling() { --c; }
    int &c;
};

// Hands a finished label edit to the pane instead of writing it into the item: the pane renames on disk and
// sets the label only when that worked. Other changes of an item's data are no edits.
class LabelEditDelegate : public QStyledItemDelegate
{
public:
    using Edited = std::function<void(const QModelIndex &, const QString &)>;
    LabelEditDelegate(QObject *parent, Edited edited) : QStyledItemDelegate(parent), m_edited(std::move(edited)) {}
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (index.column() != 0) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        const QMetaProperty text = editor->metaObject()->userProperty();
        m_edited(index, text.isValid() ? text.read(editor).toString() : QString());
    }

private:
    Edited m_edited;
};
} // namespace

FilePane::FilePane(QComboBox *drive1, QTreeWidget *tvw2_, FileListView *listView1, QObject *parent)
    : QObject(parent), Drive1(drive1), tvw2(tvw2_), ListView1(listView1)
{
    m_files = new FileListModel(this);
    m_files->iconSource = [this](const QString &ext, int size) { return iconFor(ext, size); };
    ListView1->setModel(m_files);
    // The names are measured as their rows come (on the worker that reads them), whichever view shows them: a
    // switch to the icon views then measures none.
    m_files->setNameFont(ListView1->font());
    // Both views share this selection (the icons view takes it too): a change of the order carries it over.
    {
        QItemSelectionModel *own = ListView1->selectionModel();
        m_selection = new FileListSelection(m_files, ListView1);
        ListView1->setSelectionModel(m_selection);
        delete own;
    }
    m_files->setCarriedSelection(m_selection);
    for (int c = 0; c < FileListModel::ColumnCount; ++c)
        ListView1->setColumnWidth(c, kColumnTwips[c] / 15);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Renaming on disk starts only on purpose (F2 or the menus): a second click on a selected name is no rename.
    ListView1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    ListView1->horizontalHeader()->setSectionsClickable(true);
    ListView1->horizontalHeader()->setSortIndicatorShown(false);
    ListView1->horizontalHeader()->setSortIndicator(FileListModel::NameColumn, Qt::AscendingOrder);

    tvw2->setHeaderHidden(true);
    tvw2->setEditTriggers(QAbstractItemView::EditKeyPressed);
    tvw2->setAcceptDrops(true);
    tvw2->viewport()->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);

    for (QObject *o : {static_cast<QObject *>(tvw2), static_cast<QObject *>(tvw2->viewport()),
                       static_cast<QObject *>(ListView1), static_cast<QObject *>(ListView1->viewport())})
        o->installEventFilter(this);

    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { columnClick(c); });
    keepUserScrolls(ListView1);
    // A node the start left unlisted is read when the user opens it; the start's own expanding is no opening.
    connect(tvw2, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        if (m_filling == 0)
            listIfUnlisted(node);
    });
    m_treeLoader = new FolderTreeLoader(this);
    // Folder nodes are one line each: the view need not measure 100,000 of them to place one.
    tvw2->setUniformRowHeights(true);
    // Kept in place by the pixel as folders fill in above the selected one.
    tvw2->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A double click opens the node; the view's own would close the node the click's first half opened.
    tvw2->setExpandsOnDoubleClick(false);
    connect(tvw2, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        if (isFolderNode(node))
            node->setExpanded(true);
    });
    // The user's own scrolling (wheel, bar, its keys) ends the keeping of the selected node in view.
    connect(tvw2->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_followSelected = false; });
    connect(tvw2->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                treeRowsGoing(parent.isValid() ? itemOf(tvw2, parent) : nullptr, first, last);
            });
    connect(tvw2->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { dropTreeListings(); });
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [this] { listDoubleClick(); });
    tvw2->setItemDelegate(new LabelEditDelegate(
        tvw2, [this](const QModelIndex &index, const QString &text) { renameAfterEdit(tvw2, index, text); }));
    ListView1->setItemDelegate(new LabelEditDelegate(
        ListView1, [this](const QModelIndex &index, const QString &text) { renameAfterEdit(ListView1, index, text); }));
    if (Drive1) {
        connect(Drive1, qOverload<int>(&QComboBox::activated), this, [this] { driveChanged(); });
        // The list drops down below the box from its first row ("/", where 去上级目录 sends the user), the chosen
        // volume in sight, rather than laid over the box around the chosen one with the rows above it scrolled out.
        Drive1->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    }
    m_lister = new FileListLoader(this);
    m_rowsTurn = new QTimer(this);
    m_rowsTurn->setSingleShot(true);
    m_rowsTurn->setInterval(0);
    connect(m_rowsTurn, &QTimer::timeout, this, [this] {
        m_flushPosted = true;
        const quint64 fill = m_fillSerial;
        LongCommand::afterCommand(this, [this, fill] {
            if (fill == m_fillSerial)
                flushFileRows();
        });
    });
    m_lister->onBatch = [this](const std::vector<FileListLoader::File> &files) { addFileRows(files); };
    m_lister->onEnd = [this](const FileListLoader::End &end) { fileListEnded(end); };
}

FilePane::~FilePane() = default;

FilePaneDiskJob &FilePane::disk()
{
    if (!m_disk) {
        QWidget *area = tvw2->parentWidget() ? tvw2->parentWidget() : tvw2;
        m_disk = std::make_unique<FilePaneDiskJob>(tvw2->window(), area, [this](const QString &text) { status(text); });
        // A stopped command that ends when the disk answers after all: the pane is read again, never left stale.
        m_disk->setLateDone(this, [this] {
            refreshFolderNode(selectedFolderNode());
            refreshFileList();
        });
    }
    return *m_disk;
}

void FilePane::renameAfterEdit(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    // The rename waits on the disk inside a command: it runs once the editor has closed, so that no event of the
    // closing editor comes into that wait.
    const QPersistentModelIndex kept(index);
    LongCommand::atNextMessage(this, [this, view, kept, text] {
        if (!kept.isValid())
            return;
        if (view == tvw2) {
            if (QTreeWidgetItem *item = itemOf(tvw2, kept))
                renameFolderNode(item, text);
        } else {
            renameFileRow(kept, text);
        }
    });
}

void FilePane::followTreeSelection()
{
    const QString folder = selectedFolder();
    if (folder == m_listFolder)
        return;
    if (showTitle && !folder.isEmpty())
        showTitle(folder);
    listFolderFiles(folder, false);
}

void FilePane::setLibraryTree(QTreeWidget *tvw1, std::function<QString()> currentLibraryFile)
{
    m_libraryTree = tvw1;
    m_currentLibraryFile = std::move(currentLibraryFile);
}

void FilePane::setMenus(QMenu *folderMenu, QMenu *fileMenu)
{
    m_folderMenu = folderMenu;
    m_fileMenu = fileMenu;
}

void FilePane::status(const QString &text, int mode)
{
    if (showmsg)
        showmsg(text, mode);
}

QIcon FilePane::iconFor(const QString &ext, int size)
{
    if (fileIcon) {
        const QIcon icon = fileIcon(ext, size);
        if (!icon.isNull())
            return icon;
    }
    // The desktop's icon for the extension, or ours for its class of file.
    static const cSysImageList desktop = [] {
        cSysImageList list;
        list.Create();
        return list;
    }();
    const QIcon icon = desktop.ItemCopyOfIcon(QStringLiteral("ccc.") + ext);
    return icon.isNull() ? ListView1->style()->standardIcon(QStyle::SP_FileIcon) : icon;
}

// ---- start and volumes ----

QStringList FilePane::volumeRoots()
{
    return ModPublic::volumeRoots();
}

void FilePane::start(const QString &keptFolder)
{
    QString kept = keptFolder;
    while (kept.size() > 1 && kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    // Whether it is still there is read with its folder, away from the window: a gone one is taken out then.
    if (!kept.startsWith(QLatin1Char('/')))
        kept.clear();
    if (Drive1) {
        const QSignalBlocker block(Drive1);
        Drive1->clear();
        // The volumes named without asking any: the root, the home folder and the one that holds the kept folder,
        // from the table of mounts. A volume asked whether it is ready may hang the asker: the whole list comes
        // from a thread of its own.
        QStringList roots{QStringLiteral("/")};
        if (const QString home = QDir::homePath(); !home.isEmpty() && home != QLatin1String("/"))
            roots << home + QLatin1Char('/');
        if (const QString mount = kept.isEmpty() ? QString() : ModPublic::mountRootOf(kept);
            !mount.isEmpty() && !roots.contains(mount))
            roots << mount;
        for (const QString &root : std::as_const(roots))
            Drive1->addItem(root, root);
        m_volumesPending = true;
        m_treeLoader->listVolumes([this](const QStringList &all) { volumesRead(all); });
        int chosen = Drive1->count() > 1 ? 1 : 0;
        // The volume that holds the kept folder: the longest root it lies in.
        if (!kept.isEmpty()) {
            qsizetype longest = -1;
            for (int i = 0; i < Drive1->count(); ++i) {
                const QString root = Drive1->itemData(i).toString();
                if ((kept + QLatin1Char('/')).startsWith(root) && root.size() > longest) {
                    longest = root.size();
                    chosen = i;
                }
            }
            if (longest < 0)
                kept.clear();
        }
        Drive1->setCurrentIndex(chosen);
    }
    const QString root =
        Drive1 && Drive1->count() > 0 ? Drive1->currentData().toString() : QDir::homePath() + QLatin1Char('/');
    // Only the path down to the kept folder: no folder is read before the window shows its library.
    QTreeWidgetItem *top = addRootNode(root);
    QTreeWidgetItem *node = top;
    {
        Filling filling(m_filling);
        const QString below = kept.size() > tagOf(top).size() ? kept.mid(tagOf(top).size()) : QString();
        for (const QString &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            QTreeWidgetItem *next = addLocalFolderNode(node, joinPath(tagOf(node), part));
            next->setData(0, UnlistedRole, true);
            node->setExpanded(true);
            node = next;
        }
        // Its subfolders are unknown yet: the expand mark says there may be some.
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        top->setExpanded(true);
    }
    m_unlisted.clear();
    for (QTreeWidgetItem *n = node; n; n = n->parent())
        m_unlisted << tagOf(n);
    tvw2->setCurrentItem(node);
    m_followSelected = true;
    if (node != top)
        tvw2->scrollToItem(node);
    refreshFileList();
    setFileListView(3);
    sortAscending();
}

void FilePane::volumesRead(const QStringList &roots)
{
    m_volumesPending = false;
    if (!Drive1 || roots.isEmpty())
        return;
    // The volume chosen stays chosen, also one the whole list leaves out (not ready when asked).
    const QString chosen = Drive1->currentData().toString();
    const QSignalBlocker block(Drive1);
    Drive1->clear();
    for (const QString &root : roots)
        Drive1->addItem(root, root);
    if (!chosen.isEmpty() && !roots.contains(chosen))
        Drive1->addItem(chosen, chosen);
    Drive1->setCurrentIndex(std::max(0, Drive1->findData(chosen)));
}

void FilePane::listUnlistedFolders()
{
    const int fill = m_treeFill;
    m_unlistedPlanned = true;
    // After any command or wait; the folders are read away from the window, each on its own.
    LongCommand::atNextMessage(this, [this, fill] { listNextUnlisted(fill); });
}

void FilePane::listNextUnlisted(int fill)
{
    m_unlistedPlanned = false;
    if (fill != m_treeFill)
        return;
    while (!m_unlisted.isEmpty())
        listIfUnlisted(nodeOfPath(m_unlisted.takeFirst()));
}

QTreeWidgetItem *FilePane::nodeOfPath(const QString &path) const
{
    QTreeWidgetItem *node = tvw2->topLevelItem(0);
    if (!node || !(path + QLatin1Char('/')).startsWith(tagOf(node)))
        return nullptr;
    while (node && tagOf(node) != path && tagOf(node) != path + QLatin1Char('/')) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i) {
            const QString tag = tagOf(node->child(i));
            if (!isFolderNode(node->child(i)))
                continue;
            if (path == tag || path.startsWith(tag + QLatin1Char('/')))
                next = node->child(i);
        }
        node = next;
    }
    return node;
}

bool FilePane::isUnlisted(const QTreeWidgetItem *node)
{
    return node && node->data(0, UnlistedRole).toBool();
}

void FilePane::listIfUnlisted(QTreeWidgetItem *node)
{
    if (isUnlisted(node))
        addFolderNodes(node);
}

bool FilePane::isFolderNode(const QTreeWidgetItem *item)
{
    return item && !item->data(0, NoteRole).toBool();
}

void FilePane::driveChanged()
{
    if (!Drive1 || Drive1->currentIndex() < 0)
        return;
    QString root = Drive1->currentData().toString();
    if (root.isEmpty())
        root = Drive1->currentText();
    fillFolderTree(root);
    if (QTreeWidgetItem *top = tvw2->topLevelItem(0)) {
        tvw2->setCurrentItem(top);
        top->setExpanded(true);
        refreshFileList();
    }
}

// ---- folder tree ----

void FilePane::fillFolderTree(const QString &root)
{
    addFolderNodes(addRootNode(root));
}

QTreeWidgetItem *FilePane::addRootNode(const QString &root)
{
    Filling filling(m_filling);
    ++m_treeFill;
    m_unlisted.clear();
    tvw2->clear();
    m_followSelected = true;
    m_folderNodeCounter = 1;
    // The style's folder icon is looked up once: each look-up asks the icon theme again.
    m_folderIcon = tvw2->style()->standardIcon(QStyle::SP_DirIcon);
    QString r = root;
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    auto *node = new QTreeWidgetItem(tvw2);
    node->setText(0, r);
    node->setData(0, KeyRole, QStringLiteral("1k"));
    node->setData(0, TagRole, r);
    node->setData(0, UnlistedRole, true);
    node->setIcon(0, tvw2->style()->standardIcon(QStyle::SP_DriveHDIcon));
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

QTreeWidgetItem *FilePane::makeFolderNode(const QString &path)
{
    Filling filling(m_filling);
    ++m_folderNodeCounter;
    auto *node = new QTreeWidgetItem;
    node->setText(0, folderName(path));
    node->setData(0, KeyRole, QStringLiteral("k%1").arg(m_folderNodeCounter));
    node->setData(0, TagRole, path);
    if (m_folderIcon.isNull())
        m_folderIcon = tvw2->style()->standardIcon(QStyle::SP_DirIcon);
    node->setIcon(0, m_folderIcon);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

QTreeWidgetItem *FilePane::addLocalFolderNode(QTreeWidgetItem *parent, const QString &path)
{
    Filling filling(m_filling);
    QTreeWidgetItem *node = makeFolderNode(path);
    parent->addChild(node);
    return node;
}

void FilePane::addFolderNodes(QTreeWidgetItem *node, std::function<void()> then)
{
    TreeListing *listing = readFolderNode(node, true);
    if (listing && then)
        listing->then.push_back(std::move(then));
}

FilePane::TreeListing *FilePane::treeListingOf(const QTreeWidgetItem *node)
{
    for (TreeListing &listing : m_treeListings) {
        if (listing.node == node)
            return &listing;
    }
    return nullptr;
}

FilePane::TreeListing *FilePane::treeListingById(quint64 id)
{
    for (TreeListing &listing : m_treeListings) {
        if (listing.id == id)
            return &listing;
    }
    return nullptr;
}

FilePane::TreeListing *FilePane::readFolderNode(QTreeWidgetItem *node, bool merge, bool fresh)
{
    if (!isFolderNode(node))
        return nullptr;
    TreeListing carried;
    if (TreeListing *running = treeListingOf(node)) {
        if (running->merge || !merge)
            return running;
        // A count under way becomes a reading that adds the subfolders too.
        carried.sayCounts = running->sayCounts;
        m_treeLoader->cancel(running->ticket);
        m_treeListings.erase(m_treeListings.begin() + (running - m_treeListings.data()));
    }
    TreeListing listing;
    listing.node = node;
    listing.merge = merge;
    listing.sayCounts = carried.sayCounts;
    if (merge) {
        Filling filling(m_filling);
        // The lines a reading left below the node go; the folder nodes there stay where they are.
        for (int i = node->childCount() - 1; i >= 0; --i) {
            if (!isFolderNode(node->child(i)))
                delete node->child(i);
        }
        for (int i = 0; i < node->childCount(); ++i)
            listing.present.insert(tagOf(node->child(i)));
        listing.placeholder = new QTreeWidgetItem;
        listing.placeholder->setText(0, QStringLiteral("正在读取…"));
        listing.placeholder->setData(0, NoteRole, true);
        listing.placeholder->setFlags(Qt::NoItemFlags);
        node->addChild(listing.placeholder);
    }
    // The answers name the reading by a number of the pane's own, known before the loader's ticket is.
    listing.id = ++m_treeListingSerial;
    const quint64 id = listing.id;
    listing.ticket = m_treeLoader->list(
        tagOf(node), [this, id](const QStringList &names) { folderBatch(id, names); },
        [this, id](const FolderTreeLoader::Outcome &outcome) { folderRead(id, outcome); }, fresh);
    // As many folders as the bound allows are being read (a hung mount holds them): this one waits, and says so.
    if (listing.placeholder && m_treeLoader->waitsForThread(listing.ticket))
        listing.placeholder->setText(0, QStringLiteral("等待读取（其他目录的读取还没有结束）…"));
    m_treeListings.push_back(std::move(listing));
    return &m_treeListings.back();
}

void FilePane::folderBatch(quint64 id, const QStringList &names)
{
    TreeListing *listing = treeListingById(id);
    if (!listing || !listing->merge)
        return;
    QTreeWidgetItem *node = listing->node;
    const ViewAnchor anchor = anchorSelected(node);
    {
        Filling filling(m_filling);
        const QString folder = tagOf(node);
        int at = listing->lastPlaced ? node->indexOfChild(listing->lastPlaced) + 1 : 0;
        QList<QTreeWidgetItem *> batch;
        for (const QString &name : names) {
            const QString path = joinPath(folder, name);
            QTreeWidgetItem *there = nullptr;
            if (listing->present.contains(path)) {
                for (int i = 0; i < node->childCount() && !there; ++i) {
                    if (tagOf(node->child(i)) == path)
                        there = node->child(i);
                }
            }
            if (there) {
                // A node that was there keeps its place, its selection and its open state; the others come in
                // around it in the listing's order.
                node->insertChildren(at, batch);
                batch.clear();
                listing->lastPlaced = there;
                at = node->indexOfChild(there) + 1;
            } else {
                QTreeWidgetItem *made = makeFolderNode(path);
                batch << made;
                listing->lastPlaced = made;
            }
        }
        // In one insertion: one by one, each would lay out the tree again.
        node->insertChildren(at, batch);
    }
    restoreAnchor(anchor);
}

void FilePane::folderRead(quint64 id, const FolderTreeLoader::Outcome &outcome)
{
    TreeListing *found = treeListingById(id);
    if (!found)
        return;
    TreeListing listing = std::move(*found);
    m_treeListings.erase(m_treeListings.begin() + (found - m_treeListings.data()));
    QTreeWidgetItem *node = listing.node;
    const QString folder = tagOf(node);
    const ViewAnchor anchor = anchorSelected(node);
    {
        Filling filling(m_filling);
        delete listing.placeholder;
    }
    using Kind = FolderTreeLoader::Outcome::Kind;
    const bool selected = tvw2->currentItem() == node;
    if (outcome.kind == Kind::gone && isUnlisted(node) && node->parent()) {
        // A folder on the start's path that is gone (the kept folder, since removed): its node goes, the
        // selection going up to the folder above it.
        QTreeWidgetItem *parent = node->parent();
        bool holdsSelection = false;
        for (QTreeWidgetItem *n = tvw2->currentItem(); n && !holdsSelection; n = n->parent())
            holdsSelection = n == node;
        {
            Filling filling(m_filling);
            delete node;
        }
        if (holdsSelection) {
            tvw2->setCurrentItem(parent);
            tvw2->scrollToItem(parent);
            refreshFileList();
        }
        return;
    }
    if (outcome.kind != Kind::listed) {
        // A folder that could not be read is said so, in panel 1 and below its node: never shown as empty. One
        // that went away under the pane (a disk pulled out, a folder removed by another program) is such a folder.
        if (listing.merge) {
            Filling filling(m_filling);
            auto *note = new QTreeWidgetItem;
            note->setText(0, QStringLiteral("无法读取: ") + outcome.reason);
            note->setData(0, NoteRole, true);
            note->setFlags(Qt::NoItemFlags);
            node->addChild(note);
            node->setData(0, UnlistedRole, true);
        }
        // The file list's own failure in this folder, said already, is what panel 1 keeps: the tree's is below
        // its node.
        if (!(m_listFailed && folder == m_listFolder))
            status(QStringLiteral("settvwsub: 无法读取目录 ") + folder + QStringLiteral(": ") + outcome.reason);
        restoreAnchor(anchor);
        return;
    }
    if (listing.merge) {
        Filling filling(m_filling);
        node->setData(0, UnlistedRole, QVariant());
        node->setData(0, ListedRole, true);
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    restoreAnchor(anchor);
    // Said only while panel 1 still shows what the click left there: a line written since (an import's count)
    // stays.
    if (listing.sayCounts && selected && (!statusShown || statusShown().isEmpty()))
        status(QString::number(outcome.files) + QStringLiteral("个文件, ") + QString::number(outcome.folders) +
               QStringLiteral("个子目录."));
    for (const std::function<void()> &then : listing.then)
        then();
}

void FilePane::treeRowsGoing(QTreeWidgetItem *parent, int first, int last)
{
    // Whether item is one of the rows going, or lies below one.
    const auto going = [&](QTreeWidgetItem *item) {
        for (QTreeWidgetItem *n = item; n; n = n->parent()) {
            if (n->parent() != parent)
                continue;
            const int row = parent ? parent->indexOfChild(n) : tvw2->indexOfTopLevelItem(n);
            return row >= first && row <= last;
        }
        return false;
    };
    for (auto it = m_treeListings.begin(); it != m_treeListings.end();) {
        if (going(it->node)) {
            m_treeLoader->cancel(it->ticket);
            it = m_treeListings.erase(it);
            continue;
        }
        if (it->node == parent) {
            if (it->placeholder && going(it->placeholder))
                it->placeholder = nullptr;
            if (it->lastPlaced && going(it->lastPlaced))
                it->lastPlaced = first > 0 ? parent->child(first - 1) : nullptr;
        }
        ++it;
    }
}

void FilePane::dropTreeListings()
{
    for (const TreeListing &listing : m_treeListings)
        m_treeLoader->cancel(listing.ticket);
    m_treeListings.clear();
}

FilePane::ViewAnchor FilePane::anchorSelected(const QTreeWidgetItem *filling) const
{
    ViewAnchor anchor;
    if (!m_followSelected || !tvw2->currentItem())
        return anchor;
    // Only a folder filling above the selected one moves it: one the user opened elsewhere shows its own folders.
    bool above = false;
    for (const QTreeWidgetItem *n = tvw2->currentItem()->parent(); n && !above; n = n->parent())
        above = n == filling;
    if (!above)
        return anchor;
    anchor.node = tvw2->currentItem();
    const QRect rect = tvw2->visualItemRect(anchor.node);
    anchor.top = rect.top();
    anchor.shown = rect.isValid() && tvw2->viewport()->rect().intersects(rect);
    return anchor;
}

void FilePane::restoreAnchor(const ViewAnchor &anchor)
{
    // The node may have gone meanwhile; only the one still selected is followed.
    if (!anchor.node || !m_followSelected || tvw2->currentItem() != anchor.node)
        return;
    if (!anchor.shown) {
        tvw2->scrollToItem(anchor.node);
        return;
    }
    const int moved = tvw2->visualItemRect(anchor.node).top() - anchor.top;
    if (moved != 0) {
        QScrollBar *bar = tvw2->verticalScrollBar();
        bar->setValue(bar->value() + moved);
    }
}

void FilePane::showSelectedFolder()
{
    QTreeWidgetItem *node = selectedFolderNode();
    if (!isFolderNode(node))
        return;
    status(QString());
    const QString folder = tagOf(node);
    if (showTitle)
        showTitle(folder);
    m_followSelected = true;
    bool childless = true;
    for (int i = 0; i < node->childCount() && childless; ++i)
        childless = !isFolderNode(node->child(i));
    // The counts come with the folder's reading, away from the window, and are said once read.
    TreeListing *listing = nullptr;
    if (childless || isUnlisted(node)) {
        listing = readFolderNode(node, true);
        node->setExpanded(true);
    } else {
        listing = readFolderNode(node, false);
    }
    if (listing)
        listing->sayCounts = true;
    // The counts come with the file list's own reading too, off the window thread: whichever ends last says them.
    listFolderFiles(folder, true);
}

void FilePane::refreshFolderNode(QTreeWidgetItem *node)
{
    if (!isFolderNode(node))
        return;
    // A reading under way answers for what the folder held before: it ends, and the folder is read again.
    if (TreeListing *running = treeListingOf(node)) {
        m_treeLoader->cancel(running->ticket);
        m_treeListings.erase(m_treeListings.begin() + (running - m_treeListings.data()));
    }
    ModPublic::removeChildNodes(tvw2, node);
    // Read anew: a reading that began before the change would answer for the folder as it was.
    readFolderNode(node, true, true);
    node->setExpanded(true);
}

void FilePane::gotoParentFolder()
{
    QTreeWidgetItem *node = selectedFolderNode();
    QTreeWidgetItem *parent = node ? node->parent() : nullptr;
    if (!parent) {
        // The tree starts at the place chosen in the list above it (a disk, the home folder): what lies above is
        // reached there.
        if (node)
            status(QStringLiteral("<") + tagOf(node) +
                   QStringLiteral(">已在目录树的最上级，别的目录请在上方的列表中选择"));
        return;
    }
    parent->setExpanded(false);
    tvw2->setCurrentItem(parent);
    tvw2->scrollToItem(parent);
    showSelectedFolder();
}

void FilePane::gotoNextFolder()
{
    QTreeWidgetItem *node = selectedFolderNode();
    QTreeWidgetItem *parent = node ? node->parent() : nullptr;
    if (!parent)
        return;
    QTreeWidgetItem *grand = parent->parent();
    QTreeWidgetItem *next = nullptr;
    // The parent's siblings are read first when the start left them unread; the move is made once they are,
    // if the user has not chosen another folder meanwhile.
    if (isUnlisted(grand)) {
        addFolderNodes(grand, [this, from = tagOf(node)] {
            if (selectedFolder() == from)
                gotoNextFolder();
        });
        return;
    }
    if (grand)
        next = grand->child(grand->indexOfChild(parent) + 1);
    else
        next = tvw2->topLevelItem(tvw2->indexOfTopLevelItem(parent) + 1);
    if (!isFolderNode(next))
        return;
    next->setExpanded(false);
    tvw2->setCurrentItem(next);
    tvw2->scrollToItem(next);
    showSelectedFolder();
}

FilePane::FolderMade FilePane::insertLocalFolder(QTreeWidgetItem *node)
{
    if (!node || !node->parent())
        return FolderMade::nothing;
    QTreeWidgetItem *parent = node->parent();
    const QString name =
        InputBox::ask(tvw2->window(), QStringLiteral("请输入目录名"), QStringLiteral("提示"), node->text(0));
    if (name.isEmpty())
        return FolderMade::nothing;
    if (!isPlainName(name)) {
        status(QStringLiteral("目录名<") + name + QStringLiteral(">不能含有\"/\", 也不能是\".\"或\"..\"!"));
        return FolderMade::refused;
    }
    const QString path = joinPath(tagOf(parent), name);
    struct Made
    {
        QString refusal;
        int error = 0;
        bool existed = false;
        bool isFolder = false;
        int syncError = 0;
    };
    const std::optional<Made> done = disk().run<Made>(QStringLiteral("正在建立目录<%1>…").arg(path), [path] {
        Made m;
        // The door is asked for the very name made: a folder at a library's companion name locks it out.
        m.refusal = dao::HeldFiles::writeRefusal(path);
        if (!m.refusal.isEmpty())
            return m;
        if (const int fault = platform::IoFault::check(platform::IoFault::Write, path)) {
            m.error = fault;
            return m;
        }
        const QByteArray disk = platform::pathOnDisk(path);
        if (::mkdir(disk.constData(), 0777) != 0) {
            m.error = errno;
            if (m.error == EEXIST) {
                m.existed = true;
                struct stat st = {};
                m.isFolder = ::stat(disk.constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            return m;
        }
        // Shown only once its name is on disk in the folder holding it.
        m.syncError = platform::syncFolderOf(path);
        return m;
    });
    if (!done)
        return FolderMade::refused;
    if (!done->refusal.isEmpty()) {
        status(done->refusal);
        return FolderMade::refused;
    }
    if (done->existed && !done->isFolder) {
        status(QStringLiteral("目录<") + path + QStringLiteral(">不能建立：已有同名的文件。"));
        return FolderMade::refused;
    }
    if (done->error != 0 && !done->existed) {
        status(QStringLiteral("目录<") + path + QStringLiteral(">不能建立：") + platform::IoFault::reason(done->error));
        return FolderMade::refused;
    }
    // A folder there already gets no second node: its own is selected.
    QTreeWidgetItem *target = nullptr;
    for (int i = 0; i < parent->childCount() && !target; ++i) {
        if (tagOf(parent->child(i)) == path)
            target = parent->child(i);
    }
    if (!target) {
        target = addLocalFolderNode(parent, path);
        // A reading of the folder under way may meet the new one: it keeps this node.
        if (TreeListing *running = treeListingOf(parent))
            running->present.insert(path);
    }
    tvw2->setCurrentItem(target);
    followTreeSelection();
    if (done->existed) {
        status(QStringLiteral("目录<") + path + QStringLiteral(">已经存在，没有建立新目录。"));
        return FolderMade::existed;
    }
    if (done->syncError != 0) {
        // Made, but its name may not survive a power cut: in doubt, in the words every such write has.
        status(writeOutcome::unknown(1, platform::IoFault::reason(done->syncError))
                   .told(QString(), QString(), QStringLiteral("目录<") + path + QStringLiteral(">"),
                         QStringLiteral("建立"), QString(), QStringLiteral("目录")));
        return FolderMade::refused;
    }
    return FolderMade::made;
}

// ---- file list ----

QString FilePane::sizeText(qint64 bytes)
{
    return clsFilePath().lenKstr(bytes, true);
}

bool FilePane::isPlainName(const QString &name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t != QLatin1String(".") && t != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

QString FilePane::typeText(const QString &fileName)
{
    return FileTypeByName::describe(fileName);
}

void FilePane::fillFileList(const QString &folder)
{
    listFolderFiles(folder, false);
}

void FilePane::refreshFileList()
{
    const QString folder = selectedFolder();
    // A reading again: the place the list had, or the one an earlier reading again has not put back yet.
    std::optional<ListPlace> place;
    if (!folder.isEmpty() && folder == m_listFolder)
        place = m_keptPlace && m_keptPlaceFill == m_fillSerial ? m_keptPlace : listPlace();
    listFolderFiles(folder, false);
    m_keptPlace = place;
    m_keptPlaceFill = m_fillSerial;
}

QAbstractItemView *FilePane::shownList() const
{
    if (m_view != 3 && ListView1Icons)
        return ListView1Icons;
    return ListView1;
}

void FilePane::keepUserScrolls(QAbstractItemView *view)
{
    // The user's own scrolling (wheel, bar, its keys) while the list is read again: it stays where the user put it.
    for (QScrollBar *bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] {
            if (m_keptPlace)
                m_keptPlace->scrolled = true;
        });
}

FilePane::ListPlace FilePane::listPlace() const
{
    ListPlace place;
    place.selected = selectedFileNames();
    place.selected.sort();
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid())
        place.current = m_files->name(current.row());
    const QAbstractItemView *shown = shownList();
    place.top = shown->verticalScrollBar()->value();
    place.left = shown->horizontalScrollBar()->value();
    return place;
}

void FilePane::restoreListPlace(const ListPlace &place)
{
    // One pass over the rows for the selection, one look for the current row: not a search per selected file.
    m_selection->setRuns(m_files->rowsNamed(place.selected));
    const int current = place.current.isEmpty() ? -1 : m_files->rowOfName(place.current);
    if (current >= 0)
        m_selection->setCurrentIndex(m_files->index(current, FileListModel::NameColumn), QItemSelectionModel::NoUpdate);
    if (place.scrolled)
        return;
    // After the current row is set, which scrolls to it: the view's rows are laid out first, so that the bars
    // reach as far as they did.
    QAbstractItemView *shown = shownList();
    shown->doItemsLayout();
    shown->verticalScrollBar()->setValue(place.top);
    shown->horizontalScrollBar()->setValue(place.left);
}

bool FilePane::fileListReading() const
{
    return m_lister->reading() || m_listEnd.has_value();
}

QString FilePane::fileListNote() const
{
    return m_listNote && !m_listNote->isHidden() ? m_listNote->text() : QString();
}

void FilePane::listFolderFiles(const QString &folder, bool sayCounts)
{
    m_keptPlace.reset();
    {
        Filling filling(m_filling);
        m_files->clear(folder);
    }
    m_pendingRows.clear();
    m_pendingFrom = 0;
    m_listEnd.reset();
    m_rowsTurn->stop();
    ++m_fillSerial;
    m_flushPosted = false;
    m_listFolder = folder;
    m_listFailed = false;
    m_sayCounts = sayCounts;
    if (folder.isEmpty()) {
        m_lister->cancel();
        showListNote(QString());
        if (fileListRefreshed)
            fileListRefreshed();
        emit fileListFilled();
        return;
    }
    // The names are measured on the worker, in the list's font now.
    m_lister->measure = m_files->nameMeasure();
    m_lister->list(folder);
    showListNote(m_lister->waitsForThread() ? QStringLiteral("等待读取（其他目录的读取还没有结束）…")
                                            : QStringLiteral("正在读取…"));
}

void FilePane::addFileRows(const std::vector<FileListLoader::File> &files)
{
    m_pendingRows.insert(m_pendingRows.end(), files.begin(), files.end());
    if (m_flushPosted || m_rowsTurn->isActive())
        return;
    m_flushPosted = true;
    const quint64 fill = m_fillSerial;
    LongCommand::atNextMessage(this, [this, fill] {
        if (fill == m_fillSerial)
            flushFileRows();
    });
}

void FilePane::flushFileRows()
{
    m_flushPosted = false;
    const size_t waiting = m_pendingRows.size() - m_pendingFrom;
    if (waiting > 0) {
        // A bounded share a turn, so that keys and paints come between: the rest goes in at the next turns.
        const size_t take = std::min(waiting, m_rowsPerTurn);
        QElapsedTimer took;
        took.start();
        {
            Filling filling(m_filling);
            // While rows are selected, new rows gather after the others, in the order read, and go to their
            // places at the end: a batch merged into its places would move a kept index per selected row (and
            // cut the selection into a run per row between), every share again.
            const bool selected = m_selection->anySelected();
            m_files->add(m_pendingRows.data() + m_pendingFrom, take,
                         selected ? FileListModel::Arrival::AtTheEnd : FileListModel::Arrival::InPlace);
        }
        // The next share is what this one's pace fits into about kRowsTurnMs, on this machine as busy as it is
        // now, at most half or twice this one; a short share (the first, the last) tells too little to go by.
        const double perRow =
            std::max<double>(1.0, static_cast<double>(took.nsecsElapsed()) / static_cast<double>(take));
        const size_t fits = static_cast<size_t>(static_cast<double>(kRowsTurnMs) * 1e6 / perRow);
        if (take == m_rowsPerTurn)
            m_rowsPerTurn = std::clamp(fits, std::max(kRowsPerTurnLeast, m_rowsPerTurn / 2),
                                       std::min(kRowsPerTurnMost, m_rowsPerTurn * 2));
        m_pendingFrom += take;
        if (m_pendingFrom == m_pendingRows.size()) {
            m_pendingRows.clear();
            m_pendingFrom = 0;
        } else if (m_pendingFrom * 2 > m_pendingRows.size()) {
            // Rows taken are given back now and then, each moved once on the whole.
            m_pendingRows.erase(m_pendingRows.begin(),
                                m_pendingRows.begin() + static_cast<std::ptrdiff_t>(m_pendingFrom));
            m_pendingFrom = 0;
        }
        showListNote(QStringLiteral("正在读取…已列出%1个文件").arg(m_files->listed()));
    }
    if (m_pendingFrom < m_pendingRows.size()) {
        m_rowsTurn->start();
        return;
    }
    if (m_listEnd) {
        const FileListLoader::End end = *m_listEnd;
        m_listEnd.reset();
        fileListEnded(end);
    }
}

void FilePane::fileListEnded(const FileListLoader::End &end)
{
    if (m_pendingFrom < m_pendingRows.size()) {
        // Said once the rows read before it are in the list.
        m_listEnd = end;
        return;
    }
    {
        Filling filling(m_filling);
        m_files->placeGathered();
    }
    if (m_keptPlace && m_keptPlaceFill == m_fillSerial) {
        const ListPlace place = *m_keptPlace;
        m_keptPlace.reset();
        restoreListPlace(place);
    }
    if (end.error != 0) {
        // What was read stays, and the list says it is not whole; a folder that could not be read at all is
        // never shown as an empty one.
        const QString reason = platform::IoFault::reason(end.error);
        m_listFailed = true;
        const int listed = m_files->listed();
        if (listed == 0) {
            showListNote(QStringLiteral("无法读取：") + reason);
            status(QStringLiteral("setlvw: 无法读取目录 ") + m_listFolder + QStringLiteral(": ") + reason);
        } else {
            showListNote(QStringLiteral("没有读完：%1（已列出%2个文件）").arg(reason).arg(listed));
            status(QStringLiteral("setlvw: 目录 %1 没有读完（已列出%2个文件）: %3")
                       .arg(m_listFolder)
                       .arg(listed)
                       .arg(reason));
        }
    } else {
        showListNote(QString());
        if (m_sayCounts && !end.missing)
            status(QString::number(end.files) + QStringLiteral("个文件, ") + QString::number(end.folders) +
                   QStringLiteral("个子目录."));
    }
    if (fileListRefreshed)
        fileListRefreshed();
    emit fileListFilled();
}

void FilePane::showListNote(const QString &text)
{
    if (text.isEmpty()) {
        if (m_listNote)
            m_listNote->hide();
        return;
    }
    if (!m_listNote) {
        m_listNote = new QLabel(ListView1->viewport());
        m_listNote->setObjectName(QStringLiteral("ListView1Note"));
        m_listNote->setWordWrap(true);
        m_listNote->setAutoFillBackground(true);
        m_listNote->setFrameShape(QFrame::StyledPanel);
        m_listNote->setMargin(2);
        m_listNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_listNote->setText(text);
    placeListNote();
    m_listNote->show();
}

void FilePane::placeListNote()
{
    if (!m_listNote)
        return;
    QWidget *host = m_view != 3 && ListView1Icons ? ListView1Icons->viewport() : ListView1->viewport();
    if (m_listNote->parentWidget() != host) {
        const bool shown = !m_listNote->isHidden();
        m_listNote->setParent(host);
        m_listNote->setVisible(shown);
    }
    // In the bottom left corner, as wide as its text where the list leaves room, else wrapped.
    const int room = std::max(40, host->width() - 8);
    const QMargins margins = m_listNote->contentsMargins();
    const int line = m_listNote->fontMetrics().horizontalAdvance(m_listNote->text()) + 2 * m_listNote->margin() +
                     margins.left() + margins.right() + 2;
    const int width = std::min(room, line);
    const int height = width >= line ? m_listNote->fontMetrics().height() + 2 * m_listNote->margin() + margins.top() +
                                           margins.bottom() + 2
                                     : m_listNote->heightForWidth(width);
    m_listNote->setGeometry(4, std::max(0, host->height() - height - 4), width, height);
    m_listNote->raise();
}

void FilePane::setFileListView(int view)
{
    if (view < 0 || view > 3)
        return;
    m_view = view;
    if (view == 3) {
        if (ListView1Icons) {
            ListView1Icons->hide();
            // A hidden icon view would lay out every row again at each batch.
            ListView1Icons->setModel(nullptr);
        }
        m_files->setLargeIcons(false);
        ListView1->show();
        placeListNote();
        return;
    }
    if (!ListView1Icons) {
        ListView1Icons = new FileListIconView(ListView1->parentWidget());
        ListView1Icons->setObjectName(QStringLiteral("ListView1Icons"));
        ListView1Icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A click takes a file's whole row, as in the details view that shares the selection.
        ListView1Icons->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Laid out a thousand icons at a time between the user's input: a batch of rows starts the layout again.
        ListView1Icons->setLayoutMode(QListView::Batched);
        ListView1Icons->setBatchSize(1000);
        if (QBoxLayout *box = boxLayoutHolding(ListView1->parentWidget()->layout(), ListView1)) {
            const int at = box->indexOf(ListView1);
            box->insertWidget(at + 1, ListView1Icons, box->stretch(at));
        }
        ListView1Icons->installEventFilter(this);
        ListView1Icons->viewport()->installEventFilter(this);
        connect(ListView1Icons, &QAbstractItemView::doubleClicked, this, [this] { listDoubleClick(); });
        keepUserScrolls(ListView1Icons);
    }
    if (ListView1Icons->model() != m_files) {
        // The same rows and the same selection as the details view.
        ListView1Icons->setModel(m_files);
        QItemSelectionModel *own = ListView1Icons->selectionModel();
        ListView1Icons->setSelectionModel(ListView1->selectionModel());
        delete own;
    }
    m_files->setLargeIcons(view == 0);
    const int px = view == 0 ? 32 : 16;
    ListView1Icons->setIconSize(QSize(px, px));
    if (view == 0) {
        ListView1Icons->setViewMode(QListView::IconMode);
        ListView1Icons->setFlow(QListView::LeftToRight);
    } else {
        ListView1Icons->setViewMode(QListView::ListMode);
        ListView1Icons->setFlow(view == 1 ? QListView::LeftToRight : QListView::TopToBottom);
    }
    // The grids' cells fit the longest name, wrapped under or beside its icon; the list's items are one line.
    ListView1Icons->setWrappedNames(view != 2);
    ListView1Icons->setWrapping(true);
    ListView1Icons->setMovement(m_autoArrange || view == 2 ? QListView::Static : QListView::Free);
    ListView1Icons->setResizeMode(QListView::Adjust);
    ListView1->hide();
    ListView1Icons->show();
    placeListNote();
}

void FilePane::toggleAutoArrange()
{
    m_autoArrange = !m_autoArrange;
    if (ListView1Icons && m_view != 3) {
        ListView1Icons->setMovement(m_autoArrange ? QListView::Static : QListView::Free);
        if (m_autoArrange)
            ListView1Icons->doItemsLayout();
    }
}

namespace {
std::function<void()> g_sortSeam;
} // namespace

void FilePane::setSortSeam(std::function<void()> seam)
{
    g_sortSeam = std::move(seam);
}

void FilePane::sortFileList(int column)
{
    Filling filling(m_filling);
    // The order of 300,000 rows takes a fifth of a second to work out: a worker does it, waited for here a moment
    // with no message turn, then inside a command's scope, where the window paints, says it sorts and holds input
    // off, so that no click or key acts on a row about to move. The types an order by type needs are found here,
    // a share a turn.
    std::optional<LongCommand> command;
    std::optional<WaitCursor> busy;
    QElapsedTimer clock;
    clock.start();
    bool said = false;
    const auto turn = [&](const std::function<bool()> &done) {
        if (!command) {
            command.emplace(ListView1->window());
            busy.emplace();
        }
        if (!said && clock.elapsed() >= kSortSaidAfterMs) {
            status(QStringLiteral("正在排序…"));
            said = true;
        }
        if (done)
            platform::pumpMessagesUntil(20, done);
        else
            platform::pumpMessages();
    };
    const Qt::SortOrder order = m_sortOrder;
    if (column == FileListModel::TypeColumn)
        while (!m_files->learnTypes(kTypesPerTurn))
            turn({});
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        FileListModel::Sorted sorted;
    };
    auto answer = std::make_shared<Answer>();
    std::thread([answer, work = m_files->sortWork(column, order), seam = g_sortSeam] {
        if (seam)
            seam();
        FileListModel::Sorted sorted = work();
        {
            const std::lock_guard lock(answer->mutex);
            answer->sorted = std::move(sorted);
            answer->done = true;
        }
        answer->ended.notify_all();
        // Wakes the wait's turn of messages.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    }).detach();
    const auto done = [&answer] {
        const std::lock_guard lock(answer->mutex);
        return answer->done;
    };
    {
        std::unique_lock lock(answer->mutex);
        answer->ended.wait_for(lock, std::chrono::milliseconds(kSortAtOnceMs), [&answer] { return answer->done; });
    }
    while (!done())
        turn(done);
    // Rows that came meanwhile (none: their batches wait for the scope's end) would make the answer stale; the
    // order is then worked out here.
    if (!m_files->takeSorted(std::move(answer->sorted)))
        m_files->sort(column, order);
    if (said)
        status(QString());
    // The header view flips its own indicator at a click; it says the list's order.
    ListView1->horizontalHeader()->setSortIndicator(column, order);
}

void FilePane::sortAscending()
{
    m_sortOrder = Qt::AscendingOrder;
    sortFileList(m_files->sortColumn());
}

void FilePane::sortDescending()
{
    m_sortOrder = Qt::DescendingOrder;
    sortFileList(m_files->sortColumn());
}

void FilePane::columnClick(int column)
{
    if (column < 0 || column >= FileListModel::ColumnCount)
        return;
    // The order reverses from the pane's own whichever column was clicked.
    m_sortOrder = m_sortOrder == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    sortFileList(column);
}

void FilePane::selectAll()
{
    // One range over every row, whichever view shows them: they share the selection.
    ListView1->selectAll();
}

// ---- renames in place ----

bool FilePane::renameFolderNode(QTreeWidgetItem *node, const QString &newName)
{
    if (!node)
        return false;
    const QString oldPath = tagOf(node);
    const QString oldText = node->parent() ? folderName(oldPath) : oldPath;
    const auto restore = [&] {
        Filling filling(m_filling);
        node->setText(0, oldText);
    };
    if (newName.trimmed().isEmpty()) {
        restore();
        QTimer::singleShot(0, tvw2, [tree = tvw2, node] { tree->editItem(node, 0); });
        return false;
    }
    if (newName == oldText)
        return true;
    if (!node->parent()) {
        restore();
        return false;
    }
    if (!isPlainName(newName)) {
        restore();
        status(QStringLiteral("目录名<") + newName + QStringLiteral(">不能含有\"/\", 也不能是\".\"或\"..\"!"));
        return false;
    }
    const QString newPath = joinPath(parentFolderOf(oldPath), newName);
    const std::optional<int> synced = renameOnDisk(QStringLiteral("目录"), oldPath, newPath);
    if (!synced) {
        restore();
        return false;
    }
    {
        Filling filling(m_filling);
        node->setText(0, newName);
        node->setData(0, TagRole, newPath);
    }
    // The child nodes name paths under the old name: read them again.
    if (node->childCount() > 0) {
        const bool expanded = node->isExpanded();
        ModPublic::removeChildNodes(tvw2, node);
        addFolderNodes(node);
        node->setExpanded(expanded);
    }
    // The list showed the folder under its old name (or one below it): it shows the selected folder again.
    followTreeSelection();
    if (*synced != 0) {
        status(changeInDoubt(
            QStringLiteral("目录<") + oldPath + QStringLiteral(">改名为<") + newName + QStringLiteral(">"), *synced));
        return false;
    }
    return true;
}

bool FilePane::renameFileRow(const QModelIndex &row, const QString &newName)
{
    if (!row.isValid() || row.model() != m_files)
        return false;
    const QPersistentModelIndex kept(row.siblingAtColumn(0));
    const QString oldPath = m_files->path(row.row());
    clsFilePath fp;
    const QString oldName = fp.GetFileName(oldPath);
    if (newName.trimmed().isEmpty()) {
        QTimer::singleShot(0, ListView1, [list = ListView1, kept] {
            if (kept.isValid())
                list->edit(kept);
        });
        return false;
    }
    if (newName == oldName)
        return true;
    if (!isPlainName(newName)) {
        status(QStringLiteral("文件名<") + newName + QStringLiteral(">不能含有\"/\", 也不能是\".\"或\"..\"!"));
        return false;
    }
    // The file stays in its own folder, whatever folder the tree shows.
    const QString newPath = fp.getFilePathName(oldPath) + newName;
    const std::optional<int> synced = renameOnDisk(QStringLiteral("文件"), oldPath, newPath);
    if (!synced)
        return false;
    // A batch taken in meanwhile may have moved the row.
    if (kept.isValid() && m_files->path(kept.row()) == oldPath) {
        Filling filling(m_filling);
        m_files->setName(kept.row(), newName);
    }
    // The row shows what the disk has now.
    if (*synced != 0) {
        status(changeInDoubt(
            QStringLiteral("文件<") + oldPath + QStringLiteral(">改名为<") + newName + QStringLiteral(">"), *synced));
        return false;
    }
    return true;
}

bool FilePane::renameEntry(const QString &oldPath, const QString &newPath, QString *refusal, const QString &kind)
{
    // The door is asked for the name the entry takes, as for any name a write makes.
    QString why = dao::HeldFiles::writeRefusal(newPath);
    if (why.isEmpty()) {
        errno = 0;
        if (clsFilePath().renameFile(oldPath, newPath))
            return true;
        const int error = errno; // the failed step's, read at once
        why = clsFilePath::heldRefusal(oldPath);
        if (why.isEmpty())
            why = kind + QStringLiteral("<") + oldPath + QStringLiteral(">改名失败: ") +
                  (error != 0 ? platform::IoFault::reason(error) : QStringLiteral("系统没有给出原因"));
    }
    if (refusal)
        *refusal = why;
    return false;
}

QString FilePane::changeInDoubt(const QString &what, int error)
{
    return writeOutcome::unknown(1, platform::IoFault::reason(error))
        .told(QString(), QString(), what, QStringLiteral("写入磁盘"), QString(), QStringLiteral("目录"));
}

std::optional<int> FilePane::renameOnDisk(const QString &kind, const QString &oldPath, const QString &newPath)
{
    struct Renamed
    {
        QString refusal;
        bool renamed = false;
        int syncError = 0;
    };
    const std::optional<Renamed> done = disk().run<Renamed>(
        QStringLiteral("正在把") + kind + QStringLiteral("<%1>改名…").arg(oldPath), [oldPath, newPath, kind] {
            Renamed r;
            r.renamed = renameEntry(oldPath, newPath, &r.refusal, kind);
            // What was renamed stays through a power cut only once its folder is synced.
            if (r.renamed)
                r.syncError = platform::syncFolderOf(newPath);
            return r;
        });
    // Stopped while the disk did not answer: the panel says so.
    if (!done)
        return std::nullopt;
    if (!done->renamed) {
        status(done->refusal.isEmpty() ? kind + QStringLiteral("<") + oldPath + QStringLiteral(">改名失败!")
                                       : done->refusal);
        return std::nullopt;
    }
    return done->syncError;
}

// ---- selection ----

QTreeWidgetItem *FilePane::selectedFolderNode() const
{
    return tvw2->currentItem();
}

QString FilePane::selectedFolder() const
{
    return tagOf(selectedFolderNode());
}

QModelIndex FilePane::selectedFileRow() const
{
    const QModelIndex current = ListView1->currentIndex();
    if (current.isValid() && m_selection->rowSelected(current.row()))
        return current.siblingAtColumn(0);
    // The first selected row in the list's order.
    return m_selection->anySelected() ? m_files->index(m_selection->runs().front().first, 0) : QModelIndex();
}

QString FilePane::selectedFile() const
{
    const QModelIndex row = selectedFileRow();
    return row.isValid() ? m_files->path(row.row()) : QString();
}

QStringList FilePane::selectedFiles() const
{
    QStringList files;
    for (const auto &[top, bottom] : m_selection->runs())
        for (int r = top; r <= bottom; ++r)
            files << m_files->path(r);
    return files;
}

QStringList FilePane::selectedFileNames() const
{
    QStringList names;
    for (const auto &[top, bottom] : m_selection->runs())
        for (int r = top; r <= bottom; ++r)
            names << m_files->name(r);
    return names;
}

QStringList FilePane::allFileNames() const
{
    QStringList names;
    names.reserve(m_files->rowCount());
    for (int i = 0; i < m_files->rowCount(); ++i)
        names << m_files->name(i);
    return names;
}

// ---- events ----

void FilePane::listKey(int key, Qt::KeyboardModifiers mods)
{
    if (key == Qt::Key_A && (mods & Qt::ControlModifier)) {
        selectAll();
    } else if (key == Qt::Key_Backspace) {
        QTreeWidgetItem *node = selectedFolderNode();
        if (node && node->parent())
            tvw2->setCurrentItem(node->parent());
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (openFile)
            openFile();
    } else if (key == Qt::Key_Delete) {
        if (deleteFiles)
            deleteFiles();
    }
}

void FilePane::listDoubleClick()
{
    const QString file = selectedFile();
    if (file.isEmpty())
        return;
    // What the file is decides the road, looked at on a worker: a file on a mount that stopped answering holds
    // only this command, which the user can stop.
    enum class Road { held, library, other };
    const std::optional<Road> road = disk().run<Road>(QStringLiteral("正在查看文件<%1>…").arg(file), [file] {
        // A file of a library this program has open (its index, its log) is no library to open: it takes
        // Enter's road, which refuses it in words where Enter says it.
        if (!dao::HeldFiles::libraryOpenRefusal(file).isEmpty())
            return Road::held;
        // A library another program holds cannot be looked inside: it is still opened as a library, whose
        // open says why it is refused, and not handed to the desktop as some file. The test and the look at
        // its locks wait for the other program one time-out in all.
        const dao::BusyWait oneWait;
        return clsFilePath().isTreeBookDB(file) || !ModPublic::libraryLockRefusal(file).isEmpty() ? Road::library
                                                                                                  : Road::other;
    });
    if (!road)
        return;
    if (*road == Road::library) {
        if (openLibrary)
            openLibrary(file);
    } else if (openFile) {
        openFile();
    }
}

void FilePane::startDragFromTree()
{
    m_dragSource.clear();
    QTreeWidgetItem *node = selectedFolderNode();
    if (!node)
        return;
    auto *data = new QMimeData;
    data->setText(tagOf(node));
    auto *drag = new QDrag(tvw2);
    drag->setMimeData(data);
    m_dragSource = QStringLiteral("tvw2");
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

void FilePane::startDragFromList()
{
    m_dragSource.clear();
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &f : files)
        urls << QUrl::fromLocalFile(f);
    data->setUrls(urls);
    auto *drag = new QDrag(ListView1);
    drag->setMimeData(data);
    m_dragSource = QStringLiteral("listview1");
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

bool FilePane::isOurLibraryNode(const QMimeData *data, QObject *source, int32_t *id) const
{
    QString file;
    int32_t node = 0;
    if (!LibraryNodeMime::read(data, file, node))
        return false;
    const bool ours = m_libraryTree && source && (source == m_libraryTree || source == m_libraryTree->viewport());
    if (!ours || !m_currentLibraryFile || file != m_currentLibraryFile())
        return false;
    if (id)
        *id = node;
    return true;
}

bool FilePane::acceptsLibraryDrag(const QEvent *event) const
{
    const auto *drop = static_cast<const QDropEvent *>(event);
    return isOurLibraryNode(drop->mimeData(), drop->source());
}

bool FilePane::takesFolderTreeDrop(const QMimeData *data, QObject *source, QTreeWidgetItem *node) const
{
    if ((source && (source == tvw2 || source == tvw2->viewport())) || !node)
        return false;
    return isOurLibraryNode(data, source);
}

QTreeWidgetItem *FilePane::folderNodeOf(const QString &folder) const
{
    for (QTreeWidgetItemIterator it(tvw2); *it; ++it)
        if (tagOf(*it) == folder)
            return *it;
    return nullptr;
}

bool FilePane::dropOnFolderTree(const QMimeData *data, QObject *source, QTreeWidgetItem *node)
{
    if (source && (source == tvw2 || source == tvw2->viewport()))
        return false;
    if (!node) {
        status(QStringLiteral("没有选定拖动目标书项。"), 99);
        return false;
    }
    int32_t id = 0;
    if (!isOurLibraryNode(data, source, &id))
        return false;
    if (exportToFolder)
        exportToFolder(QString::number(id) + QStringLiteral("id"), node);
    return true;
}

bool FilePane::treeDragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        QObject *source = e->source();
        const bool fromList = source && (source == ListView1 || source == ListView1->viewport());
        if (acceptsLibraryDrag(event)) {
            m_dropNode = tvw2->itemAt(e->position().toPoint());
            // The line "正在读取…" (or a failure's) is no folder to export into.
            if (!isFolderNode(m_dropNode))
                m_dropNode = nullptr;
            if (m_dropNode)
                tvw2->setCurrentItem(m_dropNode);
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else if (fromList) {
            // Files dragged from the list find no target here; the drop says so.
            m_dropNode = nullptr;
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_dropNode = nullptr;
        return true;
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        QTreeWidgetItem *node = m_dropNode;
        m_dropNode = nullptr;
        e->setDropAction(takesFolderTreeDrop(e->mimeData(), e->source(), node) ? Qt::CopyAction : Qt::IgnoreAction);
        e->accept();
        // The export (its passwords, its lines) runs once the drop has answered its source, into the folder
        // dropped on if its node is still there.
        const QString folder = tagOf(node);
        const QPointer<QObject> source = e->source();
        DropJob::post(this, e->mimeData(), [this, folder, source, dropped = node != nullptr](const QMimeData &data) {
            QTreeWidgetItem *target = dropped ? folderNodeOf(folder) : nullptr;
            // A source that went meanwhile is no longer the library tree: the drop is then refused as any other.
            dropOnFolderTree(&data, source.data(), target);
        });
        return true;
    }
    default:
        return false;
    }
}

bool FilePane::listDragEvent(QEvent *event)
{
    // Only a library node dragged from the library tree is taken; the drop names the selected files.
    if (event->type() == QEvent::DragLeave)
        return true;
    auto *e = static_cast<QDropEvent *>(event);
    QObject *source = e->source();
    const bool fromLibrary =
        m_libraryTree && source && (source == m_libraryTree || source == m_libraryTree->viewport());
    if (!fromLibrary) {
        e->ignore();
        return true;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (event->type() == QEvent::Drop)
        dropOnFileList(source);
    return true;
}

void FilePane::dropOnFileList(QObject *source)
{
    const bool fromLibrary =
        m_libraryTree && source && (source == m_libraryTree || source == m_libraryTree->viewport());
    if (!fromLibrary)
        return;
    QString names;
    for (const QString &name : selectedFileNames())
        names += name + QStringLiteral(", ");
    status(names);
}

bool FilePane::eventFilter(QObject *watched, QEvent *event)
{
    const bool treeView = watched == tvw2->viewport();
    const bool listView = watched == ListView1->viewport() || (ListView1Icons && watched == ListView1Icons->viewport());
    // The user moves in the list while it is read again: the place the reading would put back is the user's no more.
    if (m_keptPlace && (((watched == ListView1 || watched == ListView1Icons) && event->type() == QEvent::KeyPress) ||
                        (listView && event->type() == QEvent::MouseButtonPress)))
        m_keptPlace.reset();
    switch (event->type()) {
    case QEvent::Resize:
        if (m_listNote && watched == m_listNote->parentWidget())
            placeListNote();
        return false;
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        if (watched == tvw2 && k->key() == Qt::Key_Delete) {
            if (deleteFolder)
                deleteFolder();
            return true;
        }
        // Right opens the folder: one whose subfolders were never read has no expand mark for the view to open,
        // so it is read and opened here.
        if (watched == tvw2 && k->key() == Qt::Key_Right && k->modifiers() == Qt::NoModifier) {
            QTreeWidgetItem *node = tvw2->currentItem();
            if (isFolderNode(node) && !node->data(0, ListedRole).toBool() && !node->isExpanded()) {
                readFolderNode(node, true);
                node->setExpanded(true);
                return true;
            }
        }
        if (watched == ListView1 || watched == ListView1Icons) {
            // A key the name's editor left (its Enter, which commits the new name) is the editor's, not a command
            // on the list's files.
            if (QWidget *focus = QApplication::focusWidget();
                focus && focus != watched && static_cast<QWidget *>(watched)->isAncestorOf(focus))
                return false;
            const int key = k->key();
            if ((key == Qt::Key_A && (k->modifiers() & Qt::ControlModifier)) || key == Qt::Key_Backspace ||
                key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
                listKey(key, k->modifiers());
                return true;
            }
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (treeView && m->button() == Qt::RightButton) {
            if (QTreeWidgetItem *node = tvw2->itemAt(m->position().toPoint()); isFolderNode(node))
                tvw2->setCurrentItem(node);
            m_dropNode = nullptr;
            if (m_folderMenu)
                m_folderMenu->popup(m->globalPosition().toPoint());
            return true;
        }
        if ((treeView || listView) && m->button() == Qt::LeftButton) {
            m_pressPos = m->position().toPoint();
            m_pressIn = watched;
        }
        return false;
    }
    case QEvent::MouseButtonDblClick:
        if (listView && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_listDoubleClicked = true;
        return false;
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(event);
        if (m_pressIn == watched && (m->buttons() & Qt::LeftButton) &&
            (m->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressIn = nullptr;
            if (treeView && tvw2->itemAt(m_pressPos))
                startDragFromTree();
            else if (watched == ListView1->viewport() && ListView1->indexAt(m_pressPos).isValid())
                startDragFromList();
            return treeView || watched == ListView1->viewport();
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(event);
        m_pressIn = nullptr;
        if (treeView && m->button() == Qt::LeftButton) {
            QTimer::singleShot(0, this, [this] { showSelectedFolder(); });
        } else if (listView && m->button() == Qt::RightButton) {
            if (m_fileMenu)
                m_fileMenu->popup(m->globalPosition().toPoint());
            return true;
        } else if (listView && m->button() == Qt::LeftButton) {
            // The release that ends a double click keeps what the double click said (a refusal, an open).
            const bool endsDoubleClick = std::exchange(m_listDoubleClicked, false);
            QTimer::singleShot(0, this, [this, endsDoubleClick] {
                if (!endsDoubleClick)
                    status(QString());
                if (showTitle && selectedFileRow().isValid())
                    showTitle(selectedFile());
            });
        }
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (treeView)
            return treeDragEvent(event);
        if (watched == ListView1->viewport())
            return listDragEvent(event);
        return false;
    default:
        return false;
    }
}

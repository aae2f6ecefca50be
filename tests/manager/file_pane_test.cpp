// The local file pane: folder nodes, file rows, sorting, views, renames in place and drops on the folder tree,
// driven on real folders in a temporary directory.
#include "common/gui/InputBox.h"
#include "filelistwait.h"
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "manager/FilePane.h"
#include "support/libraryfixture.h"
#include "support/otherprogramlock.h"
#include "support/testsupport.h"
#include "ui/LibraryNodeMime.h"
#include "ui/mListviewDefs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {
QString tagOf(const QTreeWidgetItem *item)
{
    return item->data(0, mListviewDefs::TagRole).toString();
}

// What the user's label edit hands over when it ends.
void editLabel(QTreeWidget *view, QTreeWidgetItem *item, const QString &text)
{
    QLineEdit editor;
    editor.setText(text);
    view->setCurrentItem(item);
    view->itemDelegate()->setModelData(&editor, view->model(), view->currentIndex().siblingAtColumn(0));
    // The rename runs once the editor has closed, at the next turn of the event loop.
    QApplication::processEvents();
}

QString keyOf(const QTreeWidgetItem *item)
{
    return item->data(0, mListviewDefs::KeyRole).toString();
}

// The full path a file row stands for.
QString pathOf(const QModelIndex &row)
{
    return row.siblingAtColumn(0).data(mListviewDefs::TagRole).toString();
}

// The text a file row shows in a column.
QString cellOf(const QModelIndex &row, int column)
{
    return row.siblingAtColumn(column).data().toString();
}

// What the user's label edit in the file list hands over when it ends.
void editRowLabel(QAbstractItemView *view, const QModelIndex &row, const QString &text)
{
    QLineEdit editor;
    editor.setText(text);
    view->setCurrentIndex(row);
    view->itemDelegate()->setModelData(&editor, view->model(), view->currentIndex().siblingAtColumn(0));
    // The rename runs once the editor has closed, at the next turn of the event loop.
    QApplication::processEvents();
}

void setMTime(const QString &path, const QDateTime &when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A window holding the three controls the way the main window lays them out.
struct PaneWindow : FilePaneControls
{
    // The row of the file list showing name (invalid when none).
    QModelIndex row(const QString &name) const
    {
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            if (list->model()->index(i, 0).data().toString() == name)
                return list->model()->index(i, 0);
        }
        return {};
    }
    QTreeWidgetItem *node(QTreeWidgetItem *parent, const QString &text) const
    {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == text)
                return parent->child(i);
        }
        return nullptr;
    }
};

class FilePaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        testsupport::writeFile(root + "/empty.txt", QByteArray());
        testsupport::writeFile(root + "/one.bin", QByteArray(1, 'x'));
        testsupport::writeFile(root + "/k1024.dat", QByteArray(1024, 'x'));
        testsupport::writeFile(root + "/k1025.doc", QByteArray(1025, 'x'));
        testsupport::writeFile(root + "/.hidden", "h");
        testsupport::writeFile(root + "/sub/inner.txt", "inner");
        testsupport::writeFile(root + "/sub/deeper/d.txt", "d");
        testsupport::writeFile(root + "/zeta/z.txt", "z");
        const QDateTime base(QDate(2024, 3, 5), QTime(9, 7));
        setMTime(root + "/empty.txt", base.addDays(3));
        setMTime(root + "/one.bin", base.addDays(1));
        setMTime(root + "/k1024.dat", base.addDays(4));
        setMTime(root + "/k1025.doc", base.addDays(2));
        setMTime(root + "/.hidden", base);
        w.pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*w.pane);
        w.tree->setCurrentItem(w.tree->topLevelItem(0));
        w.pane->refreshFileList();
        filelistwait::untilListed(*w.pane);
        w.pane->setFileListView(3);
        w.pane->sortAscending();
        filelistwait::untilListed(*w.pane);
    }

    QTemporaryDir dir;
    QString root;
    PaneWindow w;
};
} // namespace

TEST(FilePaneSizes, KilobytesRoundedUp)
{
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0"}, {1, "1"}, {1024, "1"}, {1025, "2"}, {2048, "2"}, {2049, "3"}};
    for (const auto &c : cases)
        EXPECT_EQ(FilePane::sizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

TEST(FilePaneNames, OnePathComponentOnly)
{
    for (const char *bad : {"", "  ", ".", "..", "a/b", "../x", "/etc", "x/"})
        EXPECT_FALSE(FilePane::isPlainName(QString::fromUtf8(bad))) << bad;
    for (const char *good : {"a.txt", "新建文件", "..x", "a..b", ".profile"})
        EXPECT_TRUE(FilePane::isPlainName(QString::fromUtf8(good))) << good;
}

TEST(FilePaneVolumes, RootFirstThenHome)
{
    QStringList roots = FilePane::volumeRoots();
    ASSERT_GE(roots.size(), 1);
    EXPECT_EQ(roots.first(), "/");
    if (QDir::homePath() != "/") {
        ASSERT_GE(roots.size(), 2);
        EXPECT_EQ(roots.at(1), QDir::homePath() + "/");
    }
    EXPECT_EQ(roots.removeDuplicates(), 0);
}

TEST(FilePaneVolumes, StartsInTheHomeFolder)
{
    PaneWindow w;
    w.pane->start();
    filelistwait::untilListed(*w.pane);
    ASSERT_GE(w.drive->count(), 1);
    EXPECT_EQ(w.drive->itemText(0), "/");
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tagOf(top), QDir::homePath() == "/" ? "/" : QDir::homePath() + "/");
    EXPECT_EQ(keyOf(top), "1k");
    EXPECT_EQ(w.pane->fileListView(), 3);
}

// A double click on a library opens it as a library, also while another program holds it (its open then says
// why it is refused): it is never handed to the desktop as some file. Any other file goes to the desktop.
TEST_F(FilePaneTest, ADoubleClickOpensALibraryAlsoWhileAnotherProgramHoldsIt)
{
    const libraryfixture::Library lib = libraryfixture::makeLibrary(root + "/书库.mdb");
    testsupport::writeFile(root + "/假.mdb", "not a library");
    w.pane->refreshFileList();
    filelistwait::untilListed(*w.pane);
    w.window->show();
    QStringList libraries;
    int files = 0;
    w.pane->openLibrary = [&libraries](const QString &file) { libraries << file; };
    w.pane->openFile = [&files] { ++files; };
    const auto doubleClick = [this](const QString &name) {
        const QModelIndex row = w.row(name);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        w.list->scrollTo(row);
        const QPoint at = w.list->visualRect(row).center();
        QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w.list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(QStringLiteral("书库.mdb"));
    {
        testsupport::OtherProgramLock other(lib.path);
        ASSERT_EQ(other.failure(), QString());
        doubleClick(QStringLiteral("书库.mdb"));
    }
    doubleClick(QStringLiteral("假.mdb"));
    EXPECT_EQ(libraries, (QStringList{lib.path, lib.path}));
    EXPECT_EQ(files, 1);
}

TEST_F(FilePaneTest, RowsShowEveryFileWithSizeTagAndKey)
{
    // Every file directly in the folder, dot-names included, sorted by name; no folders.
    EXPECT_EQ(w.names(), QStringList({".hidden", "empty.txt", "k1024.dat", "k1025.doc", "one.bin"}));
    const struct
    {
        const char *name;
        const char *size;
    } sizes[] = {{"empty.txt", "0"}, {"one.bin", "1"}, {"k1024.dat", "1"}, {"k1025.doc", "2"}};
    for (const auto &s : sizes) {
        const QModelIndex r = w.row(QString::fromLatin1(s.name));
        ASSERT_TRUE(r.isValid()) << s.name;
        EXPECT_EQ(cellOf(r, 1), QString::fromLatin1(s.size)) << s.name;
        EXPECT_EQ(pathOf(r), root + "/" + s.name);
    }
    EXPECT_EQ(cellOf(w.row("one.bin"), 3), "2024/3/6 9:07");
    QStringList keys;
    for (int i = 0; i < w.list->model()->rowCount(); ++i)
        keys << w.list->model()->index(i, 0).data(mListviewDefs::KeyRole).toString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"k1", "k2", "k3", "k4", "k5"}));
    const QStringList captions = {"名称", "大小(K)", "类型", "日期"};
    ASSERT_EQ(w.list->model()->columnCount(), captions.size());
    for (int c = 0; c < captions.size(); ++c)
        EXPECT_EQ(w.list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
}

TEST_F(FilePaneTest, ColumnClicksToggleTheOrderWhicheverColumn)
{
    // Right after the start (ascending by name) a click on the size sorts it descending.
    w.pane->columnClick(1);
    // Sizes compare as numbers; rows of one size keep their order.
    EXPECT_EQ(w.names(), QStringList({"k1025.doc", ".hidden", "k1024.dat", "one.bin", "empty.txt"}));
    w.pane->columnClick(1);
    EXPECT_EQ(w.names().first(), "empty.txt");
    EXPECT_EQ(w.names().last(), "k1025.doc");
    // The next click, on the date, reverses again: newest first.
    w.pane->columnClick(3);
    EXPECT_EQ(w.names(), QStringList({"k1024.dat", "empty.txt", "k1025.doc", "one.bin", ".hidden"}));
    w.pane->columnClick(3);
    EXPECT_EQ(w.names(), QStringList({".hidden", "one.bin", "k1025.doc", "empty.txt", "k1024.dat"}));
    w.pane->columnClick(0);
    EXPECT_EQ(w.names(), QStringList({"one.bin", "k1025.doc", "k1024.dat", "empty.txt", ".hidden"}));
    w.pane->columnClick(0);
    EXPECT_EQ(w.names(), QStringList({".hidden", "empty.txt", "k1024.dat", "k1025.doc", "one.bin"}));
    // A refresh keeps the order chosen.
    w.pane->columnClick(1);
    w.pane->refreshFileList();
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(w.names().first(), "k1025.doc");
}

TEST_F(FilePaneTest, ShowingAFolderCountsAndAddsItsSubfoldersOnce)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    EXPECT_EQ(keyOf(top), "1k");
    EXPECT_EQ(tagOf(top), root + "/");
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(keyOf(top->child(0)), "k2");
    EXPECT_EQ(keyOf(top->child(1)), "k3");
    QTreeWidgetItem *sub = w.node(top, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(tagOf(sub), root + "/sub");
    EXPECT_EQ(sub->childCount(), 0);

    QString title;
    w.pane->showTitle = [&title](const QString &t) { title = t; };
    w.tree->setCurrentItem(sub);
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_EQ(w.lines.last(), "1个文件, 1个子目录.");
    EXPECT_EQ(title, root + "/sub");
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(keyOf(sub->child(0)), "k4");
    EXPECT_EQ(w.names(), QStringList({"inner.txt"}));
    // A second visit does not add the subfolders again.
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_EQ(sub->childCount(), 1);

    w.tree->setCurrentItem(top);
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_EQ(w.lines.last(), "5个文件, 2个子目录.");
}

TEST_F(FilePaneTest, NavigationUpAndToTheParentsNextSibling)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    QTreeWidgetItem *sub = w.node(top, "sub");
    w.tree->setCurrentItem(sub);
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    foldertree::waitForFolderTree(*w.pane);
    QTreeWidgetItem *deeper = sub->child(0);
    w.tree->setCurrentItem(deeper);
    // The parent "sub" has the next sibling "zeta".
    w.pane->gotoNextFolder();
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(w.tree->currentItem(), w.node(top, "zeta"));
    EXPECT_EQ(w.names(), QStringList({"z.txt"}));
    // "zeta"'s parent is the root, which has no next sibling: nothing happens.
    w.pane->gotoNextFolder();
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(w.tree->currentItem(), w.node(top, "zeta"));
    w.pane->gotoParentFolder();
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(w.tree->currentItem(), top);
    // At the top of the tree there is no folder above: it stays, and says where the others are chosen.
    w.pane->gotoParentFolder();
    filelistwait::untilListed(*w.pane);
    EXPECT_EQ(w.tree->currentItem(), top);
    EXPECT_EQ(w.lines.last(), "<" + tagOf(top) + ">已在目录树的最上级，别的目录请在上方的列表中选择");
}

TEST_F(FilePaneTest, RenamingARowKeepsTheFileInItsOwnFolder)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    w.tree->setCurrentItem(w.node(top, "sub"));
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    // Backspace highlights the parent folder but the list still shows "sub".
    w.list->setCurrentIndex(w.row("inner.txt"));
    QTest::keyClick(w.list, Qt::Key_Backspace);
    EXPECT_EQ(w.tree->currentItem(), top);
    EXPECT_TRUE(w.pane->renameFileRow(w.row("inner.txt"), "renamed.txt"));
    EXPECT_TRUE(QFile::exists(root + "/sub/renamed.txt"));
    EXPECT_FALSE(QFile::exists(root + "/renamed.txt"));
    EXPECT_EQ(pathOf(w.row("renamed.txt")), root + "/sub/renamed.txt");
}

TEST_F(FilePaneTest, RenamingARowRefusesPathsBlanksAndTakenNames)
{
    const QPersistentModelIndex r = w.row("one.bin");
    for (const char *bad : {"../one.bin", "zeta/one.bin", ".."}) {
        EXPECT_FALSE(w.pane->renameFileRow(r, QString::fromUtf8(bad))) << bad;
        EXPECT_TRUE(QFile::exists(root + "/one.bin")) << bad;
        EXPECT_EQ(cellOf(r, 0), "one.bin");
    }
    EXPECT_FALSE(QFile::exists(root + "/zeta/one.bin"));
    EXPECT_FALSE(w.pane->renameFileRow(r, "   "));
    EXPECT_EQ(cellOf(r, 0), "one.bin");
    // A name in use: both files stay as they were, and the user is told.
    EXPECT_FALSE(w.pane->renameFileRow(r, "k1024.dat"));
    EXPECT_EQ(testsupport::readFile(root + "/k1024.dat").size(), 1024);
    EXPECT_EQ(testsupport::readFile(root + "/one.bin"), "x");
    EXPECT_TRUE(w.lines.last().contains("改名失败"));
    // An edit in the list renames the file.
    editRowLabel(w.list, r, "two.bin");
    EXPECT_TRUE(QFile::exists(root + "/two.bin"));
    EXPECT_EQ(pathOf(r), root + "/two.bin");
}

TEST_F(FilePaneTest, RenamingAFolderNodeRenamesOnDiskAndRereadsItsChildren)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    QTreeWidgetItem *sub = w.node(top, "sub");
    w.tree->setCurrentItem(sub);
    w.pane->showSelectedFolder();
    filelistwait::untilListed(*w.pane);
    foldertree::waitForFolderTree(*w.pane);
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_FALSE(w.pane->renameFolderNode(sub, "../escaped"));
    EXPECT_TRUE(QDir(root + "/sub").exists());
    EXPECT_EQ(sub->text(0), "sub");
    EXPECT_FALSE(w.pane->renameFolderNode(sub, "zeta"));
    EXPECT_EQ(tagOf(sub), root + "/sub");
    EXPECT_TRUE(w.lines.last().contains("改名失败"));
    editLabel(w.tree, sub, "新名");
    foldertree::waitForFolderTree(*w.pane);
    EXPECT_TRUE(QDir(root + "/新名/deeper").exists());
    EXPECT_EQ(tagOf(sub), root + "/新名");
    ASSERT_EQ(sub->childCount(), 1);
    EXPECT_EQ(tagOf(sub->child(0)), root + "/新名/deeper");
    // Data set on a node is no edit: nothing is renamed.
    sub->setData(0, Qt::UserRole + 9, 1);
    sub->setText(0, "");
    EXPECT_TRUE(QDir(root + "/新名").exists());
    // The root's label names a volume or the home folder: it is not renamed.
    EXPECT_FALSE(w.pane->renameFolderNode(top, "x"));
    EXPECT_EQ(top->text(0), root + "/");
}

// A second click on a selected folder or file is no rename: only F2 (or the menus) starts one.
TEST_F(FilePaneTest, AClickOnTheSelectedNameStartsNoRenameAndF2Does)
{
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    // A label being edited has its editor open on the item.
    const auto editing = [](QAbstractItemView *view, const QModelIndex &item) {
        return view->indexWidget(item) != nullptr;
    };
    // The file list first: a click on a folder lists that folder's files.
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(w.list), static_cast<QAbstractItemView *>(w.tree)}) {
        SCOPED_TRACE(view == w.tree ? "folder tree" : "file list");
        const QPersistentModelIndex item =
            view == w.tree ? w.tree->indexFromItem(w.node(w.tree->topLevelItem(0), "sub")) : w.row("one.bin");
        ASSERT_TRUE(item.isValid());
        view->scrollTo(item);
        const QPoint at = view->visualRect(item).center(); // on the name
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(view->currentIndex(), QModelIndex(item));
        // The second click comes after the double-click time, as a slow user's does.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(editing(view, item));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        EXPECT_TRUE(editing(view, item));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(editing(view, item));
    }
    EXPECT_TRUE(QDir(root + "/sub").exists());
    EXPECT_TRUE(QFile::exists(root + "/one.bin"));
}

TEST_F(FilePaneTest, InsertingAFolderMakesOneEntryBesideTheNode)
{
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    QTreeWidgetItem *sub = w.node(top, "sub");
    using Made = FilePane::FolderMade;
    for (const char *bad : {"a/b", "..", "../out"}) {
        InputBox::setNextAnswer(QString::fromUtf8(bad));
        EXPECT_EQ(w.pane->insertLocalFolder(sub), Made::refused) << bad;
    }
    EXPECT_FALSE(QDir(root + "/a").exists());
    EXPECT_FALSE(QDir(dir.path() + "/../out").exists());
    InputBox::setNextAnswer("本地新目录");
    EXPECT_EQ(w.pane->insertLocalFolder(sub), Made::made);
    EXPECT_TRUE(QDir(root + "/本地新目录").exists());
    EXPECT_EQ(tagOf(w.tree->currentItem()), root + "/本地新目录");
    // The proposed name (the folder's own) makes nothing: that folder is selected, no second node appears, and
    // the user is told nothing was made.
    const int children = top->childCount();
    InputBox::setNextAnswer("sub");
    EXPECT_EQ(w.pane->insertLocalFolder(sub), Made::existed);
    EXPECT_EQ(top->childCount(), children);
    EXPECT_EQ(w.tree->currentItem(), sub);
    EXPECT_EQ(w.lines.last(), "目录<" + root + "/sub>已经存在，没有建立新目录。");
    // A file of that name: no folder is made, and the user is told why.
    InputBox::setNextAnswer("one.bin");
    EXPECT_EQ(w.pane->insertLocalFolder(sub), Made::refused);
    EXPECT_EQ(w.lines.last(), "目录<" + root + "/one.bin>不能建立：已有同名的文件。");
    // The root has no folder beside it.
    EXPECT_EQ(w.pane->insertLocalFolder(top), Made::nothing);
}

TEST_F(FilePaneTest, DropsExportOnlyLibraryNodesOfOurOwnTree)
{
    QTreeWidget libraryTree;
    const QString library = root + "/lib.mdb";
    QString openLibrary = library;
    w.pane->setLibraryTree(&libraryTree, [&openLibrary] { return openLibrary; });
    QString exportedKey;
    QTreeWidgetItem *exportedTo = nullptr;
    w.pane->exportToFolder = [&](const QString &key, QTreeWidgetItem *node) {
        exportedKey = key;
        exportedTo = node;
    };
    QTreeWidgetItem *sub = w.node(w.tree->topLevelItem(0), "sub");
    std::unique_ptr<QMimeData> node(LibraryNodeMime::make(library, 42));

    // Text alone, or a node from somewhere else, exports nothing.
    QMimeData text;
    text.setText("42id");
    EXPECT_FALSE(w.pane->dropOnFolderTree(&text, &libraryTree, sub));
    EXPECT_FALSE(w.pane->dropOnFolderTree(node.get(), nullptr, sub));
    openLibrary = root + "/other.mdb";
    EXPECT_FALSE(w.pane->dropOnFolderTree(node.get(), &libraryTree, sub));
    EXPECT_TRUE(exportedKey.isEmpty());
    // Our own node, on a folder: exported there.
    openLibrary = library;
    EXPECT_TRUE(w.pane->dropOnFolderTree(node.get(), &libraryTree, sub));
    EXPECT_EQ(exportedKey, "42id");
    EXPECT_EQ(exportedTo, sub);
    // No folder under the pointer: the user is told; a folder dragged onto the tree is ignored.
    EXPECT_FALSE(w.pane->dropOnFolderTree(node.get(), &libraryTree, nullptr));
    EXPECT_EQ(w.boxes, QStringList({"没有选定拖动目标书项。"}));
    EXPECT_FALSE(w.pane->dropOnFolderTree(node.get(), w.tree, nullptr));
    EXPECT_EQ(w.boxes.size(), 1);
}

TEST_F(FilePaneTest, LibraryDragsOnTheFileListNameTheSelectedFiles)
{
    QTreeWidget libraryTree;
    w.pane->setLibraryTree(&libraryTree, [] { return QString(); });
    for (const char *name : {"one.bin", "empty.txt"})
        w.list->selectionModel()->select(w.row(QString::fromLatin1(name)),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.lines.clear();
    w.pane->dropOnFileList(w.tree);
    EXPECT_TRUE(w.lines.isEmpty());
    w.pane->dropOnFileList(&libraryTree);
    EXPECT_EQ(w.lines, QStringList({"empty.txt, one.bin, "}));
}

TEST(FilePaneTypes, ChineseDescriptionWhateverTheLocaleElseTheExtension)
{
    const struct
    {
        const char *name;
        QString type;
    } cases[] = {
        {"说明.txt", QStringLiteral("纯文本文档")},
        {"西湖.PNG", QStringLiteral("PNG 图像")},
        {"a.pdf", QStringLiteral("PDF 文档")},
        {"a.doc", QStringLiteral("Word 文档")},
        {"a.htm", QStringLiteral("HTML 文档")},
        {"a.mp3", QStringLiteral("MP3 音频")},
        {"a.zip", QStringLiteral("Zip 归档文件")},
        // A type the database describes in English only, one it does not know, and a name without a dot.
        {"config.toml", QStringLiteral("TOML 文件")},
        {"one.qqzz", QStringLiteral("QQZZ 文件")},
        {"noext", QStringLiteral("文件")},
    };
    const QLocale saved;
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c(), saved}) {
        QLocale::setDefault(locale);
        for (const auto &c : cases)
            EXPECT_EQ(FilePane::typeText(QString::fromUtf8(c.name)), c.type)
                << c.name << " " << locale.name().toStdString();
        EXPECT_EQ(QLocale().name(), locale.name()) << "the process's locale is left as it was";
    }
    QLocale::setDefault(saved);
}

TEST_F(FilePaneTest, TheTypeColumnIsInChinese)
{
    testsupport::writeFile(root + "/图.png", "x");
    testsupport::writeFile(root + "/notes.qqzz", "x");
    w.pane->refreshFileList();
    filelistwait::untilListed(*w.pane);
    const struct
    {
        const char *name;
        QString type;
    } rows[] = {{"图.png", QStringLiteral("PNG 图像")},
                {"notes.qqzz", QStringLiteral("QQZZ 文件")},
                {"empty.txt", QStringLiteral("纯文本文档")},
                {"k1025.doc", QStringLiteral("Word 文档")}};
    for (const auto &r : rows) {
        const QModelIndex row = w.row(QString::fromUtf8(r.name));
        ASSERT_TRUE(row.isValid()) << r.name;
        EXPECT_EQ(cellOf(row, 2), r.type) << r.name;
    }
    w.window->show();
    w.list->horizontalHeader()->resizeSection(0, 130);
    testsupport::saveScreenshot(w.window.get(), QStringLiteral("file_pane_type_column"));
}

TEST(LibraryNodeMimeTest, CarriesFileAndRecord)
{
    std::unique_ptr<QMimeData> data(LibraryNodeMime::make("/tmp/书库.mdb", 7));
    QString file;
    int32_t id = 0;
    ASSERT_TRUE(LibraryNodeMime::read(data.get(), file, id));
    EXPECT_EQ(file, "/tmp/书库.mdb");
    EXPECT_EQ(id, 7);
    EXPECT_EQ(data->text(), "7id");
    QMimeData other;
    other.setData(LibraryNodeMime::mimeType, "garbage");
    EXPECT_FALSE(LibraryNodeMime::read(&other, file, id));
}

TEST_F(FilePaneTest, IconViewsMirrorTheRowsAndTheirSelection)
{
    w.window->show();
    for (int view : {0, 1, 2}) {
        w.pane->setFileListView(view);
        ASSERT_NE(w.pane->ListView1Icons, nullptr);
        EXPECT_TRUE(w.pane->ListView1Icons->isVisible()) << view;
        EXPECT_FALSE(w.list->isVisible()) << view;
        QAbstractItemModel *shown = w.pane->ListView1Icons->model();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->rowCount(), w.list->model()->rowCount());
        EXPECT_EQ(shown->index(0, 0).data().toString(), cellOf(w.list->model()->index(0, 0), 0));
        EXPECT_FALSE(w.pane->ListView1Icons->visualRect(shown->index(0, 0)).isEmpty());
    }
    // A click on the third icon selects its file alone.
    QListView *icons = w.pane->ListView1Icons;
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualRect(icons->model()->index(2, 0)).center());
    EXPECT_EQ(w.pane->selectedFiles(), QStringList({pathOf(w.list->model()->index(2, 0))}));
    testsupport::saveScreenshot(w.window.get(), "file_pane_icons");
    w.pane->setFileListView(3);
    EXPECT_TRUE(w.list->isVisible());
    EXPECT_FALSE(w.pane->ListView1Icons->isVisible());
    testsupport::saveScreenshot(w.window.get(), "file_pane_details");
}

// Ctrl+A in the file list selects every row at once, as one range; a re-sort and the icon views keep exactly
// that selection, and a row taken out of it in an icon view leaves the list's selection in one range per run.
TEST(FilePaneSelection, SelectAllHoldsThroughSortsAndIconViews)
{
    QTemporaryDir dir;
    constexpr int files = 40;
    for (int i = 0; i < files; ++i)
        testsupport::writeFile(dir.filePath(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "x");
    PaneWindow w;
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    w.pane->fillFileList(dir.path());
    filelistwait::untilListed(*w.pane);
    ASSERT_EQ(w.list->model()->rowCount(), files);
    w.list->setFocus();
    QTest::keyClick(w.list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.pane->selectedFiles().size(), files);
    EXPECT_EQ(w.list->selectionModel()->selection().size(), 1);

    w.pane->columnClick(0);
    ASSERT_EQ(w.names().first(), QStringLiteral("f39.txt"));
    EXPECT_EQ(w.pane->selectedFiles().size(), files);
    EXPECT_EQ(w.list->selectionModel()->selection().size(), 1);

    w.pane->setFileListView(1);
    QListView *icons = w.pane->ListView1Icons;
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->selectionModel()->selectedRows().size(), files);
    // A Ctrl+click on the third icon takes its file out of the selection.
    // The icon in view first, as the user sees it.
    icons->scrollTo(icons->model()->index(2, 0));
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      icons->visualRect(icons->model()->index(2, 0)).center());
    EXPECT_EQ(icons->selectionModel()->selectedRows().size(), files - 1);
    const QStringList selected = w.pane->selectedFiles();
    EXPECT_EQ(selected.size(), files - 1);
    EXPECT_FALSE(selected.contains(dir.filePath(QStringLiteral("f37.txt"))));
    EXPECT_FALSE(w.list->selectionModel()->isRowSelected(2, QModelIndex()));
    EXPECT_EQ(w.list->selectionModel()->selection().size(), 2);

    // Ctrl+A in the icon view selects it all again, in both.
    icons->setFocus();
    QTest::keyClick(icons, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(icons->selectionModel()->selectedRows().size(), files);
    EXPECT_EQ(w.pane->selectedFiles().size(), files);
}

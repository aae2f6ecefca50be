// The file pane at start reads no folder for its tree: it holds the path down to the kept folder, and a folder
// of thousands of subfolders above it is read only when the user opens it or once the window shows its library.
// Counted in tree items, never timed.
#include "filelistwait.h"
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "platform/IniFile.h"
#include "support/testsupport.h"
#include "ui/mListviewDefs.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

#include <functional>

using namespace managerfixture;

namespace {
constexpr int kSiblings = 2000;

QString startTagOf(const QTreeWidgetItem *item)
{
    return item->data(0, mListviewDefs::TagRole).toString();
}

int itemsBelow(const QTreeWidgetItem *item)
{
    int n = item->childCount();
    for (int i = 0; i < item->childCount(); ++i)
        n += itemsBelow(item->child(i));
    return n;
}

int treeItems(const QTreeWidget *tree)
{
    int n = tree->topLevelItemCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        n += itemsBelow(tree->topLevelItem(i));
    return n;
}

QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// The node of a folder: down from the top node by the names on its path.
QTreeWidgetItem *nodeFor(QTreeWidget *tree, const QString &folder)
{
    QTreeWidgetItem *node = tree->topLevelItem(0);
    if (!node)
        return nullptr;
    const QString below = folder.mid(startTagOf(node).size());
    for (const QString &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = childNamed(node, part);
        if (!node)
            return nullptr;
    }
    return node;
}

// Folders named on the path from the tree's top node down to folder, the top node included.
int pathLength(QTreeWidget *tree, const QString &folder)
{
    return 1 +
           static_cast<int>(
               folder.mid(startTagOf(tree->topLevelItem(0)).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

// big/ with kSiblings folders beside keep/, the folder that holds the kept one (keep/内, which holds 更深/ and
// 丙.txt). Made inside a test folder, so that the neighbours of every folder the test counts are known.
struct CrowdedFolders
{
    explicit CrowdedFolders(const QString &base)
    {
        big = base + QStringLiteral("/big");
        keep = big + QStringLiteral("/keep");
        kept = keep + QStringLiteral("/内");
        EXPECT_TRUE(QDir().mkpath(kept + QStringLiteral("/更深")));
        testsupport::writeFile(kept + QStringLiteral("/丙.txt"), "c");
        QDir dir(big);
        for (int i = 0; i < kSiblings; ++i) {
            const QString name = QStringLiteral("同级%1").arg(i, 4, 10, QLatin1Char('0'));
            EXPECT_TRUE(dir.mkdir(name));
            siblings << name;
        }
    }
    QString big;
    QString keep;
    QString kept;
    QStringList siblings;
};

// One set for the file's tests, made in a test folder of its own: thousands of folders take longer to remove
// than to make.
const CrowdedFolders &crowded()
{
    static testsupport::TempDir dir;
    static const CrowdedFolders folders(dir.path());
    return folders;
}

struct StartPaneWindow : FilePaneControls
{
    StartPaneWindow() : FilePaneControls(QSize(760, 420), 40) {}
    void click(QTreeWidgetItem *node)
    {
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        QApplication::processEvents();
        filelistwait::untilListed(*pane);
        foldertree::waitForFolderTree(*pane);
    }
    // A click on the node's expand mark, left of its icon.
    void clickExpandMark(QTreeWidgetItem *node)
    {
        tree->scrollToItem(node);
        const QRect r = tree->visualItemRect(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - tree->indentation() / 2, r.center().y()));
        QApplication::processEvents();
        foldertree::waitForFolderTree(*pane);
    }
};

class FilePaneStart : public ::testing::Test
{
};

class FilePaneStartInWindow : public ManagerTest
{
};
} // namespace

TEST_F(FilePaneStart, TheStartHoldsThePathOnlyAndAClickOnAnAncestorListsItsSubfolders)
{
    const CrowdedFolders &folders = crowded();
    StartPaneWindow w;
    w.pane->start(folders.kept);
    filelistwait::untilListed(*w.pane);

    // One node per folder on the path, each with only the next one below it; none of the siblings.
    EXPECT_EQ(treeItems(w.tree), pathLength(w.tree, folders.kept));
    QTreeWidgetItem *big = nodeFor(w.tree, folders.big);
    QTreeWidgetItem *keep = nodeFor(w.tree, folders.keep);
    QTreeWidgetItem *kept = nodeFor(w.tree, folders.kept);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(keep, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(big->childCount(), 1);
    for (QTreeWidgetItem *n = kept; n; n = n->parent())
        EXPECT_TRUE(FilePane::isUnlisted(n)) << startTagOf(n).toStdString();
    for (QTreeWidgetItem *n = kept->parent(); n; n = n->parent())
        EXPECT_TRUE(n->isExpanded()) << startTagOf(n).toStdString();
    // The kept folder is chosen, its files are listed, and its expand mark says it may hold folders.
    EXPECT_EQ(w.pane->selectedFolder(), folders.kept);
    ASSERT_EQ(w.list->model()->rowCount(), 1);
    EXPECT_EQ(w.list->model()->index(0, 0).data().toString(), QStringLiteral("丙.txt"));
    EXPECT_EQ(kept->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // Shown, the window reads nothing more by itself (the main window asks once its library is open).
    w.window->show();
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(treeItems(w.tree), pathLength(w.tree, folders.kept));

    // The user clicks big: every subfolder, in the listing's order, around the node that was there, which keeps
    // its place, its open state and the nodes below it.
    w.click(big);
    EXPECT_EQ(w.pane->selectedFolder(), folders.big);
    EXPECT_FALSE(FilePane::isUnlisted(big));
    ASSERT_EQ(big->childCount(), kSiblings + 1);
    QStringList names;
    for (int i = 0; i < big->childCount(); ++i)
        names << big->child(i)->text(0);
    EXPECT_EQ(names, QStringList{QStringLiteral("keep")} + folders.siblings);
    EXPECT_EQ(big->child(0), keep);
    EXPECT_TRUE(keep->isExpanded());
    EXPECT_EQ(keep->child(0), kept);
    EXPECT_EQ(startTagOf(big->child(1)), folders.big + QStringLiteral("/同级0000"));
    EXPECT_EQ(w.lines.last(), QStringLiteral("0个文件, %1个子目录.").arg(kSiblings + 1));
    // A second click reads nothing again.
    w.click(big);
    EXPECT_EQ(big->childCount(), kSiblings + 1);

    // The kept folder's expand mark lists its own subfolder.
    w.clickExpandMark(kept);
    ASSERT_EQ(kept->childCount(), 1);
    EXPECT_EQ(kept->child(0)->text(0), QStringLiteral("更深"));
    EXPECT_FALSE(FilePane::isUnlisted(kept));

    // Keys stay one per node.
    QSet<QString> keys;
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *n) {
        keys.insert(n->data(0, mListviewDefs::KeyRole).toString());
        for (int i = 0; i < n->childCount(); ++i)
            collect(n->child(i));
    };
    collect(w.tree->topLevelItem(0));
    EXPECT_EQ(keys.size(), treeItems(w.tree));
}

// Once asked (the main window asks after its library is open), the unlisted nodes are read, each away from the
// window; a tree refilled meanwhile drops what was planned for the old one.
TEST_F(FilePaneStart, TheUnlistedFoldersAreReadAndARefillDropsThem)
{
    const CrowdedFolders &folders = crowded();
    StartPaneWindow w;
    w.pane->start(folders.kept);
    filelistwait::untilListed(*w.pane);
    w.window->show();
    w.pane->listUnlistedFolders();
    QTreeWidgetItem *big = nodeFor(w.tree, folders.big);
    QTreeWidgetItem *kept = nodeFor(w.tree, folders.kept);
    ASSERT_TRUE(big && kept);
    foldertree::waitForFolderTree(*w.pane);
    for (QTreeWidgetItem *n = kept; n; n = n->parent())
        EXPECT_FALSE(FilePane::isUnlisted(n)) << startTagOf(n).toStdString();
    EXPECT_EQ(big->childCount(), kSiblings + 1);
    EXPECT_EQ(kept->childCount(), 1);
    EXPECT_EQ(w.tree->currentItem(), kept);
    EXPECT_EQ(w.pane->selectedFolder(), folders.kept);

    // Planned, then the tree refilled from another folder before the first turn: only the new tree stands.
    w.pane->start(folders.kept);
    filelistwait::untilListed(*w.pane);
    w.pane->listUnlistedFolders();
    w.pane->fillFolderTree(folders.keep);
    foldertree::waitForFolderTree(*w.pane);
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents();
    EXPECT_EQ(treeItems(w.tree), 2);
    EXPECT_EQ(startTagOf(w.tree->topLevelItem(0)->child(0)), folders.kept);
}

// The main window: when its load is over (painted, its library open and shown), the pane's tree holds only the
// path, though the kept folder lies below a folder of 2,000; afterwards, turn by turn, that folder is read.
TEST_F(FilePaneStartInWindow, TheLibraryIsShownBeforeAnyFolderIsRead)
{
    const CrowdedFolders &folders = crowded();
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), folders.kept));
    auto w = std::make_unique<FormZelvaneManager>();
    w->resize(1000, 700);
    w->show();
    w->formLoad(lib.path);
    // The library is open and shown: the tree still holds the path only.
    ASSERT_TRUE(w->cbooks()->openOK());
    EXPECT_NE(w->tvw1->topLevelItem(0), nullptr);
    EXPECT_EQ(treeItems(w->tvw2), pathLength(w->tvw2, folders.kept));
    QTreeWidgetItem *big = nodeFor(w->tvw2, folders.big);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->childCount(), 1);

    // Then, away from the window, the folders above are read.
    foldertree::waitForFolderTree(*w->filePane());
    ASSERT_EQ(big->childCount(), kSiblings + 1);
    EXPECT_EQ(w->filePane()->selectedFolder(), folders.kept);
    w->close();
    QApplication::processEvents();
}

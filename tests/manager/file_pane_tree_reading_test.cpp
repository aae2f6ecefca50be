// The file pane's folder tree reads its folders away from the window: a reading held on its thread holds up
// neither the window nor the library, a reading that fails is said, the selected folder stays in view while the
// folders above it fill, a double click opens a node and typing a name moves to it. Counted in tree items and
// readings held on a latch, never timed.
#include "filepanewindow.h"
#include "foldertreewait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "platform/IniFile.h"
#include "platform/iofault.h"
#include "smalltmpfs.h"
#include "support/testsupport.h"
#include "ui/VolumeRoots.h"
#include "ui/mListviewDefs.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace managerfixture;
using foldertree::HeldReadings;
using foldertree::waitForFolderTree;

namespace {
QString readingTagOf(const QTreeWidgetItem *item)
{
    return item->data(0, mListviewDefs::TagRole).toString();
}

QTreeWidgetItem *readingChild(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// The node of a folder: down from the top node by the names on its path.
QTreeWidgetItem *readingNodeFor(QTreeWidget *tree, const QString &folder)
{
    QTreeWidgetItem *node = tree->topLevelItem(0);
    if (!node)
        return nullptr;
    for (const QString &part : folder.mid(readingTagOf(node).size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = readingChild(node, part);
        if (!node)
            return nullptr;
    }
    return node;
}

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

bool inView(QTreeWidget *tree, QTreeWidgetItem *node)
{
    return tree->viewport()->rect().contains(tree->visualItemRect(node));
}

// outer/ holding kAbove folders a0000… (which sort before it) and then mid/, which holds kAbove folders b0000…
// and then keep/: the kept folder keep/ lies below two folders of hundreds, each filling in above it.
constexpr int kAbove = 400;
struct DeepCrowd
{
    explicit DeepCrowd(const QString &base)
    {
        outer = base + QStringLiteral("/outer");
        mid = outer + QStringLiteral("/mid");
        kept = mid + QStringLiteral("/keep");
        EXPECT_TRUE(QDir().mkpath(kept + QStringLiteral("/inner")));
        for (int i = 0; i < kAbove; ++i) {
            EXPECT_TRUE(QDir(outer).mkdir(QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0'))));
            EXPECT_TRUE(QDir(mid).mkdir(QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'))));
        }
    }
    QString outer;
    QString mid;
    QString kept;
};

const DeepCrowd &deepCrowd()
{
    static testsupport::TempDir dir;
    static const DeepCrowd folders(dir.path());
    return folders;
}

class FolderTreeReading : public ::testing::Test
{
};

class FolderTreeReadingInWindow : public ManagerTest
{
};
} // namespace

// While every reading of the tree is held on its thread, the main window opens its library, shows it, and takes
// a key typed into its title box; the kept folder says it is being read. Opened, the readings fill the tree.
TEST_F(FolderTreeReadingInWindow, AHeldReadingHoldsUpNeitherTheWindowNorTheLibrary)
{
    const DeepCrowd &folders = deepCrowd();
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), folders.kept));
    HeldReadings held;
    auto w = start(lib.path);
    ASSERT_TRUE(w->cbooks()->openOK());
    ASSERT_NE(w->tvw1->topLevelItem(0), nullptr);
    // The readings of the path's folders were asked once the library showed, and are held.
    held.waitHeld(1);
    QApplication::processEvents();
    EXPECT_TRUE(w->filePane()->readingFolders());
    QTreeWidgetItem *kept = readingNodeFor(w->tvw2, folders.kept);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(childTexts(kept).contains(QStringLiteral("正在读取…"))) << childTexts(kept).join(',').toStdString();
    EXPECT_EQ(w->filePane()->selectedFolder(), folders.kept);
    w->showPane(w->frame1);
    QApplication::processEvents();
    testsupport::saveScreenshot(w.get(), QStringLiteral("folder_tree_while_held"));

    // The window answers: a key typed into the title box shows there.
    w->Text1->clear();
    w->Text1->setFocus();
    QTest::keyClicks(w->Text1, QStringLiteral("abc"));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("abc"));

    held.open();
    waitForFolderTree(*w->filePane());
    EXPECT_EQ(childTexts(kept), QStringList{QStringLiteral("inner")});
    EXPECT_EQ(readingNodeFor(w->tvw2, folders.mid)->childCount(), kAbove + 1);
    EXPECT_EQ(w->filePane()->selectedFolder(), folders.kept);
    w->close();
    QApplication::processEvents();
}

// The main window started in a folder beside 2,000 others that come before it: once they are all in the tree, the
// kept folder is still selected and in view. On a real X server (tests/support/realscreen.sh) the screen is kept.
TEST_F(FolderTreeReadingInWindow, TheKeptFolderBesideTwoThousandIsInViewAfterTheStart)
{
    const QString crowd = dataPath(QStringLiteral("两千"));
    const QString kept = crowd + QStringLiteral("/keep");
    ASSERT_TRUE(QDir().mkpath(kept + QStringLiteral("/inner")));
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(QDir(crowd).mkdir(QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0'))));
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    ASSERT_TRUE(platform::IniFile::writeString(appFile(QStringLiteral("ZelvaneManager.INI")),
                                               QStringLiteral("系统设置"), QStringLiteral("文件框目录"), kept));
    auto w = start(lib.path);
    w->showPane(w->frame1);
    waitForFolderTree(*w->filePane());
    QTreeWidgetItem *node = readingNodeFor(w->tvw2, kept);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent()->childCount(), 2001);
    EXPECT_EQ(w->tvw2->currentItem(), node);
    EXPECT_TRUE(inView(w->tvw2, node));
    testsupport::saveScreenshot(w.get(), QStringLiteral("folder_tree_after_start_beside_2000"));
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        for (int turn = 0; turn < 20; ++turn)
            QApplication::processEvents();
        const QString dir = QStringLiteral(ZELVANE_SHOTS);
        QDir().mkpath(dir);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            dir + QStringLiteral("/folder_tree_real_screen_beside_2000.png"));
    }
    w->close();
    QApplication::processEvents();
}

// Typing the start of a folder's name in the tree moves the selection to it, as in a desktop's tree.
TEST_F(FolderTreeReadingInWindow, TypingANameInTheTreeMovesToIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString root = dataPath(QStringLiteral("typed"));
    for (const char *name : {"alpha", "beta", "gamma", "gate"})
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name)));
    auto w = start(lib.path);
    w->showPane(w->frame1);
    w->filePane()->fillFolderTree(root);
    waitForFolderTree(*w->filePane());
    QTreeWidgetItem *top = w->tvw2->topLevelItem(0);
    ASSERT_EQ(childTexts(top), (QStringList{"alpha", "beta", "gamma", "gate"}));
    top->setExpanded(true);
    w->tvw2->setCurrentItem(top);
    w->tvw2->setFocus();
    QTest::keyClicks(w->tvw2, QStringLiteral("gat"));
    ASSERT_NE(w->tvw2->currentItem(), nullptr);
    EXPECT_EQ(w->tvw2->currentItem()->text(0), QStringLiteral("gate"));
    w->close();
    QApplication::processEvents();
}

// The start's path to a kept folder below two folders of hundreds: as they fill in above it, the kept folder stays
// where it was on the screen. A user who scrolled the tree meanwhile keeps what they scrolled to.
TEST_F(FolderTreeReading, TheSelectedFolderStaysInViewWhileTheFoldersAboveFill)
{
    const DeepCrowd &folders = deepCrowd();
    FilePaneControls w(QSize(760, 420), 40);
    w.window->show();
    w.pane->start(folders.kept);
    QTreeWidgetItem *kept = readingNodeFor(w.tree, folders.kept);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(inView(w.tree, kept));
    w.pane->listUnlistedFolders();
    waitForFolderTree(*w.pane);
    QTreeWidgetItem *outer = readingNodeFor(w.tree, folders.outer);
    QTreeWidgetItem *mid = readingNodeFor(w.tree, folders.mid);
    ASSERT_TRUE(outer && mid);
    ASSERT_EQ(outer->childCount(), kAbove + 1);
    ASSERT_EQ(mid->childCount(), kAbove + 1);
    // 800 folders came in above it; it is still selected, and shown.
    EXPECT_EQ(w.tree->currentItem(), kept);
    EXPECT_TRUE(inView(w.tree, kept));
    testsupport::saveScreenshot(w.window.get(), QStringLiteral("folder_tree_kept_in_view"));

    // Again, but the user turns the wheel over the tree before the folders come: the tree stays where the user
    // put it.
    w.pane->start(folders.kept);
    kept = readingNodeFor(w.tree, folders.kept);
    QScrollBar *bar = w.tree->verticalScrollBar();
    w.pane->listUnlistedFolders();
    QApplication::processEvents();
    const QPoint at = w.tree->viewport()->rect().center();
    QWheelEvent wheel(at, w.tree->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.tree->viewport(), &wheel);
    const int scrolledTo = bar->value();
    waitForFolderTree(*w.pane);
    ASSERT_EQ(readingNodeFor(w.tree, folders.mid)->childCount(), kAbove + 1);
    EXPECT_EQ(bar->value(), scrolledTo);
    EXPECT_FALSE(inView(w.tree, kept));
}

// A double click on a folder opens its node (the view's own double click closed the node its first click opened);
// a second double click leaves it open.
TEST_F(FolderTreeReading, ADoubleClickOpensTheNode)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/甲/乙")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/丙")));
    FilePaneControls w;
    w.window->show();
    w.pane->fillFolderTree(dir.path());
    waitForFolderTree(*w.pane);
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    top->setExpanded(true);
    QTreeWidgetItem *jia = readingChild(top, QStringLiteral("甲"));
    ASSERT_NE(jia, nullptr);
    ASSERT_EQ(jia->childCount(), 0);
    for (int round = 0; round < 2; ++round) {
        const QPoint at = w.tree->visualItemRect(jia).center();
        QTest::mouseClick(w.tree->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        QTest::mouseDClick(w.tree->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        waitForFolderTree(*w.pane);
        EXPECT_TRUE(jia->isExpanded()) << round;
        EXPECT_EQ(childTexts(jia), QStringList{QStringLiteral("乙")}) << round;
        EXPECT_EQ(w.pane->selectedFolder(), dir.path() + QStringLiteral("/甲"));
    }
}

// A folder whose reading fails is said so, in panel 1 and below its node, which stays unread: never shown as a
// folder without subfolders. Read again once the disk answers, it shows them.
TEST_F(FolderTreeReading, AFailedReadingIsSaidAndReadAgainLater)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/甲")));
    FilePaneControls w;
    w.window->show();
    {
        platform::IoFaultScope fault({platform::IoFault::List, 1, EIO, true, dir.path()});
        w.pane->fillFolderTree(dir.path());
        waitForFolderTree(*w.pane);
    }
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    const QString reason = platform::IoFault::reason(EIO);
    ASSERT_FALSE(w.lines.isEmpty());
    EXPECT_EQ(w.lines.last(),
              QStringLiteral("settvwsub: 无法读取目录 ") + readingTagOf(top) + QStringLiteral(": ") + reason);
    EXPECT_EQ(childTexts(top), QStringList{QStringLiteral("无法读取: ") + reason});
    EXPECT_FALSE(FilePane::isFolderNode(top->child(0)));
    EXPECT_TRUE(FilePane::isUnlisted(top));

    // The user clicks it again: read now, the failure's line goes.
    w.tree->setCurrentItem(top);
    w.pane->showSelectedFolder();
    waitForFolderTree(*w.pane);
    EXPECT_EQ(childTexts(top), QStringList{QStringLiteral("甲")});
    EXPECT_FALSE(FilePane::isUnlisted(top));
    EXPECT_EQ(w.lines.last(), QStringLiteral("0个文件, 1个子目录."));
}

// Answers that come for nodes no longer there are dropped: a tree refilled while its readings are held shows only
// the new tree once they are let go; a node refreshed meanwhile shows one reading, not two. A node the user closed
// meanwhile takes its folders and stays closed.
TEST_F(FolderTreeReading, LateAnswersOfNodesGoneAreDropped)
{
    const DeepCrowd &folders = deepCrowd();
    FilePaneControls w;
    w.window->show();
    {
        HeldReadings held;
        w.pane->start(folders.kept);
        w.pane->listUnlistedFolders();
        QApplication::processEvents();
        held.waitHeld(1);
        w.pane->fillFolderTree(folders.kept);
        QTreeWidgetItem *top = w.tree->topLevelItem(0);
        w.pane->refreshFolderNode(top);
        w.pane->refreshFolderNode(top);
        held.open();
        waitForFolderTree(*w.pane);
    }
    for (int turn = 0; turn < 50; ++turn)
        QApplication::processEvents();
    ASSERT_EQ(w.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *top = w.tree->topLevelItem(0);
    EXPECT_EQ(readingTagOf(top), folders.kept + QLatin1Char('/'));
    EXPECT_EQ(childTexts(top), QStringList{QStringLiteral("inner")});

    {
        HeldReadings held;
        w.pane->fillFolderTree(folders.outer);
        top = w.tree->topLevelItem(0);
        w.tree->setCurrentItem(top);
        w.pane->showSelectedFolder();
        ASSERT_TRUE(top->isExpanded());
        held.waitHeld(1);
        // The user closes it with the left arrow key.
        w.tree->setFocus();
        QTest::keyClick(w.tree, Qt::Key_Left);
        ASSERT_FALSE(top->isExpanded());
        held.open();
        waitForFolderTree(*w.pane);
    }
    EXPECT_EQ(top->childCount(), kAbove + 1);
    EXPECT_FALSE(top->isExpanded());
    EXPECT_FALSE(FilePane::isUnlisted(top));
}

// A kept folder removed since the last run: its node goes once read, and the folder above it is chosen.
TEST_F(FolderTreeReading, AKeptFolderGoneSinceIsTakenOut)
{
    testsupport::TempDir dir;
    const QString kept = dir.path() + QStringLiteral("/有/没了");
    FilePaneControls w;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/有/别的")));
    w.window->show();
    w.pane->start(kept);
    EXPECT_EQ(w.pane->selectedFolder(), kept);
    w.pane->listUnlistedFolders();
    waitForFolderTree(*w.pane);
    EXPECT_EQ(w.pane->selectedFolder(), dir.path() + QStringLiteral("/有"));
    EXPECT_EQ(childTexts(w.tree->currentItem()), QStringList{QStringLiteral("别的")});
}

// The start chooses the volume of the kept folder from the table of mounts, asking no volume; the whole list of
// volumes, each asked whether it is ready, comes later from a thread of its own, the choice kept.
TEST_F(FolderTreeReading, TheKeptFoldersVolumeIsChosenWithoutAskingAnyVolume)
{
    testsupport::SmallTmpfs volume(256);
    if (volume.path().isEmpty())
        GTEST_SKIP() << "this process may not mount";
    const QString kept = volume.path() + QStringLiteral("/书/存");
    ASSERT_TRUE(QDir().mkpath(kept));
    EXPECT_EQ(ModPublic::mountRootOf(kept), volume.path() + QLatin1Char('/'));
    EXPECT_EQ(ModPublic::mountRootOf(volume.path()), volume.path() + QLatin1Char('/'));
    // A folder whose name only begins like the mount point's lies beside it, not in it.
    EXPECT_NE(ModPublic::mountRootOf(volume.path() + QStringLiteral("x/y")), volume.path() + QLatin1Char('/'));

    FilePaneControls w;
    w.window->show();
    w.pane->start(kept);
    // At once, before any volume was asked: the root, the home folder and the kept folder's volume, chosen.
    EXPECT_EQ(w.drive->itemText(0), QStringLiteral("/"));
    EXPECT_EQ(w.drive->currentData().toString(), volume.path() + QLatin1Char('/'));
    EXPECT_EQ(readingTagOf(w.tree->topLevelItem(0)), volume.path() + QLatin1Char('/'));
    EXPECT_EQ(w.pane->selectedFolder(), kept);
    waitForFolderTree(*w.pane);
    QStringList listed;
    for (int i = 0; i < w.drive->count(); ++i)
        listed << w.drive->itemData(i).toString();
    EXPECT_EQ(listed, FilePane::volumeRoots());
    EXPECT_EQ(w.drive->currentData().toString(), volume.path() + QLatin1Char('/'));
    EXPECT_EQ(w.pane->selectedFolder(), kept);
}

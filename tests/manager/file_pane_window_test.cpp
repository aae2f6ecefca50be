// The file pane inside the main window: it starts in the home folder, its menu entries act on it, and a
// library node dropped from the library tree is exported into the folder under the pointer.
#include "common/gui/InputBox.h"
#include "filelistwait.h"
#include "foldertreewait.h"
#include "manager/FilePane.h"
#include "manager/ItemCommands.h"
#include "managerfixture.h"
#include "support/testsupport.h"
#include "ui/LibraryNodeMime.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>

using namespace managerfixture;

namespace {
class FilePaneWindowTest : public ManagerTest
{
protected:
    QAction *action(QMenu *menu, const QString &name)
    {
        for (QAction *a : menu->findChildren<QAction *>()) {
            if (a->objectName() == name)
                return a;
        }
        for (QAction *a : menu->actions()) {
            if (a->objectName() == name)
                return a;
        }
        return nullptr;
    }
};
} // namespace

TEST_F(FilePaneWindowTest, PaneStartsInTheHomeFolderAndItsMenusWork)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    FilePane *pane = w->filePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(w->Drive1->itemText(0), "/");
    EXPECT_EQ(pane->selectedFolder(), QDir::homePath() == "/" ? "/" : QDir::homePath() + "/");

    // A folder of our own, shown as the user would after choosing it.
    const QString root = dataPath("文件");
    testsupport::writeFile(root + "/甲.txt", QByteArray(1500, 'a'));
    testsupport::writeFile(root + "/乙.txt", "b");
    testsupport::writeFile(root + "/子目录/丙.txt", "c");
    pane->fillFolderTree(root);
    foldertree::waitForFolderTree(*pane);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    pane->showSelectedFolder();
    filelistwait::untilListed(*pane);
    foldertree::waitForFolderTree(*pane);
    w->showPane(w->frame1);
    QApplication::processEvents();
    EXPECT_EQ(w->panelText(1), "2个文件, 1个子目录.");
    EXPECT_EQ(w->ListView1->model()->rowCount(), 2);
    testsupport::saveScreenshot(w.get(), "file_pane_in_window");

    QAction *totals = action(w->pmenu2, "menu_查看选定目录总计");
    ASSERT_NE(totals, nullptr);
    EXPECT_TRUE(totals->isEnabled());
    totals->trigger();
    EXPECT_EQ(w->panelText(1), "3个文件, 1个子目录，总共2K");

    // A library node dropped on a folder: the node's record is exported there.
    w->tvw1->setCurrentItem(node(*w, lib.readme));
    std::unique_ptr<QMimeData> data(LibraryNodeMime::make(w->cbooks()->myDBName(), lib.readme));
    QTreeWidgetItem *sub = w->tvw2->topLevelItem(0)->child(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(pane->dropOnFolderTree(data.get(), w->tvw1, sub));
    EXPECT_TRUE(QFile::exists(root + "/子目录/说明.txt"));
    EXPECT_EQ(w->panelText(1), "项目<说明>被导出到目录 " + root + "/子目录完成.");

    // New Word document from the library menu.
    w->tvw1->setCurrentItem(node(*w, lib.readme));
    QAction *word = action(w->pmenu, "menu_WORD文档");
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(word->isEnabled());
    InputBox::setNextAnswer("新报告");
    word->trigger();
    ASSERT_NE(w->tvw1->currentItem(), nullptr);
    EXPECT_EQ(w->tvw1->currentItem()->text(0), "新报告");
    EXPECT_EQ(w->tvw1->currentItem()->parent(), w->tvw1->topLevelItem(0));
}

// The drive box drops its list down from "/" (where 去上级目录 sends the user), with the chosen volume in sight,
// however many volumes there are.
TEST_F(FilePaneWindowTest, TheDriveBoxOpensWithTheRootInSight)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    w->showPane(w->frame1);
    QApplication::processEvents();
    ASSERT_EQ(w->Drive1->itemText(0), "/");
    // Volumes enough for a list longer than the box shows, the chosen one second.
    while (w->Drive1->count() < 40)
        w->Drive1->addItem(QStringLiteral("/media/盘%1/").arg(w->Drive1->count()));
    w->Drive1->setCurrentIndex(1);
    QTest::mouseClick(w->Drive1, Qt::LeftButton);
    QAbstractItemView *view = w->Drive1->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
    const QRect shown = view->viewport()->rect();
    EXPECT_TRUE(shown.intersects(view->visualRect(view->model()->index(0, 0)))) << "\"/\" scrolled out of sight";
    EXPECT_TRUE(shown.intersects(view->visualRect(view->model()->index(1, 0)))) << "the chosen volume out of sight";
    testsupport::saveScreenshot(view->window(), "drive_box_open");
    w->Drive1->hidePopup();
}

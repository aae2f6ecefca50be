// The file pane opens again in the folder it showed when the program closed, as the rest of the layout does.
#include "filelistwait.h"
#include "foldertreewait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "support/testsupport.h"

#include <QGroupBox>

#include <QDir>

using namespace managerfixture;

namespace {
class FilePaneKeptFolder : public ManagerTest
{
};

TEST_F(FilePaneKeptFolder, TheFolderShownAtCloseIsShownAtTheNextStart)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    const QString root = dataPath(QStringLiteral("文件"));
    testsupport::writeFile(root + QStringLiteral("/子目录/丙.txt"), "c");
    testsupport::writeFile(root + QStringLiteral("/甲.txt"), "a");
    const QString sub = root + QStringLiteral("/子目录");
    {
        auto w = start(lib.path);
        FilePane *pane = w->filePane();
        pane->fillFolderTree(root);
        foldertree::waitForFolderTree(*pane);
        QTreeWidgetItem *top = w->tvw2->topLevelItem(0);
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->childCount(), 1);
        // The user clicks 子目录.
        w->showPane(w->frame1);
        QApplication::processEvents();
        w->tvw2->scrollToItem(top->child(0));
        QTest::mouseClick(w->tvw2->viewport(), Qt::LeftButton, {}, w->tvw2->visualItemRect(top->child(0)).center());
        QApplication::processEvents();
        ASSERT_EQ(pane->selectedFolder(), sub);
        w->close();
        QApplication::processEvents();
    }
    auto again = start(lib.path);
    filelistwait::untilListed(*again->filePane());
    EXPECT_EQ(again->filePane()->selectedFolder(), sub);
    ASSERT_EQ(again->ListView1->model()->rowCount(), 1);
    EXPECT_EQ(again->ListView1->model()->index(0, 0).data().toString(), QStringLiteral("丙.txt"));
    again->showPane(again->frame1);
    QApplication::processEvents();
    testsupport::saveScreenshot(again.get(), QStringLiteral("file_pane_kept_folder"));
    again->close();
    QApplication::processEvents();

    // A folder gone since: the folder above it, once the tree has read that it is gone.
    ASSERT_TRUE(QDir(root).removeRecursively());
    auto third = start(lib.path);
    foldertree::waitForFolderTree(*third->filePane());
    EXPECT_EQ(third->filePane()->selectedFolder(), m_data.path());
}
} // namespace

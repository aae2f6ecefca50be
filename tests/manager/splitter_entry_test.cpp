// The main window's 批量分解文件 entry opens the splitter on the selected folder.
#include "managerfixture.h"

#include "manager/FilePane.h"
#include "manager/batch/Form批量分解文件.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

using namespace managerfixture;

namespace {
// Adds nothing to ManagerTest, so the test below gets the fixture's setup and teardown under its
// own suite name.
class SplitterEntryTest : public ManagerTest
{
};

// Scans the top-level widgets and returns the first visible Form批量分解文件, or nullptr when none is
// showing, so a hidden instance left from earlier is never taken.
Form批量分解文件 *openSplitter()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *s = dynamic_cast<Form批量分解文件 *>(top); s && s->isVisible())
            return s;
    return nullptr;
}
} // namespace

TEST_F(SplitterEntryTest, FolderEntryOpensTheSplitterOnTheSelectedFolder)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const QString root = dataPath(QStringLiteral("文件"));
    testsupport::writeFile(root + QStringLiteral("/甲.txt"), "a");
    w->filePane()->fillFolderTree(root);
    // Selecting the first top-level item gives the menu entry a current folder to hand to the
    // splitter.
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    trigger(*w, QStringLiteral("menu_批量分解文件"));
    Form批量分解文件 *splitter = openSplitter();
    ASSERT_NE(splitter, nullptr);
    // Both paths go through cleanPath, so a trailing slash or a doubled separator in the
    // splitter's field does not fail the compare.
    EXPECT_EQ(QDir::cleanPath(splitter->Text1->text()), QDir::cleanPath(root));
    splitter->close();
}

// The main window's 处理重复内容 opens the duplicate finder on its own library, one window, modeless.
#include "managerfixture.h"

#include <QListWidget>

using namespace managerfixture;

class DupFinderEntryTest : public ManagerTest
{
};

TEST_F(DupFinderEntryTest, TheEntryOpensTheFinderWithTheCurrentLibraryListed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("书库.mdb")));
    auto w = start(lib.path);
    trigger(*w, QStringLiteral("menu_处理相同内容"));
    QPointer<Form处理相同内容> finder = w->dupFinder();
    ASSERT_FALSE(finder.isNull());
    EXPECT_TRUE(finder->isVisible());
    EXPECT_FALSE(finder->isModal());
    EXPECT_EQ(finder->windowTitle(), QStringLiteral("Zelvane书库--处理重复内容"));
    ASSERT_EQ(finder->List1->count(), 1);
    EXPECT_EQ(finder->List1->item(0)->text(), lib.path);

    // Again: the same window, nothing added to its list.
    trigger(*w, QStringLiteral("menu_处理相同内容"));
    EXPECT_EQ(w->dupFinder(), finder.data());
    EXPECT_EQ(finder->List1->count(), 1);

    // The library object is shared: the finder's search reads the library while the main window keeps it.
    QTest::mouseClick(finder->Command3, Qt::LeftButton);
    EXPECT_EQ(finder->panelText(1), QStringLiteral("数据准备完成。"));
    EXPECT_TRUE(w->cbooks()->openOK());
    MessageBox::setNextAnswer(MessageBox::vbNo);
    finder->close();
    QApplication::processEvents();
    EXPECT_TRUE(finder.isNull());
    EXPECT_TRUE(w->cbooks()->openOK());
}

// The manager's commands on a category selected but not opened yet (a right click selects it): a wrong password
// or 取消 at its prompt says "口令不正确或操作取消!" in panel 1 and shows, lists or sizes nothing of the category,
// whatever command asked.
#include "managerfixture.h"
#include "store/libraryRecords.h"
#include "testsupport.h"

#include <QLabel>
#include <QMenu>

using namespace managerfixture;

namespace {
// Chooses the action from its menu with the mouse.
void managerRoadChoose(FormZelvaneManager &w, const char *name)
{
    auto *action = w.findChild<QAction *>(QString::fromUtf8(name));
    ASSERT_NE(action, nullptr) << name;
    QMenu *menu = nullptr;
    for (QObject *o : action->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o))
            menu = m;
    ASSERT_NE(menu, nullptr) << name;
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QApplication::processEvents();
}

class ManagerPasswordRoads : public ManagerTest
{
};

TEST_F(ManagerPasswordRoads, EveryCommandOnAClosedCategorySaysTheRefusalAndShowsNothingOfIt)
{
    const char *commands[] = {"menu_刷新当前书类", "menu_重新计算类大小", "menu_缩略图浏览jpg", "menu_全屏浏览"};
    const Library lib = makeLibrary(dataPath(QStringLiteral("藏书.mdb")));
    auto w = start(lib.path);
    const readResult<qint32> sizeBefore = libraryRecords(*w->cbooks()).sizeByIDResult(lib.secret);
    ASSERT_TRUE(sizeBefore.ok());
    for (const char *command : commands) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(command) + (cancel ? ", 取消" : ", a wrong password"));
            // Panel 1 says something else before: the refusal must replace it.
            w->showmsg(QStringLiteral("先前的话"), 1);
            w->tvw1->setCurrentItem(node(*w, lib.secret));
            QString prompt;
            User user({libraryfixture::refusePrompt(cancel, &prompt)});
            managerRoadChoose(*w, command);
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
            // Nothing of the category: no child in the tree, no picture window, no size worked out and stored.
            EXPECT_EQ(node(*w, lib.diary), nullptr);
            EXPECT_EQ(w->pictureBrowser(), nullptr);
            EXPECT_FALSE(w->rt1->toPlainText().contains(QStringLiteral("今天天气很好")));
            const readResult<qint32> size = libraryRecords(*w->cbooks()).sizeByIDResult(lib.secret);
            ASSERT_TRUE(size.ok());
            EXPECT_EQ(size.value(), sizeBefore.value());
            if (!cancel)
                testsupport::saveScreenshot(w.get(), QStringLiteral("manager_password_road_%1").arg(command));
        }
    }
    w->close();
    QApplication::processEvents();
}
} // namespace

// The browser's commands on a category selected but not opened yet (a right click selects it): a wrong password
// or 取消 at its prompt says "口令不正确或操作取消!" in panel 1 and shows nothing of the category, whatever command
// asked.
#include "browserfixture.h"

#include "support/testsupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
using namespace browserfixture;

// Chooses the action from its menu with the mouse.
void passwordRoadChoose(FormZelvaneBrowser &w, const char *name)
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

class BrowserPasswordRoads : public BrowserTest
{
};

TEST_F(BrowserPasswordRoads, EveryCommandOnAClosedCategorySaysTheRefusalAndShowsNothingOfIt)
{
    const char *commands[] = {"menu_刷新", "menu_图像扩展", "menu_全屏浏览", "menu_浏览缩略图jpg"};
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    for (const char *command : commands) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(command) + (cancel ? ", 取消" : ", a wrong password"));
            // Panel 1 says something else before: the refusal must replace it.
            w->statusMsg(QStringLiteral("先前的话"), 1);
            w->tvw1->setCurrentItem(node(*w, lib.secret));
            QString prompt;
            User user({libraryfixture::refusePrompt(cancel, &prompt)});
            passwordRoadChoose(*w, command);
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
            // Nothing of the category: no child in the tree, no picture window, no text of it.
            EXPECT_EQ(node(*w, lib.diary), nullptr);
            EXPECT_EQ(w->pictureBrowser(), nullptr);
            EXPECT_EQ(w->fmThumb, nullptr);
            EXPECT_FALSE(w->rt1->toPlainText().contains(QStringLiteral("今天天气很好")));
            if (!cancel)
                testsupport::saveScreenshot(w.get(), QStringLiteral("browser_password_road_%1").arg(command));
        }
    }
    closeWindow(w);
}
} // namespace

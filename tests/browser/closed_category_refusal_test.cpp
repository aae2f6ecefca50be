// A category closed again by a new open of its library (Ctrl+O, a start) shows nothing of itself after its
// password is refused on any road to an item in it: the reopen's and the start's return to the last item, 回滚,
// a bookmark and a note's link. Each refusal (a wrong password typed, or 取消) says "口令不正确或操作取消!", and
// the page left on screen is never the closed item's.
#include "browserfixture.h"

#include "common/gui/CommonDialog.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
using namespace browserfixture;

const QString kDiaryText = QStringLiteral("今天天气很好。");

// Chooses the action from its menu with the mouse.
void closedRefusalChoose(QAction *action)
{
    ASSERT_NE(action, nullptr);
    QMenu *menu = nullptr;
    for (QObject *o : action->associatedObjects())
        if (auto *m = qobject_cast<QMenu *>(o))
            menu = m;
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QApplication::processEvents();
}

class ClosedCategoryRefusal : public BrowserTest
{
};

TEST_F(ClosedCategoryRefusal, EveryRoadToAClosedItemSaysTheRefusalAndLeavesNothingOfIt)
{
    using Window = std::unique_ptr<FormZelvaneBrowser>;
    struct Road
    {
        const char *name;
        // The diary is the last item read when the library is opened again; otherwise the novel is.
        bool diaryLast;
        std::function<void(Window &, const Library &)> go;
    };
    const auto reopen = [](Window &w, const Library &lib) {
        CommonDialog::setNextFileName(lib.path);
        QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    };
    const Road roads[] = {
        {"Ctrl+O of the same library", true, [&](Window &w, const Library &lib) { reopen(w, lib); }},
        {"a new start", true,
         [this](Window &w, const Library &) {
             closeWindow(w);
             w = start();
         }},
        {"回滚", false,
         [&](Window &w, const Library &lib) {
             reopen(w, lib);
             // Back through the novel to the diary.
             for (int i = 0; i < 2; ++i)
                 QTest::keyClick(w->tvw1, Qt::Key_Z, Qt::ControlModifier);
         }},
        {"a bookmark", false,
         [&](Window &w, const Library &lib) {
             reopen(w, lib);
             QTest::keyClick(w.get(), Qt::Key_F4);
             ASSERT_TRUE(w->ListView3->isVisible());
             const auto rows = w->ListView3->findItems(QStringLiteral("日记标记"), Qt::MatchExactly, 0);
             ASSERT_EQ(rows.size(), 1);
             w->ListView3->setCurrentItem(rows.first());
             QTest::keyClick(w->ListView3, Qt::Key_Return);
         }},
        {"a note's link", false,
         [&](Window &w, const Library &lib) {
             reopen(w, lib);
             closedRefusalChoose(w->findChild<QAction *>(QStringLiteral("menu_去到链接1")));
         }},
    };
    int row = 0;
    for (const Road &road : roads) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(road.name) + (cancel ? ", 取消" : ", a wrong password"));
            const Library lib = makeLibrary(dataPath(QStringLiteral("books%1.mdb").arg(++row)));
            {
                ctreebook b;
                ASSERT_TRUE(b.openDB(lib.path));
                ASSERT_TRUE(b.insertBookLink(lib.novel, lib.diary, 1));
                ASSERT_TRUE(b.addBookmark(lib.diary, 3, QStringLiteral("日记标记"), false));
                b.closeDB();
            }
            Window w = start(lib.path);
            // Read in this run with the right password: its text is on screen.
            ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
            {
                User opener({typePassword(kSecretPassword)});
                ASSERT_TRUE(w->gotoBookID(lib.diary, true, true));
                ASSERT_EQ(opener.played(), 1);
            }
            ASSERT_TRUE(w->rt1->isVisible());
            ASSERT_TRUE(w->rt1->toPlainText().contains(kDiaryText));
            if (!road.diaryLast) {
                click(*w, node(*w, lib.novel));
            }
            w->statusMsg(QString(), 1);

            QString prompt;
            User user({libraryfixture::refusePrompt(cancel, &prompt)});
            road.go(w, lib);
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            EXPECT_TRUE(w->libraryOpen());
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
            // Nothing of the closed item: not its text (shown or kept behind), its title or its node.
            EXPECT_FALSE(w->rt1->toPlainText().contains(kDiaryText)) << "the closed item's text is kept";
            EXPECT_NE(w->Text1->text(), QStringLiteral("日记"));
            if (QTreeWidgetItem *diary = node(*w, lib.diary)) {
                EXPECT_NE(w->tvw1->currentItem(), diary);
            }
            if (!cancel && road.diaryLast)
                testsupport::saveScreenshot(w.get(), QStringLiteral("browser_wrong_password_%1").arg(row));
            closeWindow(w);
        }
    }
}
} // namespace

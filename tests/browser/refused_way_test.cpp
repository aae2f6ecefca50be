// The way to a note's link or to a bookmark's mark through a category that is still closed: 取消 or a wrong
// password selects nothing and says "口令不正确或操作取消!" in panel 1, as every other refusal does.
#include "browserfixture.h"

#include "support/testsupport.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
using namespace browserfixture;

// Chooses the action from its menu with the mouse.
void refusedWayChoose(QAction *action)
{
    // Takes the last QMenu among the action's associated objects, pops it up and clicks the
    // action's centre, so the command runs through the menu's own trigger path; the processEvents
    // lets queued work finish before the checks.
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

testsupport::Step refusedWayAnswer(bool cancel, QString *prompt)
{
    // The step records the prompt from Label2 before answering: with cancel it clicks Command2,
    // otherwise it types "wrong" into Text1 and presses Return.
    return [cancel, prompt](QDialog *d) {
        *prompt = d->findChild<QLabel *>(QStringLiteral("Label2"))->text();
        if (cancel) {
            auto *button = d->findChild<QPushButton *>(QStringLiteral("Command2"));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        auto *box = d->findChild<QLineEdit *>(QStringLiteral("Text1"));
        ASSERT_NE(box, nullptr);
        QTest::keyClicks(box, QStringLiteral("wrong"));
        QTest::keyClick(box, Qt::Key_Return);
    };
}

class RefusedWay : public BrowserTest
{
};

TEST_F(RefusedWay, ANoteLinkOrABookmarkIntoAClosedCategorySaysTheRefusal)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        // The three links from the novel into the diary are numbered 1 to 3, one for each 去到链接
        // menu action. The bookmark sits on the diary at mark 3. The library is closed again
        // before the window opens it.
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        for (qint16 n = 1; n <= 3; ++n)
            ASSERT_TRUE(b.insertBookLink(lib.novel, lib.diary, n));
        ASSERT_TRUE(b.addBookmark(lib.diary, 3, QStringLiteral("日记标记"), false));
        b.closeDB();
    }
    auto w = start(lib.path);
    // Three entries are menu action object names. 书签 is no action and goes through the bookmark
    // list instead.
    const char *commands[] = {"menu_去到链接1", "menu_去到链接2", "menu_去到链接3", "书签"};
    for (const char *command : commands) {
        for (const bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(command) + (cancel ? ", 取消" : ", a wrong password"));
            const bool bookmark = QString::fromUtf8(command) == QStringLiteral("书签");
            // Every round starts from the novel with panel 1 cleared, so the refusal text checked
            // below can only come from this round.
            ASSERT_TRUE(w->gotoBookID(lib.novel, false, false));
            w->statusMsg(QString(), 1);
            QString prompt;
            // One scripted dialog: played() == 1 with unexpected() == 0 proves the password prompt
            // came exactly once.
            User user({refusedWayAnswer(cancel, &prompt)});
            if (bookmark) {
                QTest::keyClick(w.get(), Qt::Key_F4);
                ASSERT_TRUE(w->ListView3->isVisible());
                const auto rows = w->ListView3->findItems(QStringLiteral("日记标记"), Qt::MatchExactly, 0);
                ASSERT_EQ(rows.size(), 1);
                w->ListView3->setCurrentItem(rows.first());
                QTest::keyClick(w->ListView3, Qt::Key_Return);
            } else {
                refusedWayChoose(w->findChild<QAction *>(QString::fromUtf8(command)));
            }
            EXPECT_EQ(user.played(), 1);
            EXPECT_EQ(user.unexpected(), 0);
            EXPECT_EQ(prompt, QStringLiteral("请输入类型<保密资料>口令: "));
            EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
            // node(*w, lib.diary) is the closed category's item, which a refused way must leave
            // unselected.
            EXPECT_NE(w->tvw1->currentItem(), node(*w, lib.diary)) << "the closed category's item was selected";
            if (bookmark && !cancel)
                testsupport::saveScreenshot(w.get(), QStringLiteral("browser_bookmark_refused"));
            // Esc leaves the bookmark list, so the next round's F4 starts from the same state.
            if (bookmark)
                QTest::keyClick(w->ListView3, Qt::Key_Escape);
        }
    }
    closeWindow(w);
}
} // namespace

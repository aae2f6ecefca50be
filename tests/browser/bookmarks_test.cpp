// Bookmarks: adding (names cut to twenty characters, the place only of the item shown), the list and its
// paths behind a category password, going to a mark, renaming, and both deletes.
#include "browserfixture.h"

#include "common/gui/InputBox.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// Fixture helpers for marks that work through the window's own menu actions and its bookmark list
// ListView3.
class Bookmarks : public BrowserTest
{
protected:
    // The queued answer stands in for the name dialog, so the menu action adds a mark without a
    // prompt on screen.
    static void addMark(FormZelvaneBrowser &w, const QString &name)
    {
        InputBox::setNextAnswer(name);
        trigger(w, QStringLiteral("menu_加入书签"));
    }
    // The names in column 0, in the order the list shows them.
    static QStringList rows(FormZelvaneBrowser &w)
    {
        QStringList names;
        for (int i = 0; i < w.ListView3->topLevelItemCount(); ++i)
            names << w.ListView3->topLevelItem(i)->text(0);
        return names;
    }
    // An exact match on column 0; nullptr when no row has that name.
    static QTreeWidgetItem *row(FormZelvaneBrowser &w, const QString &name)
    {
        const auto found = w.ListView3->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
};

TEST_F(Bookmarks, NamesAreCutToTwentyCharactersAndATakenNameIsRefused)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    // Twenty-five characters, five past the stored length.
    const QString longName = QStringLiteral("一二三四五六七八九十一二三四五六七八九十甲乙丙丁戊");
    ASSERT_EQ(longName.size(), 25);
    addMark(*w, longName);
    // The status line repeats the name as typed, all 25 characters, though the mark is stored
    // under its first 20.
    EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("书签<") + longName + QStringLiteral(">指定到ID=") +
                                           QString::number(lib.novel)))
        << w->panelText(1).toStdString();
    EXPECT_EQ(w->cbook()->IDByBookmark(longName.left(20)), lib.novel);
    // Another name with the same first twenty characters names the same mark.
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    // The first 20 characters are those of the stored mark, so this name is refused even though
    // the full strings differ.
    const QString other = longName.left(20) + QStringLiteral("子丑");
    addMark(*w, other);
    EXPECT_EQ(w->panelText(1), QStringLiteral("书签<") + other + QStringLiteral(">加入失败！：书签名已存在"));
    // The refused add leaves the first mark pointing at the novel.
    EXPECT_EQ(w->cbook()->IDByBookmark(longName.left(20)), lib.novel);
    // The last name typed is offered next time; Cancel stores nothing.
    InputBox::setNextAnswer(QString());
    trigger(*w, QStringLiteral("menu_加入书签"));
    // The default offered is the last name typed even when that add was refused.
    EXPECT_EQ(InputBox::lastDefault(), other);
    trigger(*w, QStringLiteral("menu_书签定位"));
    EXPECT_EQ(rows(*w), QStringList{longName.left(20)});
    EXPECT_EQ(w->panelText(1), QStringLiteral("共找到 1 条记录。"));
    EXPECT_TRUE(w->ListView3->isVisible());
    // Column 1 shows the marked item's path through its categories.
    EXPECT_EQ(w->ListView3->topLevelItem(0)->text(1), QStringLiteral("文学/小说/红楼梦"));
}

// F3 in the real input box: 确定 on an empty name (or one of spaces) says why nothing was added; Esc adds nothing
// and says nothing, as a cancel does.
TEST_F(Bookmarks, F3WithAnEmptyNameSaysWhyNothingWasAdded)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    const struct
    {
        const char *name;
        QString typed;
        int key;
        QString said;
    } cases[] = {
        {"empty, Return", QString(), Qt::Key_Return, QStringLiteral("书签名是空的，没有加入书签。")},
        {"spaces, Return", QStringLiteral("   "), Qt::Key_Return, QStringLiteral("书签名是空的，没有加入书签。")},
        {"a name, Esc", QStringLiteral("mark-1"), Qt::Key_Escape, QStringLiteral("原来的话")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A known status text first, so the Esc case can show that a cancel leaves the status line
        // as it was.
        w->statusMsg(QStringLiteral("原来的话"), 1);
        // The scripted user clears the real dialog's edit, types the case's text and presses its
        // key.
        User user({[&c](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, c.typed);
            QTest::keyClick(edit, static_cast<Qt::Key>(c.key));
        }});
        QTest::keyClick(w.get(), Qt::Key_F3);
        // Exactly one dialog was shown and answered.
        EXPECT_EQ(user.played(), 1);
        EXPECT_EQ(w->panelText(1), c.said);
        trigger(*w, QStringLiteral("menu_书签定位"));
        EXPECT_EQ(w->ListView3->topLevelItemCount(), 0) << "a mark was added";
        // Goes back to the novel, since the list is in front after menu_书签定位, before the next case
        // presses F3.
        ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    }
}

TEST_F(Bookmarks, APlaceIsStoredOnlyForTheItemShown)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    QTextCursor cursor = w->rt1->textCursor();
    // The cursor at character 10 of the novel's text is the place to be stored.
    cursor.setPosition(10);
    w->rt1->setTextCursor(cursor);
    addMark(*w, QStringLiteral("读到这里"));
    EXPECT_EQ(w->cbook()->posByBookmark(QStringLiteral("读到这里")), 10);
    // Selected without being shown (as a right-click does): the novel's place is not the poem's.
    ASSERT_TRUE(w->gotoBookID(lib.poem, false, false));
    addMark(*w, QStringLiteral("诗"));
    EXPECT_EQ(w->cbook()->IDByBookmark(QStringLiteral("诗")), lib.poem);
    EXPECT_EQ(w->cbook()->posByBookmark(QStringLiteral("诗")), 0);
    EXPECT_EQ(w->panelText(1), QStringLiteral("书签<诗>指定到ID=%1，pos=0").arg(lib.poem));
}

TEST_F(Bookmarks, RenameOntoATakenNameFailsAndTheRowKeepsItsName)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    addMark(*w, QStringLiteral("甲"));
    addMark(*w, QStringLiteral("乙"));
    trigger(*w, QStringLiteral("menu_书签定位"));
    // The current row decides which mark menu_标签改名 renames.
    w->ListView3->setCurrentItem(row(*w, QStringLiteral("甲")));
    InputBox::setNextAnswer(QStringLiteral("乙"));
    trigger(*w, QStringLiteral("menu_标签改名"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("标签改名失败。"));
    // Both rows keep their names after the failed rename.
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    InputBox::setNextAnswer(QStringLiteral("丙"));
    trigger(*w, QStringLiteral("menu_标签改名"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("标签改名成功。"));
    EXPECT_EQ(w->cbook()->IDByBookmark(QStringLiteral("丙")), lib.novel);
    EXPECT_NE(row(*w, QStringLiteral("丙")), nullptr);
}

TEST_F(Bookmarks, AFailedDeleteKeepsItsRowInBothDeletes)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    for (const char *name : {"甲", "乙", "丙", "丁"})
        addMark(*w, QString::fromUtf8(name));
    trigger(*w, QStringLiteral("menu_书签定位"));
    // Gone from the library behind the list's back: deleting it again fails.
    ASSERT_TRUE(w->cbook()->delBookmark(QStringLiteral("乙")));

    // Selects 甲 and 乙 only, clearing whatever was selected before.
    w->ListView3->clearSelection();
    row(*w, QStringLiteral("甲"))->setSelected(true);
    row(*w, QStringLiteral("乙"))->setSelected(true);
    // The answer is queued before the action, which asks at once.
    MessageBox::setNextAnswer(MessageBox::vbYes);
    trigger(*w, QStringLiteral("menu_删除选定"));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除所选书签吗？"));
    // The summary names the mark that stayed.
    EXPECT_EQ(w->panelText(1), QStringLiteral("共删除 1 个书签, 总共有 4 个书签。删除<乙>失败：没有这个书签"));
    // 甲 is gone, and 乙 keeps its row although the library no longer has it.
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("丁"), QStringLiteral("丙"), QStringLiteral("乙")}));

    MessageBox::setNextAnswer(MessageBox::vbNo);
    trigger(*w, QStringLiteral("menu_删除所有"));
    // Answering No deletes nothing, and both counts read 0.
    EXPECT_EQ(w->panelText(1), QStringLiteral("共删除 0 个书签, 总共有 0 个书签。"));
    EXPECT_EQ(rows(*w).size(), 3);

    MessageBox::setNextAnswer(MessageBox::vbYes);
    trigger(*w, QStringLiteral("menu_删除所有"));
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("确实要删除所有书签吗？"));
    // Of the three rows, 丁 and 丙 are deleted and 乙 fails again, so it is the one row left.
    EXPECT_EQ(w->panelText(1), QStringLiteral("共删除 2 个书签, 总共有 3 个书签。删除<乙>失败：没有这个书签"));
    EXPECT_EQ(rows(*w), QStringList{QStringLiteral("乙")});
    EXPECT_EQ(w->cbook()->IDByBookmark(QStringLiteral("丙")), 0);
}

TEST_F(Bookmarks, AMarkBehindACategoryPasswordHidesItsPathAndAsksOnTheWay)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        // The diary mark stores place 3; the last argument is false for both marks.
        ASSERT_TRUE(b.addBookmark(lib.diary, 3, QStringLiteral("日记标记"), false));
        ASSERT_TRUE(b.addBookmark(lib.poem, 0, QStringLiteral("诗标记"), false));
        b.closeDB();
    }
    auto w = start(lib.path);
    trigger(*w, QStringLiteral("menu_书签定位"));
    ASSERT_EQ(w->ListView3->topLevelItemCount(), 2);
    // The diary lies behind a category password, so its path stays blank until that category is
    // opened.
    EXPECT_EQ(row(*w, QStringLiteral("日记标记"))->text(1), QString());
    EXPECT_EQ(row(*w, QStringLiteral("诗标记"))->text(1), QStringLiteral("文学/诗词/静夜思"));

    w->ListView3->setCurrentItem(row(*w, QStringLiteral("日记标记")));
    {
        // Return on the row asks for the password; cancelling the prompt refuses the move.
        User user({cancelPrompt()});
        QTest::keyClick(w->ListView3, Qt::Key_Return);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(!w->tvw1->currentItem() || w->tvw1->currentItem() != node(*w, lib.diary)) << "refused";
    {
        // The right password lets the move through, with one prompt again.
        User user({typePassword(kSecretPassword)});
        QTest::keyClick(w->ListView3, Qt::Key_Return);
        EXPECT_EQ(user.played(), 1);
    }
    // Selected, not shown, and the list stays in front with the focus.
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.diary));
    EXPECT_NE(w->lastShownID(), lib.diary);
    EXPECT_TRUE(w->ListView3->isVisible());
    // Esc returns to reading: the marked item is shown.
    QTest::keyClick(w->ListView3, Qt::Key_Escape);
    EXPECT_EQ(w->lastShownID(), lib.diary);
    EXPECT_FALSE(w->ListView3->isVisible());
    // Opened now: the path shows.
    trigger(*w, QStringLiteral("menu_书签定位"));
    EXPECT_EQ(row(*w, QStringLiteral("日记标记"))->text(1), QStringLiteral("保密资料/日记"));
    // The shot must be written, so its returned path is not empty.
    EXPECT_FALSE(testsupport::saveScreenshot(w.get(), QStringLiteral("browser_bookmark_list")).isEmpty());
}
} // namespace

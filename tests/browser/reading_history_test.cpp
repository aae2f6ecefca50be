// The navigation history (回滚 through the last twenty nodes shown), the key map of the tree, the window and
// the text pane, the letter bar, and the read marks with the tree's colours.
#include "browserfixture.h"

#include "common/gui/InputBox.h"
#include "ui/modGDIPlusResize.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <vector>

namespace {
using namespace browserfixture;

class ReadingHistory : public BrowserTest
{
protected:
    // The test library with one long text, so a reading place far from the start can be kept.
    Library makeBooks(const QString &name, qint32 *longText = nullptr)
    {
        Library lib = makeLibrary(dataPath(name));
        ctreebook b;
        EXPECT_TRUE(b.openDB(lib.path));
        QString text;
        for (int i = 0; i < 60; ++i)
            text += QStringLiteral("第%1行：满纸荒唐言，一把辛酸泪。都云作者痴，谁解其中味？\r\n")
                        .arg(i, 2, 10, QLatin1Char('0'));
        const qint32 id = b.insertText(lib.novels, QStringLiteral("长篇"), text, 0);
        if (longText)
            *longText = id;
        b.closeDB();
        return lib;
    }
    static void undo(FormZelvaneBrowser &w)
    {
        QAction *a = w.findChild<QAction *>(QStringLiteral("menu_undo1"));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QApplication::processEvents();
    }
    static void activate(FormZelvaneBrowser &w)
    {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

// Each row: the nodes clicked in turn (by their letter), then what every 回滚 in a row shows.
TEST_F(ReadingHistory, StepsBackThroughTheRingInItsOrder)
{
    const struct
    {
        const char *name;
        std::vector<char> clicks;
        std::vector<char> backs; // '-': nothing changes
    } cases[] = {
        {"one entry: nothing", {'A'}, {'-'}},
        {"three entries", {'A', 'B', 'C'}, {'B', 'A', 'C', 'B'}},
        {"the same node twice", {'A', 'A'}, {'A', 'A'}},
        // 21 recordings: the 21st overwrites the first, so 20 steps back return to the newest.
        {"wrapped ring",
         {'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'},
         {'B', 'A', 'C', 'B', 'A', 'C', 'B', 'A', 'C', 'B', 'A', 'C', 'B', 'A', 'C', 'B', 'A', 'C', 'B', 'C'}},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A library of its own: the item last read in one would be restored, and recorded, at the next start.
        const Library lib = makeBooks(QStringLiteral("books%1.mdb").arg(++round));
        const auto idOf = [&lib](char n) { return n == 'A' ? lib.novel : n == 'B' ? lib.poem : lib.readme; };
        auto w = start(lib.path);
        for (char n : c.clicks) {
            ASSERT_TRUE(w->gotoBookID(idOf(n), false, false));
            click(*w, w->tvw1->currentItem());
        }
        qint32 shown = w->lastShownID();
        for (char expected : c.backs) {
            undo(*w);
            if (expected != '-')
                shown = idOf(expected);
            EXPECT_EQ(w->lastShownID(), shown);
            EXPECT_EQ(w->tvw1->currentItem(), node(*w, shown));
        }
        closeWindow(w);
    }
}

TEST_F(ReadingHistory, SteppingBackRestoresThePlaceReadWithSixCharactersSelected)
{
    qint32 longText = 0;
    const Library lib = makeBooks(QStringLiteral("books.mdb"), &longText);
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(longText, true, true));
    QTextCursor cursor = w->rt1->textCursor();
    cursor.setPosition(500);
    w->rt1->setTextCursor(cursor);
    w->rt1->ensureCursorVisible();
    ASSERT_EQ(w->getReadPos(), 500);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    undo(*w);
    EXPECT_EQ(w->lastShownID(), longText);
    EXPECT_EQ(w->rt1->textCursor().selectionStart(), 500);
    EXPECT_EQ(w->rt1->textCursor().selectionEnd(), 506);
}

TEST_F(ReadingHistory, EntriesOfTheLibraryReadBeforeArePassedOver)
{
    const Library first = makeBooks(QStringLiteral("first.mdb"));
    // The same record ids in a second library: a history that forgot its library would show them.
    const Library second = makeBooks(QStringLiteral("second.mdb"));
    ASSERT_EQ(first.poem, second.poem);
    auto w = start(first.path);
    ASSERT_TRUE(w->gotoBookID(first.novel, true, true));
    ASSERT_TRUE(w->gotoBookID(first.poem, true, true));
    ASSERT_TRUE(w->execDB(second.path));
    ASSERT_TRUE(w->gotoBookID(second.readme, true, true));
    undo(*w); // the first library's poem
    EXPECT_EQ(w->lastShownID(), second.readme);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, second.readme));
    undo(*w); // the first library's novel
    EXPECT_EQ(w->lastShownID(), second.readme);
    undo(*w); // round to the newest, of this library
    EXPECT_EQ(w->lastShownID(), second.readme);
    ASSERT_TRUE(w->gotoBookID(second.poem, true, true));
    undo(*w);
    EXPECT_EQ(w->lastShownID(), second.readme);
}

TEST_F(ReadingHistory, KeyMapInTheTreeRunsEachCommandOnceAndOnlyForItsModifiers)
{
    const Library lib = makeBooks(QStringLiteral("books.mdb"));
    auto w = start(lib.path);
    activate(*w);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    w->tvw1->setFocus();

    QTest::keyClick(w->tvw1, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->lastShownID(), lib.poem) << "Ctrl+Shift+Z";
    QTest::keyClick(w->tvw1, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w->ListView2->isVisible()) << "Ctrl+Shift+Insert";
    QTest::keyClick(w->tvw1, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(w->ListView2->isVisible()) << "Shift+Insert";
    QTest::keyClick(w->tvw1, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(w->ListView1->isVisible()) << "Ctrl+Insert";
    EXPECT_FALSE(w->ListView2->isVisible());

    // Ctrl+Z once steps back once: from the poem to the novel, not on round to the poem.
    QTest::keyClick(w->tvw1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->lastShownID(), lib.novel) << "Ctrl+Z";

    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ShiftModifier),
                                             Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers()}) {
        const int before = InputBox::shownCount();
        InputBox::setNextAnswer(QStringLiteral("标记%1").arg(mods.toInt()));
        QTest::keyClick(w->tvw1, Qt::Key_F3, mods);
        EXPECT_EQ(InputBox::shownCount(), before + 1) << "F3 with modifiers " << mods.toInt();
        EXPECT_EQ(w->cbook()->IDByBookmark(QStringLiteral("标记%1").arg(mods.toInt())), lib.novel);
    }
    QTest::keyClick(w->tvw1, Qt::Key_F4, Qt::ShiftModifier);
    EXPECT_TRUE(w->ListView3->isVisible()) << "Shift+F4";
    EXPECT_EQ(w->ListView3->topLevelItemCount(), 3);
}

TEST_F(ReadingHistory, DownInTheTreeShowsTheNodeItMovedToAndInTheTextPaneMovesTheCaret)
{
    qint32 longText = 0;
    const Library lib = makeBooks(QStringLiteral("books.mdb"), &longText);
    auto w = start(lib.path);
    activate(*w);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    w->tvw1->setFocus();
    QTest::keyClick(w->tvw1, Qt::Key_Down);
    QTreeWidgetItem *below = w->tvw1->currentItem();
    ASSERT_NE(below, node(*w, lib.novel));
    EXPECT_EQ(w->lastShownID(), longText);
    EXPECT_EQ(below, node(*w, longText));
    // Recorded: 回滚 goes back to the novel.
    undo(*w);
    EXPECT_EQ(w->lastShownID(), lib.novel);

    ASSERT_TRUE(w->gotoBookID(longText, true, true));
    w->rt1->setFocus();
    QTextCursor cursor = w->rt1->textCursor();
    cursor.setPosition(0);
    w->rt1->setTextCursor(cursor);
    const QString shownText = w->rt1->toPlainText();
    // The read-only pane scrolls with the arrows; read anew it would start again at the top.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(w->rt1, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_GT(w->rt1->verticalScrollBar()->value(), 0);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, longText));
    EXPECT_EQ(w->rt1->toPlainText(), shownText);
    // Nothing recorded by the arrows: the ring is novel, long text, long text, so two steps back reach the novel.
    undo(*w);
    undo(*w);
    EXPECT_EQ(w->lastShownID(), lib.novel);
}

TEST_F(ReadingHistory, LetterBarGoesToTheFirstNodeOfThatCaption)
{
    const Library lib = makeBooks(QStringLiteral("books.mdb"));
    auto w = start(lib.path);
    EXPECT_EQ(w->findNodeByText(QStringLiteral("说明")), lib.readme);
    EXPECT_EQ(w->findNodeByText(QStringLiteral("说")), 0);
    w->letterClick(25); // no node captioned "Z"
    EXPECT_EQ(w->lastShownID(), 0);
    ASSERT_TRUE(w->gotoBookID(lib.literature, false, false));
    node(*w, lib.literature)->setText(0, QStringLiteral("*"));
    w->letterClick(26);
    EXPECT_EQ(w->lastShownID(), lib.literature);
}

TEST_F(ReadingHistory, MarkingACategoryReadColoursItsLoadedSubtreeAndUnreadGivesBackTheKinds)
{
    const Library lib = makeBooks(QStringLiteral("books.mdb"));
    auto w = start(lib.path);
    activate(*w);
    ASSERT_TRUE(w->gotoBookID(lib.novel, false, false));
    ASSERT_TRUE(w->gotoBookID(lib.poem, false, false));
    ASSERT_TRUE(w->gotoBookID(lib.literature, false, false));
    const QList<qint32> subtree = {lib.literature, lib.novels, lib.novel, lib.poems, lib.poem};
    const auto colour = [&w](qint32 id) { return node(*w, id)->foreground(0).color(); };
    QList<QColor> kinds;
    for (qint32 id : subtree)
        kinds.append(colour(id));
    w->tvw1->setFocus();
    QTest::keyClick(w->tvw1, Qt::Key_R, Qt::ControlModifier);
    for (qint32 id : subtree)
        EXPECT_EQ(colour(id), QColor(0, 255, 0)) << id;
    EXPECT_NE(colour(lib.readme), QColor(0, 255, 0));
    QTest::keyClick(w->tvw1, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(w->tvw1->currentItem(), node(*w, lib.literature));
    // Back to the colours the library gave each kind when it filled the tree.
    for (int i = 0; i < subtree.size(); ++i)
        EXPECT_EQ(colour(subtree[i]), kinds[i]) << subtree[i];
    EXPECT_EQ(colour(lib.novels), QColor(0, 0, 255));
    EXPECT_EQ(colour(lib.novel), QColor(0, 0, 0));
    // The flags are the library's: a new window colours from them.
    QTest::keyClick(w->tvw1, Qt::Key_R, Qt::ControlModifier);
    closeWindow(w);
    auto again = start(lib.path);
    ASSERT_TRUE(again->gotoBookID(lib.poem, false, false));
    EXPECT_EQ(node(*again, lib.poem)->foreground(0).color(), QColor(0, 255, 0));
}
} // namespace

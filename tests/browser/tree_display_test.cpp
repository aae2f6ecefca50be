// The tree and the reading area: what a click on a category or an item shows, going to a record behind a
// category password, the last item read and its place coming back, and another program changing the library.
#include "browserfixture.h"

#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "platform/db/Database.h"
#include "store/ctreebook.h"
#include "support/testsupport.h"
#include "ui/ReportListSink.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

namespace {
using namespace browserfixture;

// A click on a column's header, where a person clicks it.
void clickHeader(QTreeWidget *list, int column)
{
    QHeaderView *header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
}

class TreeDisplay : public BrowserTest
{
protected:
    static qint32 storedSize(const QString &path, qint32 id)
    {
        dao::Database db = dao::Database::OpenDatabase(path);
        const qint32 size = db.OpenRecordset(QStringLiteral("SELECT size FROM tree WHERE id = ?"), {id})
                                .value(QStringLiteral("size"))
                                .toInt();
        db.Close();
        return size;
    }
};

TEST_F(TreeDisplay, CategoryAndItemSayWhereTheyAreInTheStatusBar)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/2个(1K)"));
    EXPECT_GT(storedSize(lib.path, lib.literature), 0);
    click(*w, node(*w, lib.novels));
    click(*w, node(*w, lib.novel));
    EXPECT_FALSE(w->ListView1->isVisible());
    EXPECT_TRUE(w->rt1->isVisible());
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/小说/红楼梦(txt/1K)"));
    EXPECT_EQ(w->Text1->text(), QStringLiteral("红楼梦"));
    // A category row of the list opens that category; an item row only names itself.
    click(*w, node(*w, lib.literature));
    QTreeWidgetItem *row = w->ListView1->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualItemRect(row).center());
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novels));

    // Each click on a column header turns the order round.
    click(*w, node(*w, lib.pictures));
    ASSERT_EQ(w->ListView1->topLevelItemCount(), 2);
    auto order = [&w] {
        return QStringList{w->ListView1->topLevelItem(0)->text(0), w->ListView1->topLevelItem(1)->text(0)};
    };
    clickHeader(w->ListView1, 0);
    const QStringList first = order();
    const QIcon up = w->ListView1->headerItem()->icon(0);
    EXPECT_FALSE(up.isNull());
    clickHeader(w->ListView1, 0);
    EXPECT_EQ(order(), (QStringList{first.at(1), first.at(0)}));
    EXPECT_NE(w->ListView1->headerItem()->icon(0).cacheKey(), up.cacheKey());
    // Another column flips the order again and sorts by its own kind: the sizes as numbers.
    const bool ascendingBefore = w->ListView1->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    clickHeader(w->ListView1, 1);
    EXPECT_EQ(w->ListView1->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(w->ListView1->header()->sortIndicatorOrder() == Qt::AscendingOrder, !ascendingBefore);
    // An item row only names itself in the status bar.
    QTreeWidgetItem *item = w->ListView1->topLevelItem(0);
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, w->ListView1->visualItemRect(item).center());
    EXPECT_EQ(w->panelText(1), item->text(0));
    EXPECT_TRUE(w->ListView1->isVisible());
}

// A double click as the window system gives it: press, release, press (with the double click the toolkit makes of
// it) and release, at a point of the content list's rows.
void listDoubleClick(FormZelvaneBrowser &w, const QPoint &inRows, bool madeDouble)
{
    if (madeDouble) {
        QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {}, w.ListView1->viewport()->mapTo(&w, inRows));
    } else {
        // Two clicks as quick as a double click's, without the double click the toolkit makes of them.
        QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, inRows);
        QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, inRows);
    }
    QApplication::processEvents();
}

// A double click on a category row of the list opens that category, and neither the category nor the item that
// its first click brought under the pointer.
TEST_F(TreeDisplay, ADoubleClickOnACategoryRowOpensThatCategoryAndNothingFurther)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        const qint32 scifi = b.insertPathBT(QStringLiteral("科幻"), lib.novels, 0);
        ASSERT_GT(b.insertText(scifi, QStringLiteral("三体"), QStringLiteral("x"), 0), 0);
        ASSERT_GT(b.insertText(lib.poems, QStringLiteral("春晓"), QStringLiteral("春眠不觉晓"), 0), 0);
        b.closeDB();
    }
    auto w = start(lib.path);
    for (const auto &[category, madeDouble] : {std::pair{lib.novels, true}, std::pair{lib.poems, true},
                                               std::pair{lib.novels, false}, std::pair{lib.poems, false}}) {
        SCOPED_TRACE(std::to_string(category) + (madeDouble ? " double click" : " two quick clicks"));
        click(*w, node(*w, lib.literature));
        QTreeWidgetItem *row = nullptr;
        for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
            if (static_cast<qint32>(
                    vb::Val(w->ListView1->topLevelItem(i)->data(0, ReportListSink::KeyRole).toString())) == category)
                row = w->ListView1->topLevelItem(i);
        }
        ASSERT_NE(row, nullptr);
        const QPoint at = w->ListView1->visualItemRect(row).center();
        listDoubleClick(*w, at, madeDouble);
        // Its children are listed, one of them under the pointer, and none was opened.
        EXPECT_EQ(w->tvw1->currentItem(), node(*w, category))
            << (w->tvw1->currentItem() ? w->tvw1->currentItem()->text(0).toStdString() : std::string("none"));
        EXPECT_EQ(w->ListView1->topLevelItemCount(), 2);
        EXPECT_NE(w->ListView1->itemAt(at), nullptr);
        EXPECT_TRUE(w->ListView1->isVisible());
        EXPECT_FALSE(w->rt1->isVisible());
    }
    // A double click on an item's row still opens the item.
    QTreeWidgetItem *item = nullptr;
    for (int i = 0; i < w->ListView1->topLevelItemCount(); ++i) {
        if (w->ListView1->topLevelItem(i)->data(0, ReportListSink::TagRole).toString() == QStringLiteral("nr"))
            item = w->ListView1->topLevelItem(i);
    }
    ASSERT_NE(item, nullptr);
    listDoubleClick(*w, w->ListView1->visualItemRect(item).center(), true);
    EXPECT_TRUE(w->rt1->isVisible());
}

// The arrow before a category not opened yet opens it as a click on its name does: the password first, then its
// children; refused, it stays closed and empty.
TEST_F(TreeDisplay, TheArrowOfACategoryOpensItWithItsChildrenOrLeavesItClosed)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    const auto arrow = [&w](QTreeWidgetItem *item) {
        ASSERT_NE(item, nullptr);
        w->tvw1->scrollToItem(item);
        const QRect r = w->tvw1->visualItemRect(item);
        QTest::mouseClick(w->tvw1->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() - w->tvw1->indentation() / 2, r.center().y()));
        QApplication::processEvents();
    };
    ASSERT_EQ(node(*w, lib.literature)->childCount(), 0);
    arrow(node(*w, lib.literature));
    EXPECT_EQ(node(*w, lib.literature)->childCount(), 2);
    EXPECT_TRUE(node(*w, lib.literature)->isExpanded());
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/2个(1K)"));
    testsupport::saveScreenshot(w.get(), QStringLiteral("browser_tree_arrow_opened"));

    testsupport::User user({[](QDialog *d) { d->reject(); }});
    arrow(node(*w, lib.secret));
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0);
    EXPECT_FALSE(node(*w, lib.secret)->isExpanded());
}

TEST_F(TreeDisplay, ProtectedCategoryAsksBeforeItsSizeAndRefusalShowsNothingBelow)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    {
        testsupport::User user({cancelPrompt()});
        click(*w, node(*w, lib.secret));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(w->panelText(1), QStringLiteral("口令不正确或操作取消!"));
    EXPECT_EQ(node(*w, lib.secret)->childCount(), 0);
    EXPECT_EQ(storedSize(lib.path, lib.secret), 0);
    {
        // Going to an item inside asks too.
        testsupport::User user({cancelPrompt()});
        EXPECT_FALSE(w->gotoBookID(lib.diary, true, true));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(node(*w, lib.diary), nullptr);
    EXPECT_EQ(storedSize(lib.path, lib.secret), 0);
    {
        testsupport::User user({typePassword(kSecretPassword)});
        EXPECT_TRUE(w->gotoBookID(lib.diary, true, true));
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(w->rt1->toPlainText().contains(QStringLiteral("今天天气很好")));
    closeWindow(w);

    // The restore at the next start asks as well; refused, the tree shows nothing inside.
    testsupport::User user({cancelPrompt()});
    auto again = start();
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(node(*again, lib.diary), nullptr);
    EXPECT_FALSE(again->rt1->isVisible() && again->rt1->toPlainText().contains(QStringLiteral("今天")));
}

TEST_F(TreeDisplay, PlaceReachedByScrollingComesBackAfterARightClickElsewhereAndARestart)
{
    const QString path = dataPath(QStringLiteral("long.mdb"));
    Library lib = makeLibrary(path);
    QString text;
    for (int i = 1; i <= 600; ++i)
        text += QStringLiteral("第%1行 一些文字，一些文字。\r\n").arg(i);
    qint32 longId = 0;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(path));
        longId = b.insertText(lib.novels, QStringLiteral("长篇"), text, 0);
        b.closeDB();
    }
    auto w = start(path);
    w->resize(800, 500);
    QApplication::processEvents();
    ASSERT_TRUE(w->gotoBookID(longId, true, true));
    QApplication::processEvents();
    QScrollBar *bar = w->rt1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const int top = w->rt1->cursorForPosition(QPoint(0, 1)).position();
    ASSERT_GT(top, 100);
    EXPECT_EQ(w->getReadPos(), top);
    // A right-click selects another node without showing it; the item read stays the one remembered.
    w->tvw1->setCurrentItem(node(*w, lib.poem));
    closeWindow(w);
    EXPECT_EQ(ini(QStringLiteral("long"), QStringLiteral("currBookID")), ctreebook::recordKey(longId));
    EXPECT_EQ(ini(QStringLiteral("long"), QStringLiteral("bookPos")), QString::number(top));

    auto again = start();
    QApplication::processEvents();
    EXPECT_EQ(again->tvw1->currentItem(), node(*again, longId));
    const int shownTop = again->rt1->cursorForPosition(QPoint(0, 1)).position();
    const QString line = again->rt1->document()->findBlock(top).text();
    EXPECT_EQ(again->rt1->document()->findBlock(shownTop).text(), line);
    EXPECT_EQ(again->rt1->textCursor().selectionStart(), top);
    EXPECT_EQ(again->rt1->textCursor().selectionEnd(), top + 4);
}

TEST_F(TreeDisplay, ReadPositionPastTheEndOfAChangedTextIsItsEnd)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    ASSERT_TRUE(w->setReadPos(100000));
    const int end = w->rt1->document()->characterCount() - 1;
    EXPECT_EQ(w->rt1->textCursor().position(), end);
}

TEST_F(TreeDisplay, ItemDeletedByAnotherProgramSaysSoAndIdleWindowHoldsNoReader)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.poem, true, true));
    dao::Database other = dao::Database::OpenDatabase(lib.path);
    other.Execute(QStringLiteral("DELETE FROM nr WHERE id = ?"), {lib.poem});
    other.Execute(QStringLiteral("DELETE FROM tree WHERE id = ?"), {lib.poem});
    // While the window idles, the other program's checkpoint does not wait on it.
    QApplication::processEvents();
    dao::Snapshot cp = other.OpenRecordset(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_EQ(cp.value(0).toInt(), 0) << "checkpoint blocked by a reader";
    other.Close();
    click(*w, node(*w, lib.poem));
    // Beside the path, in the panel the clock leaves alone.
    EXPECT_TRUE(w->panelText(1).endsWith(QStringLiteral("获取数据错误。"))) << w->panelText(1).toStdString();
}

TEST_F(TreeDisplay, ViewerCommandsAndTheManual)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    click(*w, node(*w, lib.literature));
    ASSERT_TRUE(w->ListView1->isVisible());
    trigger(*w, QStringLiteral("menu_ShowTTXTFrame"));
    EXPECT_FALSE(w->ListView1->isVisible());
    EXPECT_TRUE(w->rt1->isVisible());
    trigger(*w, QStringLiteral("menu_showBookListView"));
    EXPECT_TRUE(w->ListView1->isVisible());
    EXPECT_FALSE(w->rt1->isVisible());
    trigger(*w, QStringLiteral("menu_ShowDOCFrame"));
    if (!w->cmedia()->getControl(QStringLiteral("dso1"))) {
        EXPECT_EQ(w->panelText(1), QStringLiteral("Office Control Is Not Available."));
    }
    trigger(*w, QStringLiteral("menu_showmenual"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("手册没找到！"));
}
} // namespace

// The search pane of the main window: the kinds Combo4 offers, a search picked there filling ListView2, and a
// double click on a hit that finds its record in the library tree.
#include "filelistwait.h"
#include "manager/FilePane.h"
#include "managerfixture.h"
#include "platform/codepage.h"
#include "support/qtprint.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>

using namespace managerfixture;

namespace {
// Combo4's item texts in their order, so a test compares the whole list of kinds and where each
// one stands.
QStringList kinds(const FormZelvaneManager &w)
{
    QStringList texts;
    for (int i = 0; i < w.Combo4->count(); ++i)
        texts << w.Combo4->itemText(i);
    return texts;
}

// Picks the kind from Combo4's list, as a click in its popup does.
void pick(FormZelvaneManager &w, const QString &kind)
{
    const int at = w.Combo4->findText(kind);
    ASSERT_GE(at, 0) << kind.toStdString();
    testsupport::chooseInCombo(w.Combo4, at);
    // Lets the search that the pick starts run to its end before the caller reads the hits or the
    // status bar.
    QApplication::processEvents();
}

// The key goes into Text1 before the kind is picked, because picking the kind is what starts the
// search, and it reads the key already there.
void search(FormZelvaneManager &w, const QString &key, const QString &kind)
{
    w.Text1->setText(key);
    pick(w, kind);
}

// Column 0 of each top-level row of ListView2, in the order the list shows them.
QStringList hitTitles(const FormZelvaneManager &w)
{
    QStringList titles;
    for (int i = 0; i < w.ListView2->topLevelItemCount(); ++i)
        titles << w.ListView2->topLevelItem(i)->text(0);
    return titles;
}

class SearchPaneTest : public ManagerTest
{
};
} // namespace

// A plain library offers four kinds. A library whose type is set to 16384 offers five, with 查找拼音码
// third. Opening the plain one again drops that kind, and each open leaves 查找标题 current.
TEST_F(SearchPaneTest, KindsFollowTheTypeOfTheOpenLibrary)
{
    const Library plain = makeLibrary(dataPath("藏书.mdb"));
    const Library dict = makeLibrary(dataPath("词典.mdb"));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(dict.path));
        ASSERT_TRUE(b.setLibraryType(16384));
        b.closeDB();
    }
    const QStringList four{"查找标题", "查找书类", "查找文本内容", "查找所有内容"};
    const QStringList five{"查找标题", "查找书类", "查找拼音码", "查找文本内容", "查找所有内容"};

    auto w = start(plain.path);
    EXPECT_EQ(kinds(*w), four);
    EXPECT_EQ(w->Combo4->currentText(), "查找标题");
    ASSERT_TRUE(w->openLibrary(dict.path));
    EXPECT_EQ(kinds(*w), five);
    EXPECT_EQ(w->Combo4->currentText(), "查找标题");
    ASSERT_TRUE(w->openLibrary(plain.path));
    EXPECT_EQ(kinds(*w), four);
}

TEST_F(SearchPaneTest, ABlankKeyAsksForOneAndLeavesListAndClipboardAlone)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    search(*w, "西湖", "查找标题");
    ASSERT_EQ(hitTitles(*w), QStringList{"西湖"});
    QGuiApplication::clipboard()->setText("剪贴板原有的");

    // Empty, spaces only, and a tab with a space all count as blank: each only puts the prompt in
    // the status bar and leaves the earlier hit and the clipboard as they were.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t ")}) {
        search(*w, blank, "查找书类");
        EXPECT_EQ(w->panelText(1), "请在左边输入要查找的关键字.");
        EXPECT_EQ(hitTitles(*w), QStringList{"西湖"});
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "剪贴板原有的");
    }
}

TEST_F(SearchPaneTest, TitleAndCategorySearchesCountTheirHitsAndLeaveTheKeyOnTheClipboard)
{
    const QString path = dataPath("章节.mdb");
    {
        ctreebook b;
        ASSERT_TRUE(b.createBookMDB(path));
        ASSERT_TRUE(b.openDB(path));
        const qint32 book = b.insertPathBT("第一部", 1, 0);
        for (int i = 1; i <= 12; ++i)
            b.insertText(book, QStringLiteral("第%1章 回目").arg(i), "正文", 0);
        b.insertText(book, "后记", "正文", 0);
        b.closeDB();
    }
    auto w = start(path);
    // Blanks around the key are not part of it.
    search(*w, "  回目 ", "查找标题");
    EXPECT_EQ(w->panelText(1), "共找到 12 条记录。");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "回目");
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 12);
    // Showing the hits shows ListView2 and hides frame1, the file pane.
    EXPECT_TRUE(w->ListView2->isVisible());
    EXPECT_FALSE(w->frame1->isVisible());
    testsupport::saveScreenshot(w.get(), "search_pane_hits");

    // Picking the same kind again searches again, now for categories.
    search(*w, "第一", "查找书类");
    EXPECT_EQ(hitTitles(*w), QStringList{"第一部"});
    // For a category search, the hit list's first header reads 书类名 instead of a title header.
    EXPECT_EQ(w->ListView2->headerItem()->text(0), "书类名");
    search(*w, "没有这个", "查找标题");
    EXPECT_EQ(w->panelText(1), "共找到 0 条记录。");
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);
}

TEST_F(SearchPaneTest, TextSearchLooksBelowTheSelectedCategoryOnly)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    {
        // A web page under 文学 holding the same words is no text; 说明 under the root is outside 文学.
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        QByteArray page = platform::toAnsi(QStringLiteral("<p>床前明月光</p>"));
        b.insertOrUpdateBin(lib.literature, "网页", page, static_cast<qint32>(page.size()), "htm", 32);
        b.insertText(1, "又一首", "床前明月光", 0);
        b.closeDB();
    }
    auto w = start(lib.path);
    w->tvw1->setCurrentItem(node(*w, lib.literature));

    struct Case
    {
        const char *kind;
        QStringList hits;
    };
    const Case cases[] = {
        {"查找文本内容", {"静夜思"}},
        {"查找所有内容", {"网页", "静夜思"}},
    };
    for (const Case &c : cases) {
        search(*w, "明月", c.kind);
        // Both lists are sorted, since the order in which hits come back is not checked.
        QStringList got = hitTitles(*w);
        got.sort();
        QStringList want = c.hits;
        want.sort();
        EXPECT_EQ(got, want) << c.kind;
    }
    // From an item there is nothing below to search.
    ASSERT_TRUE(w->gotoBookID(lib.poem, false));
    search(*w, "明月", "查找文本内容");
    EXPECT_EQ(w->panelText(1), "共找到 0 条记录。");
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);
}

TEST_F(SearchPaneTest, HitsBelowAnUnopenedProtectedCategoryAreNotListed)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    // Node 1 is the root, the same parent the text test inserts into. Searched from there, the
    // protected category's 日记 and 天气 stay hidden while it is unopened.
    w->tvw1->setCurrentItem(node(*w, 1));
    search(*w, "日记", "查找标题");
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);
    search(*w, "天气", "查找所有内容");
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);

    // Once its password was given, the category's records are found.
    User user({typePassword(kSecretPassword)});
    click(*w, node(*w, lib.secret));
    w->tvw1->setCurrentItem(node(*w, 1));
    search(*w, "日记", "查找标题");
    EXPECT_EQ(hitTitles(*w), QStringList{"日记"});
    EXPECT_EQ(user.unexpected(), 0);
}

TEST_F(SearchPaneTest, DoubleClickSelectsTheHitInTheTreeWithoutShowingIt)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    search(*w, "红楼", "查找标题");
    ASSERT_EQ(w->ListView2->topLevelItemCount(), 1);
    QTreeWidgetItem *hit = w->ListView2->topLevelItem(0);
    // A click and then a double click at the row's centre. The double click selects the hit's
    // record, 红楼梦 under 小说, in tvw1 and shows its path. Focus stays on ListView2 and rt1 stays
    // hidden.
    const QPoint at = w->ListView2->visualItemRect(hit).center();
    QTest::mouseClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();

    ASSERT_NE(w->tvw1->currentItem(), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.novel));
    EXPECT_EQ(w->panelText(1), "文学/小说/红楼梦");
    EXPECT_TRUE(w->ListView2->hasFocus());
    EXPECT_TRUE(w->ListView2->isVisible());
    EXPECT_FALSE(w->rt1->isVisible());
}

TEST_F(SearchPaneTest, OpeningAnotherLibraryEmptiesTheHits)
{
    const Library first = makeLibrary(dataPath("甲.mdb"));
    const Library second = makeLibrary(dataPath("乙.mdb"));
    auto w = start(first.path);
    search(*w, "西湖", "查找标题");
    ASSERT_EQ(w->ListView2->topLevelItemCount(), 1);
    // Opening another library clears the hit list of the one before.
    ASSERT_TRUE(w->openLibrary(second.path));
    EXPECT_EQ(w->ListView2->topLevelItemCount(), 0);
}

TEST_F(SearchPaneTest, AFileClickedInTheFileListIsTheNextKey)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    const QString folder = dataPath("文件");
    testsupport::writeFile(folder + "/西湖.txt", "湖");
    FilePane *pane = w->filePane();
    // Fills the folder tree from the folder, selects its first node and lists it, then shows
    // frame1 so ListView1 is on screen and can take a click.
    pane->fillFolderTree(folder);
    w->tvw2->setCurrentItem(w->tvw2->topLevelItem(0));
    pane->showSelectedFolder();
    filelistwait::untilListed(*pane);
    w->showPane(w->frame1);
    QApplication::processEvents();
    ASSERT_EQ(w->ListView1->model()->rowCount(), 1);
    const QModelIndex file = w->ListView1->model()->index(0, 0);
    w->ListView1->scrollTo(file);
    QApplication::processEvents();
    ASSERT_TRUE(w->ListView1->isVisible());
    ASSERT_FALSE(w->ListView1->visualRect(file).isEmpty());
    // The row is wider than the list: the name is at its left.
    const QRect row = w->ListView1->visualRect(file);
    QTest::mouseClick(w->ListView1->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 20, row.center().y()));
    // Gives the click time to be handled. Selecting the file puts its full path into Text1.
    QTest::qWait(50);
    ASSERT_TRUE(w->ListView1->selectionModel()->isSelected(file));
    const QString path = QDir(folder).filePath("西湖.txt");
    EXPECT_EQ(w->Text1->text(), path);

    // Picking the title kind searches with the path as the key, so the clipboard gets the path.
    pick(*w, "查找标题");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    // The title search passes over the library's protected category, and says so.
    EXPECT_EQ(w->panelText(1), "共找到 0 条记录。（另有1个带口令的类型未打开，其内容未列入）");
}

TEST_F(SearchPaneTest, DoubleClickInTheKeyBoxSelectsAllOfIt)
{
    const Library lib = makeLibrary(dataPath("藏书.mdb"));
    auto w = start(lib.path);
    w->Text1->setText("床前 明月");
    // A double click at x = 5 selects the whole text, the space and the word after it included.
    // The typing after it then replaces all of it.
    QTest::mouseDClick(w->Text1, Qt::LeftButton, {}, QPoint(5, w->Text1->height() / 2));
    EXPECT_EQ(w->Text1->selectedText(), "床前 明月");
    QTest::keyClicks(w->Text1, "li bai");
    EXPECT_EQ(w->Text1->text(), "li bai");
}

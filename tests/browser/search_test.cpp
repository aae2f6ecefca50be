// Search from the mode list into the search list: each mode as the library counts it, the key on the
// clipboard, content searches below the selected category, and locating a hit.
#include "browserfixture.h"

#include "common/vbnum.h"
#include "platform/db/Connection.h"
#include "platform/iofault.h"
#include "store/libraryRecords.h"
#include "support/testsupport.h"
#include "ui/ReportListSink.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include <cerrno>

namespace {
using namespace browserfixture;

class Search : public BrowserTest
{
protected:
    static void choose(FormZelvaneBrowser &w, const QString &key, const QString &mode)
    {
        w.Text1->setText(key);
        const int index = w.Combo4->findText(mode);
        ASSERT_GE(index, 0) << mode.toStdString();
        testsupport::chooseInCombo(w.Combo4, index);
        QApplication::processEvents();
    }
    static QList<qint32> hits(FormZelvaneBrowser &w)
    {
        QList<qint32> ids;
        for (int i = 0; i < w.ListView2->topLevelItemCount(); ++i)
            ids << static_cast<qint32>(
                vb::Val(w.ListView2->topLevelItem(i)->data(0, ReportListSink::KeyRole).toString()));
        return ids;
    }
};

TEST_F(Search, EachModeListsWhatTheLibraryFinds)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        // A page of another format under 小说 with the key in it, and a text outside 小说 with the key.
        QByteArray page = QStringLiteral("<p>第一页</p>").toUtf8();
        ASSERT_GT(b.insertOrUpdateBin(lib.novels, QStringLiteral("网页"), page, static_cast<qint32>(page.size()),
                                      QStringLiteral("htm"), 0),
                  0);
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novels, false, false));
    const struct
    {
        const char *key;
        const char *mode;
        QList<qint32> expected; // by id; empty: no hit
        const char *header;
        bool leftOut; // the search passed over the protected 保密资料, not opened in this run
    } cases[] = {
        {"梦", "查找标题", {lib.novel}, "标题", true},
        {"小", "查找书类", {lib.novels}, "书类名", true},
        {"  诗  ", "查找书类", {lib.poems}, "书类名", true},
        {"不存在的", "查找标题", {}, "标题", true},
        // Below 小说 only: the readme's "一" under the root is not found, nor the htm page for text only.
        {"一", "查找文本内容", {lib.novel}, "标题", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        choose(*w, QString::fromUtf8(c.key), QString::fromUtf8(c.mode));
        EXPECT_EQ(hits(*w), c.expected);
        EXPECT_EQ(w->panelText(1), QStringLiteral("共找到 %1 条记录。").arg(c.expected.size()) +
                                       (c.leftOut ? QStringLiteral("（1个带口令的类型未列入）") : QString()));
        EXPECT_EQ(w->ListView2->headerItem()->text(0), QString::fromUtf8(c.header));
        EXPECT_TRUE(w->ListView2->isVisible());
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.key).trimmed());
        ASSERT_TRUE(w->gotoBookID(lib.novels, false, false));
    }
    // Every format: the page as well, as the library counts it.
    choose(*w, QStringLiteral("一"), QStringLiteral("查找所有内容"));
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib.path));
    QTreeWidget scratch;
    ReportListSink sink(&scratch, nullptr);
    EXPECT_EQ(hits(*w).size(), b.searchKeyToLVWNR(QStringLiteral("一"), sink, lib.novels, QString()).value());
    EXPECT_TRUE(hits(*w).contains(lib.novel));
    EXPECT_FALSE(hits(*w).contains(lib.readme));
    b.closeDB();
    EXPECT_FALSE(testsupport::saveScreenshot(w.get(), QStringLiteral("browser_search_list")).isEmpty());
}

TEST_F(Search, TheFirstSearchOfARunSizesTheColumnsToTheList)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_FALSE(w->ListView2->isVisible()); // never shown yet
    // The title a third of the list, the parent two thirds; the same at the second search.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        choose(*w, QStringLiteral("梦"), QStringLiteral("查找标题"));
        ASSERT_TRUE(w->ListView2->isVisible());
        const int width = w->ListView2->viewport()->width();
        ASSERT_GT(width, 300);
        EXPECT_NEAR(w->ListView2->columnWidth(0), width / 3, 20);
        EXPECT_NEAR(w->ListView2->columnWidth(1), width * 2 / 3, 20);
    }
}

TEST_F(Search, AKeyOfBlanksSearchesNothingAndLeavesClipboardAndList)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    choose(*w, QStringLiteral("梦"), QStringLiteral("查找标题"));
    ASSERT_EQ(hits(*w), QList<qint32>{lib.novel});
    choose(*w, QStringLiteral("   "), QStringLiteral("查找标题"));
    EXPECT_EQ(w->panelText(1), QStringLiteral("请先在左边输入要查找的关键字。"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("梦"));
    EXPECT_EQ(hits(*w), QList<qint32>{lib.novel});
}

TEST_F(Search, DoubleClickLocatesTheHitAndEscShowsIt)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    choose(*w, QStringLiteral("静夜"), QStringLiteral("查找标题"));
    QTreeWidgetItem *row = w->ListView2->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    w->ListView2->setCurrentItem(row);
    const QPoint at = w->ListView2->visualItemRect(row).center();
    QTest::mouseClick(w->ListView2->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w->ListView2->viewport(), Qt::LeftButton, {}, w->ListView2->visualItemRect(row).center());
    QApplication::processEvents();
    ASSERT_NE(node(*w, lib.poem), nullptr);
    EXPECT_EQ(w->tvw1->currentItem(), node(*w, lib.poem));
    EXPECT_NE(w->lastShownID(), lib.poem);
    EXPECT_TRUE(w->ListView2->isVisible());
    EXPECT_EQ(w->panelText(1), QStringLiteral("文学/诗词/静夜思"));
    QTest::keyClick(w->ListView2, Qt::Key_Escape);
    EXPECT_EQ(w->lastShownID(), lib.poem);
    EXPECT_FALSE(w->ListView2->isVisible());
}
} // namespace

// What the content search could not read is said after its count, never left out: a damaged item by its title,
// and a disk that fails a read, after which the search says it did not finish.
TEST_F(Search, AContentSearchNamesWhatItCouldNotRead)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    QString title;
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib.path));
        title = libraryRecords(b).BTByID(lib.novel);
        dao::Connection::require(b.myDB().connection())
            .exec(QStringLiteral("UPDATE nr SET size = 1099511627776 WHERE id = %1").arg(lib.novel));
        b.closeDB();
    }
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novels, false, false));
    choose(*w, QStringLiteral("一"), QStringLiteral("查找所有内容"));
    EXPECT_FALSE(hits(*w).contains(lib.novel));
    EXPECT_EQ(w->panelText(1),
              QStringLiteral("共找到 %1 条记录。内容已损坏, 无法读取: <%2>。").arg(hits(*w).size()).arg(title));

    // Another program's write makes the window read the file afresh: every read of the search meets the disk.
    ASSERT_TRUE(w->gotoBookID(lib.novels, false, false));
    {
        ctreebook other;
        ASSERT_TRUE(other.openDB(lib.path));
        ASSERT_GT(other.insertText(1, QStringLiteral("别处写入"), QStringLiteral("x"), 0), 0);
    }
    {
        platform::IoFaultScope failing({platform::IoFault::Read, 1, EIO, true, lib.path});
        choose(*w, QStringLiteral("一"), QStringLiteral("查找所有内容"));
        ASSERT_TRUE(platform::IoFault::fired());
    }
    EXPECT_TRUE(w->panelText(1).endsWith(QStringLiteral("查找没有完成: 磁盘读写错误")))
        << w->panelText(1).toStdString();
    EXPECT_FALSE(w->panelText(1).contains(QStringLiteral("损坏"))) << w->panelText(1).toStdString();
}

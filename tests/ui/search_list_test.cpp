// Search hits and bookmarks filled into a real report list.
#include "../store/libfixture.h"
#include "testsupport.h"
#include "ui/ImageList.h"
#include "ui/LibraryIconListFactory.h"
#include "ui/ReportListSink.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Each test opens a new library in a temporary folder and builds the same small tree in it, with
// two image lists.
class SearchList : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    ImageList small;
    ImageList large;

    void SetUp() override
    {
        // The icon factory installed here is global, so TearDown clears it and later tests do not
        // inherit it.
        LibraryIconListFactory::install();
        openNewLibrary(b, dir);
        // The tree is category 2 under 1, item 3 in 2, category 4 under 2 and item 5 in 4. Both
        // item titles start with 第一章, which the first search matches.
        addCategory(b, 2, 1, QStringLiteral("小说"));
        addItem(b, 3, 2, QStringLiteral("第一章 开端"), QStringLiteral("txt"), "one");
        addCategory(b, 4, 2, QStringLiteral("第二部"));
        addItem(b, 5, 4, QStringLiteral("第一章 归来"), QStringLiteral("htm"), "two");
        // addImgList returns 1 and then 2 for the 16 and 32 pixel lists. The reports below take
        // the list for the small size.
        ASSERT_EQ(b.addImgList(16, &small, QString(), 3), 1);
        ASSERT_EQ(b.addImgList(32, &large, QString(), 3), 2);
        b.setUseImgSize(16);
    }
    void TearDown() override { viewsinks::setIconListFactory(nullptr); }
};

TEST_F(SearchList, HitsGoIntoAReportOfTitleAndParentColumns)
{
    QTreeWidget lvw;
    // A third column of the window's own stays as it is; the second does not stretch over it.
    lvw.setHeaderLabels({"a", "b", "其它"});
    lvw.resize(480, 200);
    lvw.show();
    // Column widths are checked against the viewport, not the 480-pixel window. For example, a
    // 477-pixel viewport would give columns of 159 and 318 under integer division.
    const int width = lvw.viewport()->width();
    ReportListSink sink(&lvw, b.getImgList(b.imgSmallSize()));
    // With false, items are searched. The value returned is the number of rows added, here both
    // chapters.
    ASSERT_EQ(b.searchKeyToLVW(QStringLiteral("第一章"), sink, false).value(), 2);

    EXPECT_EQ(lvw.property(ReportListSink::TagProperty).toString(), QStringLiteral("search"));
    ASSERT_EQ(lvw.columnCount(), 3);
    EXPECT_EQ(lvw.headerItem()->text(2), QStringLiteral("其它"));
    EXPECT_EQ(lvw.headerItem()->text(0), QStringLiteral("标题"));
    EXPECT_EQ(lvw.headerItem()->text(1), QStringLiteral("父类"));
    EXPECT_EQ(lvw.columnWidth(0), width / 3);
    EXPECT_EQ(lvw.columnWidth(1), 2 * width / 3);
    EXPECT_EQ(lvw.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(lvw.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(lvw.palette().color(QPalette::Inactive, QPalette::Highlight),
              lvw.palette().color(QPalette::Active, QPalette::Highlight));

    ASSERT_EQ(lvw.topLevelItemCount(), 2);
    QTreeWidgetItem *second = lvw.topLevelItem(1);
    EXPECT_EQ(second->text(0), QStringLiteral("第一章 归来"));
    // The parent column is the slash-joined category path from the top, not just the nearest
    // category.
    EXPECT_EQ(second->text(1), QStringLiteral("小说/第二部"));
    EXPECT_EQ(second->data(0, ReportListSink::KeyRole).toString(), QStringLiteral("5id"));
    EXPECT_EQ(second->data(0, ReportListSink::TagRole).toString(), QStringLiteral("5"));
    EXPECT_FALSE(second->icon(0).isNull());
    lvw.setCurrentItem(second);
    testsupport::saveScreenshot(&lvw, QStringLiteral("search_list"));

    // Categories: the first column is titled for them; a search that finds nothing empties the list.
    ASSERT_EQ(b.searchKeyToLVW(QStringLiteral("第二"), sink, true).value(), 1);
    // With true, only categories are searched. 第二 matches category 4 alone, and the first header
    // changes to name categories.
    EXPECT_EQ(lvw.headerItem()->text(0), QStringLiteral("书类名"));
    // A key holding a single quote still runs. It matches nothing, returns 0 and clears the rows
    // left by the previous search.
    EXPECT_EQ(b.searchKeyToLVW(QStringLiteral("O'Neil"), sink, false).value(), 0);
    EXPECT_EQ(lvw.topLevelItemCount(), 0);
}

TEST_F(SearchList, BookmarksGoIntoTheSameKindOfList)
{
    // The bookmark on item 5 is added first, yet row 0 holds the one on item 3, so rows do not
    // follow the order of adding.
    ASSERT_TRUE(b.addBookmark(5, 1200, QStringLiteral("归来 中段"), false));
    ASSERT_TRUE(b.addBookmark(3, 10, QStringLiteral("开端"), false));
    QTreeWidget lvw;
    lvw.setHeaderLabels({"书签", "位置", "偏移"});
    ReportListSink sink(&lvw, b.getImgList(b.imgSmallSize()));
    ASSERT_EQ(b.bookmarkToLVW(sink).value(), 2);
    EXPECT_EQ(lvw.property(ReportListSink::TagProperty).toString(), QStringLiteral("bookmark"));
    QTreeWidgetItem *first = lvw.topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("开端"));
    // For a bookmark, the second column is the path that includes the item's own title, and the
    // third is the offset given to addBookmark.
    EXPECT_EQ(first->text(1), QStringLiteral("小说/第一章 开端"));
    EXPECT_EQ(first->text(2), QStringLiteral("10"));
    EXPECT_EQ(first->toolTip(0), QStringLiteral("开端"));
    EXPECT_EQ(first->data(0, ReportListSink::TagRole).toString(), QStringLiteral("3"));
}
} // namespace

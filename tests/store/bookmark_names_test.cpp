/*
 * Tests the bookmark table of a library. Names are trimmed and compared without regard to case. A
 * long name is cut to its first 20 characters when added, while a rename to more than 20 is
 * refused. A taken name is refused unless addBookmark is told to update. Rename and delete refuse
 * clashes, blanks and unknown names. bookmarkToLVW fills a RecordingList in name order with each
 * row's key, tag, path and position. The fixture opens a new library with category 2 and items 12
 * and 13, and storedNames reads the names straight from the table in id order. A book with no
 * library open refuses every bookmark call.
 */
#include "libfixture.h"
#include "recordinglist.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;
using testsinks::RecordingList;

namespace {
class Bookmarks : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;

    void SetUp() override
    {
        openNewLibrary(b, dir);
        // A new library must already have its bookmark table.
        ASSERT_TRUE(b.bookmarkOK());
        addCategory(b, 2, 1, QStringLiteral("小说"));
        addItem(b, 12, 2, QStringLiteral("第一章"), QStringLiteral("txt"), "one");
        addItem(b, 13, 2, QStringLiteral("第二章"), QStringLiteral("htm"), "two");
    }

    // Names are read in id order, so the result shows insertion order and whether an update
    // replaced a row in place.
    QStringList storedNames()
    {
        QStringList names;
        dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT bookmarkName FROM bookmark ORDER BY id"));
        for (; !s.Eof(); s.MoveNext())
            names << s.value(0).toString();
        return names;
    }
};

TEST_F(Bookmarks, AddRefusesATakenNameUnlessUpdating)
{
    EXPECT_TRUE(b.addBookmark(12, 300, QStringLiteral("睡前"), false));
    EXPECT_FALSE(b.addBookmark(13, 5, QStringLiteral("睡前"), false));
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("睡前")), 12);
    EXPECT_EQ(b.posByBookmark(QStringLiteral("睡前")), 300);
    // Names compare without case.
    EXPECT_TRUE(b.addBookmark(13, 5, QStringLiteral("Ab"), false));
    EXPECT_FALSE(b.addBookmark(13, 6, QStringLiteral("aB"), false));

    // Updating moves 睡前 to item 13 at position 77. The row keeps its place ahead of Ab, so it is
    // updated rather than added again.
    EXPECT_TRUE(b.addBookmark(13, 77, QStringLiteral("睡前"), true));
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("睡前")), 13);
    EXPECT_EQ(b.posByBookmark(QStringLiteral("睡前")), 77);
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("睡前"), QStringLiteral("Ab")}));

    // A name that is blank once trimmed is refused, and an unknown name gives 0 for both the item
    // and the position.
    EXPECT_FALSE(b.addBookmark(12, 1, QStringLiteral("   "), false));
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("没有")), 0);
    EXPECT_EQ(b.posByBookmark(QStringLiteral("没有")), 0);
}

TEST_F(Bookmarks, ALongNameIsKeptAsItsFirstTwentyAndFoundAgain)
{
    const QString name25 = QStringLiteral("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸ABCDE");
    const QString first20 = name25.left(20);
    // The 25-character name is stored as its first 20.
    ASSERT_TRUE(b.addBookmark(12, 10, name25, false));
    EXPECT_EQ(storedNames(), QStringList{first20});
    EXPECT_EQ(b.IDByBookmark(first20), 12);

    // The same long name updates the bookmark it made, in place.
    EXPECT_TRUE(b.addBookmark(13, 20, name25, true));
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM bookmark")), 1);
    EXPECT_EQ(b.IDByBookmark(first20), 13);
    EXPECT_EQ(b.posByBookmark(first20), 20);

    // Another long name with the same first 20 characters is that name, taken.
    EXPECT_FALSE(b.addBookmark(12, 30, first20 + QStringLiteral("VWXYZ"), false));
    EXPECT_EQ(b.posByBookmark(first20), 20);
}

TEST_F(Bookmarks, NamesWithBlanksAtTheEndsCanBeRenamedAndDeletedFromTheList)
{
    ASSERT_TRUE(b.addBookmark(12, 1, QStringLiteral("  午后 "), false));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("午后")});
    RecordingList list;
    // value() is the number of rows listed.
    ASSERT_EQ(b.bookmarkToLVW(list).value(), 1);
    // The list shows the trimmed name, which is the one renameBookmark and delBookmark are then
    // given.
    const QString shown = list.rows[0].text;
    EXPECT_EQ(shown, QStringLiteral("午后"));

    // The new name is trimmed as well.
    EXPECT_TRUE(b.renameBookmark(shown, QStringLiteral(" 傍晚  ")));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("傍晚")});
    ASSERT_EQ(b.bookmarkToLVW(list).value(), 1);
    EXPECT_TRUE(b.delBookmark(list.rows[0].text));
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM bookmark")), 0);
}

TEST_F(Bookmarks, RenameAndDeleteRefuseWhatTheyCannotDo)
{
    ASSERT_TRUE(b.addBookmark(12, 1, QStringLiteral("甲"), false));
    ASSERT_TRUE(b.addBookmark(13, 2, QStringLiteral("乙"), false));
    struct Case
    {
        QString oldName, newName;
    };
    const Case refused[] = {
        {QStringLiteral("甲"), QStringLiteral("乙")},          // another bookmark's name
        {QStringLiteral("甲"), QStringLiteral("乙 ")},         // the same once trimmed
        {QStringLiteral("甲"), QString(21, QLatin1Char('x'))}, // wider than the field
        {QStringLiteral("甲"), QStringLiteral("  ")},          // empty once trimmed
        {QStringLiteral("丙"), QStringLiteral("丁")},          // no such bookmark
    };
    for (const Case &c : refused)
        EXPECT_FALSE(b.renameBookmark(c.oldName, c.newName))
            << c.oldName.toStdString() << " -> " << c.newName.toStdString();
    EXPECT_EQ(storedNames(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("甲")), 12);

    // Exactly 20 characters are accepted, where 21 were refused above.
    EXPECT_TRUE(b.renameBookmark(QStringLiteral("甲"), QString(20, QLatin1Char('x'))));
    EXPECT_EQ(b.IDByBookmark(QString(20, QLatin1Char('x'))), 12);
    // After the rename the old name no longer exists, so it cannot be deleted.
    EXPECT_FALSE(b.delBookmark(QStringLiteral("甲")));
    EXPECT_TRUE(b.delBookmark(QStringLiteral("乙")));
    EXPECT_FALSE(b.delBookmark(QStringLiteral("乙")));
}

TEST_F(Bookmarks, TheListShowsEveryBookmarkInNameOrder)
{
    ASSERT_TRUE(b.addBookmark(12, 300, QStringLiteral("beta"), false));
    ASSERT_TRUE(b.addBookmark(13, 40, QStringLiteral("Alpha"), false));
    ASSERT_TRUE(b.addBookmark(2, 0, QStringLiteral("gamma"), false));
    // A bookmark may point to an item the tree does not have.
    ASSERT_TRUE(b.addBookmark(99, 7, QStringLiteral("delta"), false)); // an item that is not there

    RecordingList list;
    // The old row must be cleared, since exactly four rows follow.
    list.rows.push_back({QStringLiteral("oldid"), QStringLiteral("old")});
    EXPECT_EQ(b.bookmarkToLVW(list).value(), 4);
    EXPECT_EQ(list.tag, QStringLiteral("bookmark"));
    // The order ignores case, so Alpha comes before beta.
    ASSERT_EQ(list.texts(), (QStringList{"Alpha", "beta", "delta", "gamma"}));

    // count() returns the first column of the query, used here to get the bookmark's id.
    const qint64 alphaId = count(b, QStringLiteral("SELECT id FROM bookmark WHERE bookmarkName = 'Alpha'"));
    const viewsinks::ListRow &alpha = list.rows[0];
    // The key is the bookmark id followed by "id", the tag is the item id, and the sub-items are
    // the item's path and the stored position.
    EXPECT_EQ(alpha.key, QString::number(alphaId) + QStringLiteral("id"));
    EXPECT_EQ(alpha.toolTip, QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.tag, QStringLiteral("13"));
    EXPECT_EQ(alpha.subItems, (QStringList{QStringLiteral("小说/第二章"), QStringLiteral("40")}));
    // rows[3] is gamma, which points to category 2: it has the "path" icon and its path is the
    // category's own title.
    EXPECT_EQ(list.rows[3].smallIcon, QStringLiteral("path"));
    EXPECT_EQ(list.rows[3].subItems, (QStringList{QStringLiteral("小说"), QStringLiteral("0")}));
    // delta's missing item gives an empty path, but its position is still shown.
    EXPECT_EQ(list.rows[2].subItems, (QStringList{QString(), QStringLiteral("7")}));
}

TEST(BookmarksClosed, WithoutABookmarkTableTheListIsEmptiedAndTagged)
{
    // A book with no library open has no bookmark table.
    ctreebook b;
    RecordingList list;
    list.rows.push_back({QStringLiteral("1id"), QStringLiteral("old")});
    EXPECT_EQ(b.bookmarkToLVW(list).value(), 0);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.tag, QStringLiteral("bookmark"));
    EXPECT_FALSE(b.addBookmark(1, 1, QStringLiteral("a"), false));
    EXPECT_FALSE(b.renameBookmark(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(b.delBookmark(QStringLiteral("a")));
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("a")), 0);
}
} // namespace

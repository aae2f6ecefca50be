/*
 * Tests ctreebook's tree queries over a small fixed library built in SetUp with the libfixture
 * helpers: paths, title lookups, child and subtree id lists, size totals, counts, family tests and
 * random picks. Id lists are 1-based. Element 0 is unused, results fill from index 1 and grow in
 * steps of 200, and listed slices out the filled part. Most queries return a wrapper read with
 * .value(). The last test adds parent loops to check that every walk still ends.
 */
#include "libfixture.h"

#include "common/ModPublic.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
using Ids = std::vector<qint32>;

// The ids of a 1-based list, elements 1..n.
Ids listed(const Ids &ids, qint32 n)
{
    // n must not exceed ids.size() - 1.
    return Ids(ids.begin() + 1, ids.begin() + 1 + n);
}

// lib(1)
//   A(2): B(3) [b1(5) jpg 20, b2(6) txt 30], a1(4) txt 10
//   C(7): same(8) category, same(9) txt 40, same(10) doc 50, c1(11) "JPG" 60
//   empty(12), protected with a password row
class TreeQueries : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    void SetUp() override
    {
        // The file-type table is reset before each test, so filters such as "2" start from the
        // same state every time.
        ModPublic::resetFileTypeTable();
        openNewLibrary(b, dir);
        addCategory(b, 2, 1, QStringLiteral("A"));
        addCategory(b, 3, 2, QStringLiteral("B"));
        addItem(b, 4, 2, QStringLiteral("a1"), QStringLiteral("txt"), textOf(10));
        addItem(b, 5, 3, QStringLiteral("b1"), QStringLiteral("jpg"), textOf(20));
        addItem(b, 6, 3, QStringLiteral("b2"), QStringLiteral("txt"), textOf(30));
        addCategory(b, 7, 1, QStringLiteral("C"));
        addCategory(b, 8, 7, QStringLiteral("same"));
        addItem(b, 9, 7, QStringLiteral("same"), QStringLiteral("txt"), textOf(40));
        addItem(b, 10, 7, QStringLiteral("same"), QStringLiteral("doc"), textOf(50));
        addItem(b, 11, 7, QStringLiteral("c1"), QStringLiteral("JPG"), textOf(60));
        addCategory(b, 12, 1, QStringLiteral("empty"));
        // A protected category's own content row holds its password, not content.
        exec(b, QStringLiteral("INSERT INTO nr(id, nr) VALUES(12, ?)"), {QByteArray("$argon2id$v=19$secret")});
    }
};
} // namespace

TEST_F(TreeQueries, PathsAndAncestors)
{
    struct Case
    {
        qint32 id;
        bool includeMe;
        const char *path;
    };
    // The path runs from just below the root. includeMe adds the row's own title. The root, the
    // missing id 99 and id 0 all give an empty path.
    const Case cases[] = {{6, true, "A/B/b2"}, {6, false, "A/B"}, {2, true, "A"}, {2, false, ""},
                          {1, true, ""},       {1, false, ""},    {99, true, ""}, {0, true, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(b.getPPathName(c.id, c.includeMe), QString::fromUtf8(c.path)) << c.id << " " << c.includeMe;

    Ids ids;
    // Row 6 and its ancestors 3, 2 and 1 fill indexes 1 to 4, so the count is 4.
    EXPECT_EQ(b.getParentIDs(6, ids), 4);
    EXPECT_EQ(ids, (Ids{0, 6, 3, 2, 1}));
    EXPECT_EQ(b.getParentIDs(1, ids), 1);
    EXPECT_EQ(ids[1], 1);
    Ids untouched{0, 42};
    // For id 0 nothing is found, 0 is returned and the vector is left as it was.
    EXPECT_EQ(b.getParentIDs(0, untouched), 0);
    EXPECT_EQ(untouched, (Ids{0, 42}));
}

TEST_F(TreeQueries, LookupsByTitle)
{
    struct Case
    {
        const char *what;
        qint32 answer;
        qint32 expected;
    };
    // Under C, findPidBT finds category 8 before item 9 even when a format is given, while
    // findNrBT skips categories. Titles compare case-sensitively. The stored "JPG" is found by
    // "jpg" but not by "JPG". findbtlx2 finds c1 under C when searching from 2, but finds nothing
    // for a1 when searching from 7.
    const Case cases[] = {
        {"findPidBT category first", b.findPidBT(7, "same", "txt").value(), 8},
        {"findPidBT any kind", b.findPidBT(7, "same", "").value(), 8},
        {"findNrBT passes the category", b.findNrBT(7, "same", "txt").value(), 9},
        {"findNrBT by format", b.findNrBT(7, "same", "doc").value(), 10},
        {"findNrBT any format", b.findNrBT(7, "same", "").value(), 9},
        {"findNrBT no such format", b.findNrBT(7, "same", "pdf").value(), 0},
        {"findPidBT item format", b.findPidBT(2, "a1", "txt").value(), 4},
        {"findPidBT other format", b.findPidBT(2, "a1", "doc").value(), 0},
        {"findPidBT title case", b.findPidBT(2, "A1", "txt").value(), 0},
        {"findPidBT stored capitals", b.findPidBT(7, "c1", "jpg").value(), 11},
        {"findPidBT given capitals", b.findPidBT(7, "c1", "JPG").value(), 0},
        {"findPidPath", b.findPidPath(7, "same").value(), 8},
        {"findPidPath passes items", b.findPidPath(2, "a1").value(), 0},
        {"findbtlx2 crosses parents", b.findbtlx2(2, "c1").value(), 11},
        {"findbtlx2 starts at pid", b.findbtlx2(7, "a1").value(), 0},
        {"getIDByPath", b.getIDByPath("A/B/b2").value(), 6},
        {"getIDByPath top", b.getIDByPath("C").value(), 7},
        {"getIDByPath missing part", b.getIDByPath("A/X").value(), 0},
        {"getIDByPath empty", b.getIDByPath("").value(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;
    EXPECT_TRUE(b.btExist(7, "same", "doc").value());
    EXPECT_FALSE(b.btExist(7, "none", "").value());
    EXPECT_TRUE(b.pathExist(1, "empty").value());
    EXPECT_FALSE(b.pathExist(7, "c1").value());
    ctreebook closed;
    // An object that was never opened answers 0.
    EXPECT_EQ(closed.findPidBT(1, "A", "").value(), 0);
}

TEST_F(TreeQueries, ChildrenLists)
{
    Ids ids;
    // The direct children of the root are 2, 7 and 12, and the list grows to ubound 200. The slot
    // after the last child stays 0.
    EXPECT_EQ(b.getSubID(1, ids).value(), 3);
    EXPECT_EQ(vb::ubound(ids), 200);
    EXPECT_EQ(listed(ids, 3), (Ids{2, 7, 12}));
    EXPECT_EQ(ids[4], 0);
    // getLXSubID lists only categories, so under C it finds 8 alone.
    EXPECT_EQ(b.getLXSubID(7, ids).value(), 1);
    EXPECT_EQ(ids[1], 8);
    struct Case
    {
        qint32 pid;
        const char *filter;
        Ids expected;
    };
    // Under C the filter "2" matches only c1 and "jpg" matches the stored "JPG". Under B the
    // filter "1" picks b2. The empty category lists nothing, not even its password row.
    const Case cases[] = {
        {7, "", {9, 10, 11}}, {7, "2", {11}}, {7, "jpg", {11}}, {7, "doc", {10}}, {3, "1", {6}}, {12, "", {}},
    };
    for (const Case &c : cases) {
        const qint32 n = b.getNRSubID(c.pid, ids, QString::fromUtf8(c.filter)).value();
        EXPECT_EQ(listed(ids, n), c.expected) << c.pid << " " << c.filter;
    }
    Ids cats{0, 5}, items{0, 5};
    qint32 nCats = -1, nItems = -1;
    // The return value counts categories, and nItems comes back through its reference. Both arrays
    // start at size 2 and grow to ubound 200.
    EXPECT_EQ(b.getAllSubID(7, cats, items, nCats, nItems).value(), 1);
    EXPECT_EQ(nItems, 3);
    EXPECT_EQ(listed(cats, nCats), (Ids{8}));
    EXPECT_EQ(listed(items, nItems), (Ids{9, 10, 11}));
    EXPECT_EQ(b.getAllSubID(12, cats, items, nCats, nItems).value(), 0);
    EXPECT_EQ(nItems, 0);
    // Even for an empty category the category array still grows to ubound 200.
    EXPECT_EQ(vb::ubound(cats), 200);
}

TEST_F(TreeQueries, GrowingListsStepByTwoHundred)
{
    addCategory(b, 100, 1, "many");
    for (qint32 i = 0; i < 199; ++i)
        addTreeRow(b, 1000 + i, 100, QStringLiteral("n%1").arg(i), false);
    Ids ids;
    EXPECT_EQ(b.getSubID(100, ids).value(), 199);
    // 199 children fit in indexes 1 to 199 of a list with ubound 200.
    EXPECT_EQ(vb::ubound(ids), 200);
    addTreeRow(b, 2000, 100, "last", false);
    EXPECT_EQ(b.getSubID(100, ids).value(), 200);
    // The 200th child fills index 200, and the list grows by another 200.
    EXPECT_EQ(vb::ubound(ids), 400);
    EXPECT_EQ(ids[200], 2000);
}

TEST_F(TreeQueries, SubtreeAndLibraryItemLists)
{
    Ids ids;
    EXPECT_EQ(b.getAllNRSubID(1, ids, "").value(), 6);
    // The subtree's items come out as 4, 5, 6, 9, 10 and 11 after the unused slot 0.
    EXPECT_EQ(ids, (Ids{0, 4, 5, 6, 9, 10, 11}));
    // The list is not cleared. The return value is the new filled count, so one more item gives 7.
    EXPECT_EQ(b.getAllNRSubID(3, ids, "txt").value(), 7); // appended behind
    EXPECT_EQ(ids.back(), 6);
    EXPECT_EQ(b.getAllNRSubID(4, ids, "").value(), 7); // an item adds nothing
    Ids pictures;
    EXPECT_EQ(b.getAllNRSubID(1, pictures, "2").value(), 2);
    EXPECT_EQ(pictures, (Ids{0, 5, 11}));

    // The category's password row is never listed as an item.
    EXPECT_EQ(b.getAllNRID(ids, "").value(), 6);
    EXPECT_EQ(listed(ids, 6), (Ids{4, 5, 6, 9, 10, 11}));
    EXPECT_EQ(b.getAllNRID(ids, "txt").value(), 3);
    EXPECT_EQ(listed(ids, 3), (Ids{4, 6, 9}));
}

TEST_F(TreeQueries, TotalsAndCounts)
{
    struct Case
    {
        qint32 pid;
        bool doSubs;
        qint32 size;
    };
    // A with subcategories is a1 (10) plus b1 and b2 (20 + 30) = 60. C is 40 + 50 + 60 = 150. The
    // root's own items total 0 but its subtree totals 210. An item counts its own size, and 0, -3
    // and 99 give 0.
    const Case sizes[] = {{2, false, 10}, {2, true, 60}, {7, false, 150}, {1, false, 0}, {1, true, 210},
                          {4, true, 10},  {0, true, 0},  {-3, true, 0},   {99, true, 0}};
    for (const Case &c : sizes)
        EXPECT_EQ(b.sizePid(c.pid, c.doSubs), c.size) << c.pid << " " << c.doSubs;
    // Subcategories are summed afresh, never from their cached total.
    ASSERT_TRUE(b.changeSize(3, 9999));
    EXPECT_EQ(b.sizePid(2, true), 60);

    struct Count
    {
        qint32 pid;
        bool doSubs;
        bool onlyItems;
        qint32 n;
    };
    // Below the root there are 11 rows, 6 of them items, and 3 direct children. A's direct
    // children are B and a1. An item has no children.
    const Count counts[] = {{1, true, false, 11}, {1, true, true, 6},  {1, false, false, 3}, {2, false, false, 2},
                            {7, false, true, 3},  {4, true, false, 0}, {0, true, false, 0}};
    for (const Count &c : counts)
        EXPECT_EQ(b.countPid(c.pid, c.doSubs, c.onlyItems).value(), c.n)
            << c.pid << " " << c.doSubs << " " << c.onlyItems;
    // All 12 tree rows are counted, root included. An unopened object gives 0.
    EXPECT_EQ(b.treeRecCount(), 12);
    ctreebook closed;
    EXPECT_EQ(closed.treeRecCount(), 0);
}

TEST_F(TreeQueries, FamilyTests)
{
    // isMyChild is true when the first id is the second itself or one of its ancestors.
    EXPECT_TRUE(b.isMyChild(2, 6));
    EXPECT_TRUE(b.isMyChild(6, 6));
    EXPECT_TRUE(b.isMyChild(1, 11));
    EXPECT_FALSE(b.isMyChild(6, 2));
    EXPECT_FALSE(b.isMyChild(3, 4));
    EXPECT_TRUE(b.isMyBrother(4, 3));
    EXPECT_FALSE(b.isMyBrother(4, 5));
    // isMyBrother compares parents. For two missing rows both parents read 0, so they count as
    // brothers.
    EXPECT_TRUE(b.isMyBrother(98, 99)); // both missing: both parents read 0
}

TEST_F(TreeQueries, RandomItems)
{
    EXPECT_EQ(b.randomIdx("pdf").value(), 0);
    // Only b1 matches "jpg", because c1 is stored as "JPG".
    EXPECT_EQ(b.randomIdx("jpg").value(), 5); // "JPG" is not "jpg": the stored format is compared exactly
    for (int i = 0; i < 100; ++i) {
        const qint32 id = b.randomIdx("").value();
        // An empty filter picks among the six items only, never a category.
        ASSERT_TRUE(id == 4 || id == 5 || id == 6 || id == 9 || id == 10 || id == 11) << id;
    }
    QTemporaryDir other;
    ctreebook empty;
    openNewLibrary(empty, other);
    // A library with no items gives 0.
    EXPECT_EQ(empty.randomIdx("").value(), 0);
}

TEST_F(TreeQueries, ParentLoopsInADamagedFileEndEveryWalk)
{
    // 20 and 21 are each other's parent, 22 is its own; 23 hangs under the loop.
    addCategory(b, 20, 21, "X");
    addCategory(b, 21, 20, "Y");
    addCategory(b, 22, 22, "Z");
    addItem(b, 23, 20, "in loop", "txt", textOf(5));
    // The path follows 20 and then 21, and stops before 20 would repeat.
    EXPECT_EQ(b.getPPathName(23, true), QStringLiteral("Y/X/in loop"));
    Ids ids;
    // 23, 20 and 21 are listed before the loop would repeat. For 22 only itself is listed.
    EXPECT_EQ(b.getParentIDs(23, ids), 3);
    EXPECT_EQ(b.getParentIDs(22, ids), 1);
    // The walk from 23 never reaches the root, so 1 is not its ancestor, while 21 is.
    EXPECT_FALSE(b.isMyChild(1, 23));
    EXPECT_TRUE(b.isMyChild(21, 23));
    EXPECT_FALSE(b.isMyChild(1, 22));
    EXPECT_EQ(b.sizePid(20, true), 5);
    // From 20 the count is 3, and from 22, which is its own parent, it is 1. Both counts end
    // despite the loops.
    EXPECT_EQ(b.countPid(20, true, false).value(), 3);
    EXPECT_EQ(b.countPid(22, true, false).value(), 1);
    Ids items;
    EXPECT_EQ(b.getAllNRSubID(21, items, "").value(), 1);
    EXPECT_TRUE(b.changeReaded(20, true));
}

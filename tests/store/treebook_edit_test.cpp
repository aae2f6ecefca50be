/*
 * Tests ctreebook's edits on a small fixed tree: reparenting, read flags, single-field changes,
 * and deletes of items, categories and whole subtrees. The TreeEdits fixture opens a new library
 * in a temporary folder for each test and builds the tree drawn above it, so every test starts
 * from records 1 to 10. Helpers count rows and insert note and bookmark rows through plain SQL, so
 * tests can check what ctreebook left in the tables beside tree. Within a test body the steps
 * depend on their order, because each edit changes the tree the next step sees.
 */
#include "libfixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// lib(1)
//   A(2): B(3) [b1(5), b2(6)], a1(4)
//   C(7): c1(8)
//   P(9): protected, with a password row, and a child item p1(10)
class TreeEdits : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    void SetUp() override
    {
        openNewLibrary(b, dir);
        ASSERT_TRUE(b.noteOK());
        ASSERT_TRUE(b.bookmarkOK());
        addCategory(b, 2, 1, "A");
        addCategory(b, 3, 2, "B");
        addItem(b, 4, 2, "a1", "txt", textOf(10));
        addItem(b, 5, 3, "b1", "jpg", textOf(20));
        addItem(b, 6, 3, "b2", "txt", textOf(30));
        addCategory(b, 7, 1, "C");
        addItem(b, 8, 7, "c1", "doc", textOf(40));
        addCategory(b, 9, 1, "P");
        // P gets attr bit 4096 and, on the next line, an nr row of its own although it is a
        // category; the delete test checks that this row goes only when P itself goes.
        exec(b, "UPDATE tree SET attr = attr | 4096 WHERE id = 9");
        exec(b, "INSERT INTO nr(id, nr) VALUES(9, ?)", {QByteArray("$argon2id$password")});
        addItem(b, 10, 9, "p1", "txt", textOf(5));
    }
    qint64 rows(const char *table, qint32 id)
    {
        // The table name is pasted into the text because an SQL parameter cannot stand for a table
        // name; only the id is bound, and callers pass literal names.
        return count(b, QStringLiteral("SELECT count(*) FROM %1 WHERE id = ?").arg(QString::fromLatin1(table)), {id});
    }
    void addNote(qint32 id, qint32 link1, qint32 link2, qint32 link3)
    {
        exec(b, "INSERT INTO note(id, link1, link2, link3, Note2) VALUES(?, ?, ?, ?, 'note')",
             {id, link1, link2, link3});
    }
    void addBookmark(const QString &name, qint32 bookID)
    {
        exec(b, "INSERT INTO bookmark(bookmarkName, bookID, bookPos) VALUES(?, ?, 7)", {name, bookID});
    }
};
} // namespace

TEST_F(TreeEdits, ChangePidRefusesMovesThatCutTheTree)
{
    struct Case
    {
        const char *what;
        qint32 id;
        qint32 newPid;
        bool ok;
    };
    // The cases run in order on one tree, so moving A under its own child B or grandchild b1 is
    // refused before B is moved under C by the last case.
    const Case cases[] = {
        {"zero parent", 4, 0, false},
        {"negative parent", 4, -5, false},
        {"missing parent", 4, 99, false},
        {"itself", 2, 2, false},
        {"own child", 2, 3, false},
        {"own grandchild", 2, 5, false},
        {"root under a child", 1, 7, false},
        {"missing record", 99, 7, false},
        {"item to another category", 4, 7, true},
        {"category to a sibling", 3, 7, true},
    };
    for (const Case &c : cases) {
        // Read before the call, so a refused move can be shown to leave the parent as it was; for
        // the missing id 99 this is whatever pidByID answers for no record.
        const qint32 before = b.pidByID(c.id);
        EXPECT_EQ(b.changePid(c.id, c.newPid), c.ok) << c.what;
        EXPECT_EQ(b.pidByID(c.id), c.ok ? c.newPid : before) << c.what;
    }
    // After the two accepted moves, b1 sits under B and B under C; the expected path has no root
    // title, giving C/B/b1.
    EXPECT_EQ(b.getPPathName(5, true), QStringLiteral("C/B/b1"));
}

TEST_F(TreeEdits, ReadFlagCoversTheWholeSubtree)
{
    ASSERT_TRUE(b.changeReaded(2, true));
    const char *sql = "SELECT count(*) FROM tree WHERE readed <> 0";
    EXPECT_EQ(count(b, sql), 5); // A, B, a1, b1, b2
    // Clearing b2 clears only b2: b1 keeps its flag, so 5 - 1 = 4 remain.
    ASSERT_TRUE(b.changeReaded(6, false));
    EXPECT_EQ(count(b, sql), 4);
    EXPECT_EQ(count(b, "SELECT readed FROM tree WHERE id = 5"), 1);
    EXPECT_TRUE(b.changeReaded(99, true));
}

TEST_F(TreeEdits, SingleFieldChanges)
{
    // C starts with attr 16; a positive value is ORed in, giving 16 | 4096 = 4112, and the same
    // value reads back.
    EXPECT_EQ(b.changeAttr(7, 4096), 16 | 4096);
    EXPECT_EQ(b.attrByid(7), 16 | 4096);
    // A negative value clears bits: -4097 is ~4096 in two's complement, so only bit 4096 goes and
    // 16 is left. A missing id answers 0.
    EXPECT_EQ(b.changeAttr(7, -4097), 16);
    EXPECT_EQ(b.changeAttr(99, 16), 0);

    const QString hundred(100, QChar(u'题'));
    // Titles are cut to 70 characters, the width of tree.bt, so of 100 characters the first 70 are
    // kept.
    EXPECT_TRUE(b.changeBT(4, hundred));
    EXPECT_EQ(b.getBTByID(4), hundred.left(70));
    EXPECT_TRUE(b.changeBT(4, "short"));
    EXPECT_EQ(b.getBTByID(4), QStringLiteral("short"));
    EXPECT_TRUE(b.changeBT(99, "x"));

    EXPECT_TRUE(b.changeSize(2, 12345));
    EXPECT_EQ(b.sizeByid(2), 12345);
    EXPECT_TRUE(b.changeSize(99, 1));

    EXPECT_TRUE(b.changeGS(4, "TXT"));
    EXPECT_EQ(count(b, "SELECT count(*) FROM nr WHERE id = 4 AND gs = 'txt'"), 1);
    EXPECT_TRUE(b.changeGS(2, "txt")); // a category has no content row: nothing stored
    EXPECT_EQ(rows("nr", 2), 0);
    // Seven characters exceed the six nr.gs allows, so the call fails and the stored format stays
    // txt.
    EXPECT_FALSE(b.changeGS(4, "toolong"));
    EXPECT_EQ(b.gsByid(4), QStringLiteral("txt"));

    const qint32 sub = b.changeToSubPath(7, "新类");
    ASSERT_GT(sub, 10);
    EXPECT_TRUE(b.isPath(sub));
    EXPECT_EQ(b.pidByID(sub), 7);
    // Asking again for a name that already exists under the parent returns the existing id, as for
    // A under the root; only one record was added, so 10 + 1 = 11.
    EXPECT_EQ(b.changeToSubPath(7, "新类"), sub);
    EXPECT_EQ(b.changeToSubPath(1, "A"), 2);
    EXPECT_EQ(b.treeRecCount(), 11);
}

TEST_F(TreeEdits, CategoriesWithChildrenAreNeverDeletedAlone)
{
    // P still holds p1, A holds B and a1, and C holds c1, so all three delete calls refuse.
    EXPECT_FALSE(b.deleteRecPid(9));
    EXPECT_FALSE(b.deleteNRRecWithBT(2));
    EXPECT_FALSE(b.deleteRec(1, "C", ""));
    // The protected category keeps its password row, and nothing else went either.
    EXPECT_EQ(rows("nr", 9), 1);
    EXPECT_EQ(rows("tree", 9), 1);
    EXPECT_EQ(rows("tree", 2), 1);
    EXPECT_EQ(rows("tree", 7), 1);
    EXPECT_EQ(b.treeRecCount(), 10);

    EXPECT_TRUE(b.deleteRecPid(10));
    EXPECT_TRUE(b.deleteRecPid(9)); // empty now: goes with its password row
    EXPECT_EQ(rows("nr", 9), 0);
    EXPECT_EQ(rows("tree", 9), 0);
    EXPECT_TRUE(b.deleteRec(7, "c1", "doc"));
    EXPECT_FALSE(b.deleteRec(7, "c1", "doc"));
    EXPECT_TRUE(b.deleteNRRecWithBT(7));
    EXPECT_TRUE(b.deleteNRRecWithBT(99));
}

TEST_F(TreeEdits, DeletingLeavesNoNotesBookmarksOrLinksBehind)
{
    // Note 8 lies outside A but links to 5 and 4, which deletePath removes with A's subtree.
    addNote(5, 8, 6, 0);
    addNote(8, 5, 5, 4);
    addNote(4, 0, 0, 6);
    addBookmark("b1 here", 5);
    addBookmark("b2 here", 6);
    addBookmark("c1 here", 8);

    ASSERT_TRUE(b.deletePath(2));
    for (const qint32 id : {2, 3, 4, 5, 6}) {
        EXPECT_EQ(rows("tree", id), 0) << id;
        EXPECT_EQ(rows("nr", id), 0) << id;
        EXPECT_EQ(rows("note", id), 0) << id;
    }
    EXPECT_EQ(count(b, "SELECT count(*) FROM bookmark"), 1);
    EXPECT_EQ(count(b, "SELECT bookID FROM bookmark"), 8);
    // The surviving note no longer links to deleted records.
    EXPECT_EQ(count(b, "SELECT link1 + link2 + link3 FROM note WHERE id = 8"), 0);
    // Left are lib, C, c1, P and p1: 10 - 5 = 5.
    EXPECT_EQ(b.treeRecCount(), 5);

    // The highest id is handed out again after a reopen: its new owner inherits nothing.
    addNote(10, 0, 0, 0);
    exec(b, "UPDATE note SET link1 = 10 WHERE id = 8");
    addBookmark("p1 here", 10);
    ASSERT_TRUE(b.deleteRecPid(10));
    b.closeDB();
    ctreebook again;
    ASSERT_TRUE(again.openDB(dir.filePath("lib.mdb")));
    CompressZIt zip;
    const auto s = *contentCodec::encode("new", false, zip);
    // insertRec returns the new id; getting 10 back proves the id was reused, so any note,
    // bookmark or link left from the deleted p1 would now belong to it.
    ASSERT_EQ(again.insertRec(9, "new", "txt", s.bytes, s.size, s.crc, s.zed, 32), 10);
    EXPECT_EQ(count(again, "SELECT count(*) FROM note WHERE id = 10"), 0);
    EXPECT_EQ(count(again, "SELECT count(*) FROM bookmark WHERE bookID = 10"), 0);
    EXPECT_EQ(count(again, "SELECT link1 FROM note WHERE id = 8"), 0);
}

TEST_F(TreeEdits, DeletePathOnAnItemAndOnALoop)
{
    EXPECT_TRUE(b.deletePath(8));
    EXPECT_EQ(rows("tree", 8), 0);
    EXPECT_EQ(rows("tree", 7), 1);

    // 20 and 21 are each other's parent, so neither can be reached from the root; item 22 hangs
    // below 20.
    addCategory(b, 20, 21, "X");
    addCategory(b, 21, 20, "Y");
    addItem(b, 22, 20, "in loop", "txt", "abc");
    // The loop cannot be emptied bottom-up: the answer says so, and no row is left without its parent.
    EXPECT_FALSE(b.deletePath(20));
    EXPECT_EQ(rows("tree", 22), 0);
    EXPECT_EQ(rows("tree", 20), 1);
    EXPECT_EQ(rows("tree", 21), 1);
}

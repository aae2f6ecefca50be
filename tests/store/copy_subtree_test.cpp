// Copying a category with everything below it into another library, and merging whole libraries.
#include "libfixture.h"

#include "platform/db/Database.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// One content row as stored, read back raw so that a copy can be compared without decoding it.
struct storedRow
{
    qint64 id = 0;
    QByteArray nr;
    qint64 size = 0;
    qint64 crc = 0;
    bool zed = false;
    QString gs;
};

// Reads the stored columns of content row id through plain SQL. When no row has that id, it
// returns a default storedRow, so a missing row shows as id 0 with empty fields.
storedRow storedOf(ctreebook &b, qint32 id)
{
    dao::Snapshot s =
        b.myDB().OpenRecordset(QStringLiteral("SELECT id, nr, size, crc, zed, gs FROM nr WHERE id=?"), {id});
    storedRow r;
    if (s.Eof())
        return r;
    r.id = s.value(0).toLongLong();
    r.nr = s.value(1).toByteArray();
    r.size = s.value(2).toLongLong();
    r.crc = s.value(3).toLongLong();
    // Any nonzero stored value reads as true.
    r.zed = s.value(4).toLongLong() != 0;
    r.gs = s.value(5).toString();
    return r;
}

// Inserts a note for id with link columns 3, 4 and 5 and format "doc", so the copy test can check
// what becomes of each column.
void addNote(ctreebook &b, qint32 id, const QString &textNote, const QByteArray &fileNote, const QString &pycode)
{
    exec(b,
         QStringLiteral("INSERT INTO note(id, link1, link2, link3, Note1, gs, Note2, pycode) VALUES(?,?,?,?,?,?,?,?)"),
         {id, 3, 4, 5, fileNote, QStringLiteral("doc"), textNote, pycode});
}

// Each test gets two fresh libraries in one temporary folder and collects the source's showmsg
// text into lines.
class CopySubtree : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook src;
    ctreebook dst;
    QStringList lines;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        openNewLibrary(dst, dir, QStringLiteral("dst.mdb"));
        // This is connected before any copy, so lines.last() is always the summary of the latest
        // paste or merge.
        QObject::connect(&src, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        // Source: 2 C { 3 a.txt, 4 b.jpg, 5 S { 7 c.txt }, 6 d.doc }
        addCategory(src, 2, 1, QStringLiteral("C"));
        addItem(src, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), textOf(3000));
        addItem(src, 4, 2, QStringLiteral("b"), QStringLiteral("jpg"), textOf(100, "\x01\x02\xff"));
        addCategory(src, 5, 2, QStringLiteral("S"));
        // d has id 6, above category S's 5, yet it gets the smaller new id, because items are
        // copied before subcategories.
        addItem(src, 6, 2, QStringLiteral("d"), QStringLiteral("doc"), textOf(500, "doc"));
        addItem(src, 7, 5, QStringLiteral("c"), QStringLiteral("txt"), textOf(40));
        addNote(src, 3, QStringLiteral("a note"), QByteArray("file note"), QStringLiteral("pyA"));
        // Target: a category to copy into, and a content row above its highest tree id.
        addCategory(dst, 2, 1, QStringLiteral("T"));
        // Content row 9 has no tree row. New ids still start above it, at 10, and not at 3 after
        // the target's highest tree id of 2.
        addContentRow(dst, 9, QStringLiteral("txt"), QByteArray("stray"));
    }
};
} // namespace

TEST_F(CopySubtree, CopiesRowsInStoredFormWithNewIdsInPreOrder)
{
    // Arguments are the source id, the target parent and the target book. The result counts the
    // tree rows written: C plus five descendants gives 6.
    EXPECT_EQ(src.pasteLXTo(2, 2, dst), 6);
    EXPECT_EQ(lines.last(), QStringLiteral("共导入 6 条记录。"));

    // First free id is above the content table's 9; items of a category before its subcategories.
    const QList<QPair<qint32, qint32>> expected = {{2, 10}, {3, 11}, {4, 12}, {6, 13}, {5, 14}, {7, 15}};
    // C becomes 10, then its items a, b and d take 11 to 13, and S and its child c take 14 and 15.
    for (const auto &[from, to] : expected) {
        SCOPED_TRACE(from);
        EXPECT_EQ(dst.BTByID(to), src.BTByID(from));
        EXPECT_EQ(dst.pathByid(to), src.pathByid(from));
        EXPECT_EQ(dst.attrByid(to), src.attrByid(from));
        // Only items, where pathByid is false, have content rows to compare in stored and decoded
        // form.
        if (!src.pathByid(from)) {
            const storedRow a = storedOf(src, from), b = storedOf(dst, to);
            EXPECT_EQ(b.nr, a.nr);
            EXPECT_EQ(b.crc, a.crc);
            EXPECT_EQ(b.size, a.size);
            EXPECT_EQ(b.zed, a.zed);
            EXPECT_EQ(b.gs, a.gs);
            QByteArray plainA, plainB;
            EXPECT_GT(dst.getNR(to, plainB), 0);
            src.getNR(from, plainA);
            EXPECT_EQ(plainB, plainA);
        }
    }
    // Parents are rewritten: C goes under target category 2, a and S under C's new 10, and c under
    // S's new 14.
    EXPECT_EQ(dst.pidByID(10), 2);
    EXPECT_EQ(dst.pidByID(11), 10);
    EXPECT_EQ(dst.pidByID(14), 10);
    EXPECT_EQ(dst.pidByID(15), 14);
    // zed is set on source row 3, so the equal nr and zed above mean the copy kept the compressed
    // bytes as they were.
    EXPECT_TRUE(storedOf(src, 3).zed); // the compressed row travelled compressed

    // The note follows item a to its new id 11. Its links come out 0 and pycode empty, while
    // Note1, gs and Note2 are kept.
    dao::Snapshot note = dst.myDB().OpenRecordset(
        QStringLiteral("SELECT link1, link2, link3, Note1, gs, Note2, pycode FROM note WHERE id=11"));
    ASSERT_FALSE(note.Eof());
    EXPECT_EQ(note.value(0).toLongLong(), 0);
    EXPECT_EQ(note.value(1).toLongLong(), 0);
    EXPECT_EQ(note.value(2).toLongLong(), 0);
    EXPECT_EQ(note.value(3).toByteArray(), QByteArray("file note"));
    EXPECT_EQ(note.value(4).toString(), QStringLiteral("doc"));
    EXPECT_EQ(note.value(5).toString(), QStringLiteral("a note"));
    EXPECT_EQ(note.value(6).toString(), QString());
    // Only a had a note, so the target holds exactly one.
    EXPECT_EQ(count(dst, QStringLiteral("SELECT count(*) FROM note")), 1);
}

TEST_F(CopySubtree, CopyIntoItsOwnSubtreeIsRefused)
{
    // Equal counts before and after show that a refused paste writes no tree row.
    const qint64 before = count(src, QStringLiteral("SELECT count(*) FROM tree"));
    EXPECT_EQ(src.pasteLXTo(2, 2, src), 0);
    EXPECT_EQ(src.pasteLXTo(2, 5, src), 0);
    // A second object on the same file is the same library.
    ctreebook again;
    // The target is a separate object over src.mdb, so the refusal cannot rest on comparing the
    // two ctreebook objects.
    ASSERT_TRUE(again.openDB(dir.filePath(QStringLiteral("src.mdb"))));
    EXPECT_EQ(src.pasteLXTo(2, 5, again), 0);
    // Source 1 is the root and holds every row, so target 7 lies below it.
    EXPECT_EQ(src.pasteLXTo(1, 7, again), 0);
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM tree")), before);

    // Beside itself is fine: the copy is not below the source.
    EXPECT_EQ(src.pasteLXTo(5, 1, src), 2);
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM tree")), before + 2);
}

TEST_F(CopySubtree, LongTitlesAreCutAndLargeAttributesTravel)
{
    // A target whose titles are 4 characters wide.
    exec(dst, QStringLiteral("UPDATE dao_fields SET size=4 WHERE tbl='tree' AND name='bt'"));
    // The target is reopened after the catalog change, so the paste runs against the narrowed
    // title width.
    ASSERT_TRUE(dst.openDB(dir.filePath(QStringLiteral("dst.mdb"))));
    exec(src, QStringLiteral("UPDATE tree SET bt='A long title', attr=? WHERE id=5"), {0x10010});
    EXPECT_EQ(src.pasteLXTo(2, 2, dst), 6);
    // "A long title" keeps only its first four characters.
    EXPECT_EQ(dst.BTByID(14), QStringLiteral("A lo"));
    // An attribute above 0xFFFF arrives unchanged.
    EXPECT_EQ(dst.attrByid(14), 0x10010);
    // Cutting S's title does not break the parent link of its child c.
    EXPECT_EQ(dst.pidByID(15), 14);
}

TEST_F(CopySubtree, ARecordThatCannotBeWrittenIsLeftOutWithItsSubtree)
{
    // The target's format field is too narrow for "jpg" rows and for the password row of S.
    exec(dst, QStringLiteral("UPDATE dao_fields SET size=2 WHERE tbl='nr' AND name='gs'"));
    ASSERT_TRUE(dst.openDB(dir.filePath(QStringLiteral("dst.mdb"))));
    // With gs cleared on a, d and c, b's "jpg" is the only item format wider than 2 characters.
    exec(src, QStringLiteral("UPDATE nr SET gs='' WHERE id IN (3, 6, 7)"));
    // S is marked as in the protected-category test and given a content row with format "pwd",
    // which is also too wide.
    exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=5"), {16 | 0x1000});
    addContentRow(src, 5, QStringLiteral("pwd"), QByteArray("$argon2id$stand-in"), false);

    // b fails, and S fails on its password row, so c is never reached.
    EXPECT_EQ(src.pasteLXTo(2, 2, dst), 3); // C, a, d
    EXPECT_TRUE(lines.contains(QStringLiteral("转出 b出错.")));
    EXPECT_TRUE(lines.contains(QStringLiteral("转出 S出错.")));
    // No tree row of the failed item, and nothing below the failed category: no orphans.
    EXPECT_EQ(count(dst, QStringLiteral("SELECT count(*) FROM tree WHERE pid NOT IN (SELECT id FROM tree) AND id<>1")),
              0);
    // Neither failed record nor c, the child of failed S, left a tree row.
    EXPECT_EQ(count(dst, QStringLiteral("SELECT count(*) FROM tree WHERE bt IN ('b','S','c')")), 0);
    // Every target content row has a tree row, except stray row 9 from SetUp.
    EXPECT_EQ(count(dst, QStringLiteral("SELECT count(*) FROM nr WHERE id NOT IN (SELECT id FROM tree) AND id<>9")), 0);
}

TEST_F(CopySubtree, AProtectedCategoryTakesItsPasswordRowAlong)
{
    exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=5"), {16 | 0x1000});
    // The content row of category 5 is its password record, here with an empty format.
    addContentRow(src, 5, QString(), QByteArray("$argon2id$stand-in"), false);
    // S and c make 2 rows; S takes 10, above stray row 9.
    EXPECT_EQ(src.pasteLXTo(5, 1, dst), 2);
    // The password row travels with S to id 10, with the same stored bytes and CRC.
    const storedRow a = storedOf(src, 5), b = storedOf(dst, 10);
    EXPECT_EQ(b.id, 10);
    EXPECT_EQ(b.nr, a.nr);
    EXPECT_EQ(b.crc, a.crc);
    EXPECT_EQ(dst.attrByid(10) & 0x1000, 0x1000);
}

TEST_F(CopySubtree, MergeCopiesEveryTopLevelRecordUnderTheTargetRoot)
{
    addItem(src, 8, 1, QStringLiteral("top"), QStringLiteral("txt"), textOf(10));
    // Every child of the source root goes under the target root: C's 6 rows plus top make 7.
    EXPECT_EQ(src.mergeBookTo(dst), 7);
    EXPECT_EQ(lines.last(), QStringLiteral("共导入 7 条记录。"));
    // C's rows take 10 to 15, so top, copied after them, takes 16.
    EXPECT_EQ(dst.findPidBT(1, QStringLiteral("C"), QString()).value(), 10);
    EXPECT_EQ(dst.findPidBT(1, QStringLiteral("top"), QStringLiteral("txt")).value(), 16);

    // A library with nothing to merge still emits exactly one summary line and no other message.
    ctreebook empty;
    openNewLibrary(empty, dir, QStringLiteral("empty.mdb"));
    QStringList emptyLines;
    QObject::connect(&empty, &ctreebook::showmsg, [&](qintptr &, const QString &text, bool &) { emptyLines << text; });
    EXPECT_EQ(empty.mergeBookTo(dst), 0);
    EXPECT_EQ(emptyLines, QStringList{QStringLiteral("共导入 0 条记录。")});
}

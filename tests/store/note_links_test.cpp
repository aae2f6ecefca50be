/*
 * Checks the per-item note of a ctreebook library: a text note, a file note with its gs, three
 * numbered link slots and a pycode, all held in one note row per id. The tests expect each part to
 * survive a reopen, writers to refuse out-of-range input without storing anything, deleting an
 * item to clear its note, the links to it and its bookmark, and an object with no library to
 * answer defaults. Each fixture test starts from a fresh library with category 2 holding items 3,
 * 4 and 5.
 */
#include "libfixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
class NoteLinks : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;

    void SetUp() override
    {
        openNewLibrary(b, dir);
        addCategory(b, 2, 1, QStringLiteral("小说"));
        addItem(b, 3, 2, QStringLiteral("第一章"), QStringLiteral("txt"), "one");
        addItem(b, 4, 2, QStringLiteral("第二章"), QStringLiteral("txt"), "two");
        addItem(b, 5, 2, QStringLiteral("第三章"), QStringLiteral("txt"), "three");
    }

    // Closing and opening the same file means the checks after it read what a fresh open of the
    // file finds.
    void reopen()
    {
        const QString path = b.myDBName();
        b.closeDB();
        ASSERT_TRUE(b.openDB(path));
    }

    // Reads the pycode column straight from the note table and answers <no row> when the id has no
    // note row, so a missing row is told apart from an empty code.
    QString pycode(qint32 id)
    {
        dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT pycode FROM note WHERE id = ?"), {id});
        return s.Eof() ? QStringLiteral("<no row>") : s.value(0).toString();
    }
};

TEST_F(NoteLinks, EveryPartOfANoteSurvivesAReopen)
{
    const QByteArray file("PK\x03\x04\0\0binary\xff\xfe", 14);
    ASSERT_TRUE(b.insertNode2(3, QStringLiteral("读后感：好\r\n第二行")));
    // Later writes to the same row keep what the first one stored.
    ASSERT_TRUE(b.insertBookLink(3, 4, 1));
    ASSERT_TRUE(b.insertBookLink(3, 5, 3));
    // The file note holds zero and high bytes, so the read must give back all 14 bytes and the
    // exact length.
    ASSERT_TRUE(b.insertNode1(3, file, QStringLiteral("ZIP")));
    ASSERT_TRUE(b.insertPYCode(3, QStringLiteral("DYZ")));
    reopen();

    EXPECT_EQ(b.getNode2(3), QStringLiteral("读后感：好\r\n第二行"));
    EXPECT_EQ(b.getBookLink(3, 1), 4);
    // Slot 2 was never written, so it reads 0 while slots 1 and 3 keep 4 and 5.
    EXPECT_EQ(b.getBookLink(3, 2), 0);
    EXPECT_EQ(b.getBookLink(3, 3), 5);
    QByteArray bytes;
    QString gs;
    EXPECT_EQ(b.getNode1(3, bytes, gs), file.size());
    EXPECT_EQ(bytes, file);
    EXPECT_EQ(gs, QStringLiteral("ZIP")); // as given, not lower-cased
    // The pycode is expected stored lower-cased: DYZ reads back as dyz.
    EXPECT_EQ(pycode(3), QStringLiteral("dyz"));
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM note")), 1);
}

TEST_F(NoteLinks, WritersKeepTheirLimitsAndAFailedWriteStoresNothing)
{
    ASSERT_TRUE(b.insertNode1(4, "first note", QStringLiteral("txt")));
    ASSERT_TRUE(b.insertNode1(4, "second", QStringLiteral("doc")));
    QByteArray bytes;
    QString gs;
    // The second write replaces the first, so the read answers the new length, 6, and the new gs.
    EXPECT_EQ(b.getNode1(4, bytes, gs), 6);
    EXPECT_EQ(bytes, QByteArray("second"));
    EXPECT_EQ(gs, QStringLiteral("doc"));

    // A format wider than the field is refused and the earlier file note stays whole.
    EXPECT_FALSE(b.insertNode1(4, "third note", QStringLiteral("abcdefg")));
    EXPECT_EQ(b.getNode1(4, bytes, gs), 6);
    EXPECT_EQ(bytes, QByteArray("second"));
    EXPECT_EQ(gs, QStringLiteral("doc"));

    // Only links 1 to 3 exist; a refused link on an id without a note makes no row.
    EXPECT_FALSE(b.insertBookLink(5, 3, 4));
    EXPECT_FALSE(b.insertBookLink(5, 3, 0));
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM note WHERE id = 5")), 0);
    // This accepted link creates the row for id 5; its unset slot 1 and the out-of-range slots 0
    // and 4 all read as 0.
    ASSERT_TRUE(b.insertBookLink(5, 25, 2));
    EXPECT_EQ(b.getBookLink(5, 2), 25);
    EXPECT_EQ(b.getBookLink(5, 1), 0);
    EXPECT_EQ(b.getBookLink(5, 0), 0);
    EXPECT_EQ(b.getBookLink(5, 4), 0);

    ASSERT_TRUE(b.insertPYCode(5, QStringLiteral("ZHONGHUARENMIN")));
    // Expected lower-cased and cut to ten characters: ZHONGHUARENMIN, fourteen letters, becomes
    // zhonghuare.
    EXPECT_EQ(pycode(5), QStringLiteral("zhonghuare"));

    // Readers of an id without a note leave the caller's buffers alone.
    bytes = "keep";
    gs = QStringLiteral("keep");
    EXPECT_EQ(b.getNode1(3, bytes, gs), 0);
    EXPECT_EQ(bytes, QByteArray("keep"));
    EXPECT_EQ(gs, QStringLiteral("keep"));
    EXPECT_EQ(b.getNode2(3), QString());
}

TEST_F(NoteLinks, DeletingAnItemClearsItsNoteAndTheLinksToIt)
{
    addItem(b, 6, 2, QStringLiteral("附录"), QStringLiteral("txt"), "six");
    ASSERT_TRUE(b.insertNode2(6, QStringLiteral("旧笔记")));
    ASSERT_TRUE(b.insertNode1(6, "old file note", QStringLiteral("txt")));
    ASSERT_TRUE(b.insertBookLink(6, 3, 1));
    ASSERT_TRUE(b.insertBookLink(4, 6, 2));
    ASSERT_TRUE(b.insertBookLink(5, 6, 1));
    ASSERT_TRUE(b.insertBookLink(5, 3, 3));
    ASSERT_TRUE(b.addBookmark(6, 120, QStringLiteral("附录书签"), false));

    // Id 6 has a text note, a file note, a link of its own, links from 4 and 5, and a bookmark;
    // after the delete, of the links only 5's slot 3, which points to id 3, remains.
    ASSERT_TRUE(b.deleteNRRecWithBT(6));
    EXPECT_EQ(b.getBookLink(4, 2), 0);
    EXPECT_EQ(b.getBookLink(5, 1), 0);
    EXPECT_EQ(b.getBookLink(5, 3), 3); // a link to a record that stays is kept
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("附录书签")), 0);

    // Id 6 was the highest: a new object hands it out again, and the new item starts without a note.
    reopen();
    const qint32 id = b.insertText(2, QStringLiteral("新的一章"), QStringLiteral("正文"), 0);
    ASSERT_EQ(id, 6);
    EXPECT_EQ(b.getNode2(id), QString());
    QByteArray bytes;
    QString gs;
    EXPECT_EQ(b.getNode1(id, bytes, gs), 0);
    EXPECT_EQ(b.getBookLink(id, 1), 0);
    EXPECT_EQ(b.IDByBookmark(QStringLiteral("附录书签")), 0);
}

// An object that never opened a library refuses each writer, reads links as 0 and notes as empty,
// and leaves the caller's bytes as they were.
TEST(NoteLinksClosed, WithoutALibraryEveryMemberAnswersItsDefault)
{
    ctreebook b;
    QByteArray bytes("keep");
    QString gs;
    EXPECT_FALSE(b.insertNode1(3, "x", QStringLiteral("txt")));
    EXPECT_FALSE(b.insertNode2(3, QStringLiteral("x")));
    EXPECT_FALSE(b.insertPYCode(3, QStringLiteral("x")));
    EXPECT_FALSE(b.insertBookLink(3, 4, 1));
    EXPECT_EQ(b.getBookLink(3, 1), 0);
    EXPECT_EQ(b.getNode2(3), QString());
    EXPECT_EQ(b.getNode1(3, bytes, gs), 0);
    EXPECT_EQ(bytes, QByteArray("keep"));
}
} // namespace

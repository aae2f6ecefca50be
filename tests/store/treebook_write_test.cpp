/*
 * Checks how a ctreebook writes records into a fresh library in a temporary directory. insertRec,
 * updateRec and insertOrUpdateRec each take content already encoded by contentCodec, together with
 * its plain size, checksum and compression flag. The fixture's SetUp adds category 2 under the
 * root so that records have a parent, and its insert helper encodes plain bytes compressed before
 * passing them on. Each test reads the results back through the book's getters, or counts rows of
 * the tree and nr tables directly.
 */
#include "libfixture.h"

#include "platform/db/Snapshot.h"
#include "store/Modcrc32.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Holds the four values the writers take side by side, copied out of the codec result: the stored
// bytes, the plain size n, the checksum and whether the bytes are compressed.
struct StoredRow
{
    QByteArray bytes;
    qint32 n = 0;
    qint32 crc = 0;
    bool zed = false;
};

// Encodes with a fresh CompressZIt on each call, compressing unless compress is false, so each
// test passes exactly what the codec produced.
StoredRow stored(const QByteArray &plain, bool compress = true)
{
    CompressZIt zip;
    const auto s = contentCodec::encode(plain, compress, zip);
    return {s->bytes, s->size, s->crc, s->zed};
}

class RecordWriting : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook b;
    void SetUp() override
    {
        // The root is 1 and the category is 2, so the first record inserted gets id 3.
        openNewLibrary(b, dir);
        addCategory(b, 2, 1, QStringLiteral("书类"));
    }
    // A null dt lets the book stamp the time of insertion; attr defaults to 32.
    qint32 insert(qint32 pid, const QString &bt, const QString &gs, const QByteArray &plain, qint32 attr = 32,
                  const QDateTime &dt = QDateTime())
    {
        const StoredRow s = stored(plain);
        return b.insertRec(pid, bt, gs, s.bytes, s.n, s.crc, s.zed, attr, dt);
    }
};
} // namespace

TEST_F(RecordWriting, InsertStoresTreeAndContentRows)
{
    const QByteArray plain = textOf(5000);
    const qint32 id = insert(2, QStringLiteral("第一章"), QStringLiteral("txt"), plain);
    ASSERT_EQ(id, 3);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("第一章"));
    EXPECT_EQ(b.pidByID(id), 2);
    EXPECT_FALSE(b.isPath(id));
    // Both size getters report the plain 5000 bytes even though the content was stored compressed.
    EXPECT_EQ(b.sizeByid(id), 5000);
    EXPECT_EQ(b.attrByid(id), 32);
    EXPECT_EQ(b.gsByid(id), QStringLiteral("txt"));
    EXPECT_EQ(b.sizeByidNR(id), 5000);
    EXPECT_TRUE(b.zedByID(id));
    EXPECT_EQ(contentOf(b, id), plain);
}

TEST_F(RecordWriting, TitleFormatAndAttributesAreBounded)
{
    const QString longTitle(100, QChar(u'书'));
    // A 100-character title keeps 70 characters, the 8-character format keeps 6, and 0x1020 loses
    // its 0x1000 bit.
    const qint32 id = insert(2, longTitle, QStringLiteral("abcdefgh"), "x", 0x1020);
    ASSERT_GT(id, 0);
    EXPECT_EQ(b.getBTByID(id), longTitle.left(70));
    EXPECT_EQ(b.gsByid(id), QStringLiteral("abcdef"));
    // A file's attributes never mark an item as a protected category.
    EXPECT_EQ(b.attrByid(id), 0x20);
    // A title of exactly 70 characters is kept whole, and an empty format stays empty.
    const qint32 id2 = insert(2, QString(70, QChar(u'x')), QString(), "y");
    EXPECT_EQ(b.getBTByID(id2), QString(70, QChar(u'x')));
    EXPECT_EQ(b.gsByid(id2), QString());
}

TEST_F(RecordWriting, DateIsTheGivenOneOrTheTimeOfInsertion)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const qint32 now = insert(2, QStringLiteral("a"), QStringLiteral("txt"), "abc");
    EXPECT_GE(b.dateByid(now), before);
    EXPECT_LE(b.dateByid(now), QDateTime::currentDateTime().addSecs(2));
    const QDateTime given(QDate(2003, 5, 17), QTime(8, 30, 0));
    const qint32 old = insert(2, QStringLiteral("b"), QStringLiteral("txt"), "abc", 32, given);
    EXPECT_EQ(b.dateByid(old), given);
}

TEST_F(RecordWriting, FailedContentWriteLeavesNoTreeRowAndUsesUpItsId)
{
    // The engine refuses this content row: the tree row written before it must go too.
    exec(b, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON nr WHEN NEW.gs = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint32 first = insert(2, QStringLiteral("ok"), QStringLiteral("txt"), "abc");
    ASSERT_EQ(first, 3);
    // The refused write answers 0 and takes back the tree row written just before it.
    EXPECT_EQ(insert(2, QStringLiteral("bad"), QStringLiteral("boom"), "abc"), 0);
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM tree WHERE bt = ?"), {QStringLiteral("bad")}), 0);
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM nr")), 1);
    // Id 4 was used up by the refused insert, so the next record gets 5.
    EXPECT_EQ(insert(2, QStringLiteral("next"), QStringLiteral("txt"), "abc"), 5);
}

TEST_F(RecordWriting, UpdateKeepsEmptyTitleAndFormatAndReplacesTheRest)
{
    const qint32 id = insert(2, QStringLiteral("旧"), QStringLiteral("doc"), textOf(9000));
    addCategory(b, 10, 1, QStringLiteral("other"));
    const StoredRow s = stored("short", false);
    // The empty title and format keep the old ones, while parent, content, size, compression and
    // attribute are replaced, with 0x1021 stored as 0x21.
    ASSERT_EQ(b.updateRec(id, 10, QString(), QString(), s.bytes, s.n, s.crc, s.zed, 0x1021), id);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("旧"));
    EXPECT_EQ(b.gsByid(id), QStringLiteral("doc"));
    EXPECT_EQ(b.pidByID(id), 10);
    EXPECT_EQ(b.sizeByid(id), 5);
    EXPECT_EQ(b.attrByid(id), 0x21);
    EXPECT_FALSE(b.zedByID(id));
    EXPECT_EQ(contentOf(b, id), QByteArray("short"));
    // Nothing of the longer content is left in the row.
    EXPECT_EQ(count(b, QStringLiteral("SELECT length(nr) FROM nr WHERE id = ?"), {id}), 5);

    // A format given in capitals is stored lower-cased.
    ASSERT_EQ(b.updateRec(id, 10, QStringLiteral("新"), QStringLiteral("TXT"), s.bytes, s.n, s.crc, s.zed, 32), id);
    EXPECT_EQ(b.BTByID(id), QStringLiteral("新"));
    EXPECT_EQ(b.gsByid(id), QStringLiteral("txt"));
}

TEST_F(RecordWriting, UpdateRefusesMissingRecordsAndCategoriesAndAddsMissingContentRow)
{
    const StoredRow s = stored("new content");
    // An id with no tree row is refused, and no content row is written for it.
    EXPECT_EQ(b.updateRec(99, 2, QStringLiteral("x"), QStringLiteral("txt"), s.bytes, s.n, s.crc, s.zed, 32), 0);
    EXPECT_EQ(count(b, QStringLiteral("SELECT count(*) FROM nr")), 0);

    addCategory(b, 3, 2, QStringLiteral("sub"));
    // Category 2, which now has child 3, is refused as a record to update and keeps both its title
    // and its category mark.
    EXPECT_EQ(b.updateRec(2, 1, QStringLiteral("x"), QStringLiteral("txt"), s.bytes, s.n, s.crc, s.zed, 32), 0);
    EXPECT_TRUE(b.isPath(2));
    EXPECT_EQ(b.BTByID(2), QStringLiteral("书类"));

    // Adds a tree row with no content row; updating it adds the missing nr row.
    addTreeRow(b, 4, 2, QStringLiteral("bare"), false);
    ASSERT_EQ(b.updateRec(4, 2, QString(), QStringLiteral("txt"), s.bytes, s.n, s.crc, s.zed, 32), 4);
    EXPECT_EQ(contentOf(b, 4), QByteArray("new content"));
}

TEST_F(RecordWriting, InsertOrUpdateRewritesTheItemNeverTheCategoryOfThatTitle)
{
    // A category listed before an item of the same title must neither hide the item nor become an item.
    addCategory(b, 3, 2, QStringLiteral("same"));
    addCategory(b, 4, 3, QStringLiteral("child of category"));
    addItem(b, 5, 2, QStringLiteral("same"), QStringLiteral("txt"), "first");
    const StoredRow s = stored("second");
    // Category 3 has the same title and comes first, yet item 5 is found and its content
    // rewritten.
    EXPECT_EQ(b.insertOrUpdateRec(2, QStringLiteral("same"), QStringLiteral("txt"), s.bytes, s.n, s.crc, s.zed, 32), 5);
    EXPECT_EQ(contentOf(b, 5), QByteArray("second"));
    EXPECT_TRUE(b.isPath(3));

    // Another format is another item; a category alone is never rewritten.
    const qint32 doc =
        b.insertOrUpdateRec(2, QStringLiteral("same"), QStringLiteral("doc"), s.bytes, s.n, s.crc, s.zed, 32);
    // The same title with format doc matches nothing, so a new record is inserted with a higher
    // id.
    EXPECT_GT(doc, 5);
    // Under 3 the only row with that title is category 4, so the first call inserts a record and
    // the second call finds that new item and returns its id.
    const qint32 beside = b.insertOrUpdateRec(3, QStringLiteral("child of category"), QStringLiteral("txt"), s.bytes,
                                              s.n, s.crc, s.zed, 32);
    EXPECT_GT(beside, doc);
    EXPECT_TRUE(b.isPath(4));
    EXPECT_EQ(b.insertOrUpdateRec(3, QStringLiteral("child of category"), QStringLiteral("txt"), s.bytes, s.n, s.crc,
                                  s.zed, 32),
              beside);
}

TEST_F(RecordWriting, WritersAnswerZeroWithoutLibrary)
{
    // This book was never opened, so every writer answers 0.
    ctreebook closed;
    const StoredRow s = stored("abc");
    EXPECT_EQ(closed.insertRec(1, "a", "txt", s.bytes, s.n, s.crc, s.zed, 32), 0);
    EXPECT_EQ(closed.updateRec(1, 1, "a", "txt", s.bytes, s.n, s.crc, s.zed, 32), 0);
    EXPECT_EQ(closed.insertOrUpdateRec(1, "a", "txt", s.bytes, s.n, s.crc, s.zed, 32), 0);
    // On the open library a negative plain size is refused as well.
    EXPECT_EQ(b.insertRec(2, "neg", "txt", s.bytes, -1, s.crc, s.zed, 32), 0);
}

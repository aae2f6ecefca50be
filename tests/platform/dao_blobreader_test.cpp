// Values read row after row straight into one buffer: each is the row's own bytes, whatever was read before,
// and a row the reader cannot take is said, not read as something else.
#include "platform/db/BlobReader.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A value of `size` bytes that differs from page to page and from row to row.
QByteArray valueOf(int row, int size)
{
    QByteArray b(size, char('a' + row));
    for (int i = 0; i < size; i += 1000)
        b[i] = char(i / 1000 + row);
    return b;
}

class DaoBlobReader : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    dao::Database db;

    void SetUp() override
    {
        db = dao::Database::CreateDatabase(dir.filePath(QStringLiteral("l.mdb")), QString());
        db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)"));
        // Values of one page, of many (overflow pages) and empty; then a null, a number and text.
        const int sizes[] = {300, 50000, 9000, 0, 20};
        for (int row = 1; row <= 5; ++row)
            db.Execute(QStringLiteral("INSERT INTO t VALUES(?, ?)"), {row, valueOf(row, sizes[row - 1])});
        db.Execute(QStringLiteral("INSERT INTO t VALUES(6, NULL), (7, 42), (8, 'text')"));
    }
    dao::Connection &conn() { return dao::Connection::require(db.connection()); }
};
} // namespace

TEST_F(DaoBlobReader, EachRowGivesItsOwnBytesWhateverWasReadBefore)
{
    dao::BlobReader reader(conn(), QStringLiteral("t"), QStringLiteral("v"));
    QByteArray into;
    const int sizes[] = {300, 50000, 9000, 0, 20};
    // In order, backwards, and a short value straight after a long one.
    for (const int row : {1, 2, 3, 4, 5, 3, 2, 1, 2, 5, 4}) {
        ASSERT_EQ(reader.read(row, 1 << 20, into), dao::BlobReader::Result::ok) << row;
        EXPECT_EQ(into, valueOf(row, sizes[row - 1])) << row;
    }
    ASSERT_EQ(reader.read(8, 100, into), dao::BlobReader::Result::ok);
    EXPECT_EQ(into, QByteArray("text"));
}

TEST_F(DaoBlobReader, ARowItCannotTakeIsSaidAndTheNextRowIsReadAgain)
{
    struct Case
    {
        qint64 row;
        qint64 maxBytes;
        dao::BlobReader::Result result;
    };
    const Case cases[] = {
        {99, 1 << 20, dao::BlobReader::Result::failed}, // no such row
        {6, 1 << 20, dao::BlobReader::Result::failed},  // a null value
        {7, 1 << 20, dao::BlobReader::Result::failed},  // a number
        {2, 49999, dao::BlobReader::Result::tooLarge},  // one byte more than may be read
    };
    dao::BlobReader reader(conn(), QStringLiteral("t"), QStringLiteral("v"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        QByteArray into("before");
        EXPECT_EQ(reader.read(c.row, c.maxBytes, into), c.result);
        if (c.result == dao::BlobReader::Result::failed)
            EXPECT_FALSE(reader.lastError().isEmpty());
        else
            EXPECT_EQ(into, QByteArray("before")); // nothing read
        ASSERT_EQ(reader.read(3, 1 << 20, into), dao::BlobReader::Result::ok);
        EXPECT_EQ(into, valueOf(3, 9000));
    }
    dao::BlobReader noColumn(conn(), QStringLiteral("t"), QStringLiteral("nothing"));
    QByteArray into;
    EXPECT_EQ(noColumn.read(1, 1 << 20, into), dao::BlobReader::Result::failed);
    EXPECT_FALSE(noColumn.lastError().isEmpty());
}

// Rows read in one transaction are of its snapshot; once the reader is closed and the transaction ended, the
// next one sees what another connection wrote meanwhile.
TEST_F(DaoBlobReader, ClosedBeforeItsTransactionEndsTheNextTransactionSeesNewRows)
{
    db.Execute(QStringLiteral("PRAGMA journal_mode=wal"));
    dao::Database writer = dao::Database::OpenDatabase(dir.filePath(QStringLiteral("l.mdb")));
    dao::BlobReader reader(conn(), QStringLiteral("t"), QStringLiteral("v"));
    QByteArray into;
    conn().exec(QStringLiteral("BEGIN"));
    ASSERT_EQ(reader.read(2, 1 << 20, into), dao::BlobReader::Result::ok);
    writer.Execute(QStringLiteral("UPDATE t SET v = ? WHERE id = 2"), {valueOf(9, 30000)});
    ASSERT_EQ(reader.read(2, 1 << 20, into), dao::BlobReader::Result::ok);
    EXPECT_EQ(into, valueOf(2, 50000)); // still the transaction's snapshot
    reader.close();
    conn().exec(QStringLiteral("COMMIT"));
    ASSERT_EQ(reader.read(2, 1 << 20, into), dao::BlobReader::Result::ok);
    EXPECT_EQ(into, valueOf(9, 30000));
}

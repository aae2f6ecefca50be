/*
 * Checks ctreebook's by-id readers against a library whose rows hold awkward cases: padded titles,
 * null fields, a missing parent, and parent cycles. SetUp creates the file with createBookMDB,
 * inserts the rows with raw SQL, and then opens it, so the object reads exactly what was written.
 * The tests show that readers trim titles except getBTByID, return defaults for missing ids and
 * nulls, leave the tree recordset on the record read, and end ancestor walks when they meet a
 * cycle.
 */
#include "libfixture.h"

#include "platform/db/oledate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using rawsqlite::rawSql;

// Root R (1); top category B (2); category A (3) under B; item x (4) under A; item y (5) whose parent 99 is
// missing; category C (6) under 5; items 7 and 8 that are each other's parent; item 9 under a category 10
// that is its own parent.
class TreebookRead : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString lib;
    ctreebook book;

    void SetUp() override
    {
        lib = dir.filePath(QStringLiteral("R.mdb"));
        ASSERT_TRUE(book.createBookMDB(lib));
        rawSql(lib, "INSERT INTO tree(id, pid, bt, path, size, attr, dt) VALUES"
                    "(1, 0, 'R', 1, 0, 16, 45000.5),"
                    "(2, 1, 'B', 1, 0, 16, 45001.25),"
                    "(3, 2, '  A  ', 1, 77, 4112, 45002),"
                    "(4, 3, 'x', 0, 1234, 32, 45003.75),"
                    "(5, 99, 'y', 0, 10, 32, NULL),"
                    "(6, 5, 'C', 1, 0, 16, 45004),"
                    "(7, 8, 'p', 0, 1, 32, 45005),"
                    "(8, 7, 'q', 0, 1, 32, 45005),"
                    "(9, 10, 'r', 0, 1, 32, 45005),"
                    "(10, 10, 's', 1, 0, 16, 45005);"
                    "INSERT INTO tree(id, pid, bt, path, size, attr, dt) VALUES(11, 1, NULL, 1, NULL, NULL, 45006);"
                    "INSERT INTO nr(id, zed, size, nr, gs, crc) VALUES"
                    "(3, 0, 12, x'00', 'pwd', 0),"
                    "(4, 1, 1234, x'0102', ' TXT ', -5),"
                    "(5, 0, 10, x'03', NULL, NULL);");
        // Opening comes after the raw inserts, so the object's recordsets see every row.
        ASSERT_TRUE(book.openDB(lib));
    }
};
} // namespace

TEST_F(TreebookRead, FieldsOfAStoredRecord)
{
    // BTByID trims the stored "  A  ", while getBTByID returns it unchanged.
    EXPECT_EQ(book.BTByID(3), QStringLiteral("A"));
    EXPECT_EQ(book.getBTByID(3), QStringLiteral("  A  "));
    EXPECT_EQ(book.pidByID(4), 3);
    EXPECT_EQ(book.sizeByid(4), 1234);
    EXPECT_EQ(book.sizeByid(3), 77);
    EXPECT_EQ(book.attrByid(3), 4112);
    // dt holds OLE day numbers. 45003.75 is 2023-03-18 plus three quarters of a day, which is
    // 18:00, and 45001.25 is 2023-03-16 at 06:00.
    EXPECT_EQ(book.dateByid(4), QDateTime(QDate(2023, 3, 18), QTime(18, 0)));
    EXPECT_EQ(book.dateByid(2), QDateTime(QDate(2023, 3, 16), QTime(6, 0)));
    EXPECT_TRUE(book.isPath(3));
    EXPECT_FALSE(book.isPath(4));
    // The stored " TXT " reads as "txt", both trimmed and lower-cased.
    EXPECT_EQ(book.gsByid(4), QStringLiteral("txt"));
    EXPECT_EQ(book.sizeByidNR(4), 1234);
    // A crc of -5 reads true, while 0 and null read false.
    EXPECT_TRUE(book.crcByid(4));
    EXPECT_FALSE(book.crcByid(3));
    // A category has no content row unless it carries a password.
    EXPECT_EQ(book.sizeByidNR(2), 0);
    // Category 3's content row is its password row, and it still reports its size of 12.
    EXPECT_EQ(book.sizeByidNR(3), 12);
}

TEST_F(TreebookRead, MissingRecordsAndNullsAnswerTheDefaults)
{
    rawSql(lib, "DELETE FROM tree WHERE id=6");
    // The minimum qint32 is written as -2147483647 - 1 because 2147483648 is not an int literal.
    // Row 6 was deleted just above, so it counts as missing too.
    for (const qint32 id : {0, -1, -2147483647 - 1, 6, 12345, 2147483647}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(book.BTByID(id), QString());
        EXPECT_EQ(book.getBTByID(id), QString());
        EXPECT_EQ(book.pidByID(id), 0);
        EXPECT_EQ(book.dateByid(id), dao::zeroDate());
        EXPECT_EQ(book.sizeByid(id), 0);
        EXPECT_EQ(book.attrByid(id), 0);
        EXPECT_FALSE(book.pathByid(id));
        EXPECT_FALSE(book.isPath(id));
        EXPECT_EQ(book.gsByid(id), QString());
        EXPECT_EQ(book.sizeByidNR(id), 0);
        EXPECT_FALSE(book.crcByid(id));
        EXPECT_EQ(book.lxnameByid(id), QString());
    }
    // Null values read as the defaults too.
    EXPECT_EQ(book.BTByID(11), QString());
    EXPECT_EQ(book.sizeByid(11), 0);
    EXPECT_EQ(book.attrByid(11), 0);
    EXPECT_EQ(book.dateByid(5), dao::zeroDate());
    EXPECT_EQ(book.gsByid(5), QString());
    EXPECT_FALSE(book.crcByid(5));
}

TEST_F(TreebookRead, IsPathAndPathByidAgree)
{
    for (qint32 id = -1; id <= 12; ++id)
        EXPECT_EQ(book.isPath(id), book.pathByid(id)) << id;
}

TEST_F(TreebookRead, AncestorTitles)
{
    // Titles of the ancestors are joined with "/" from the nearest up to the root, leaving out the
    // row itself, so the root gives an empty string.
    EXPECT_EQ(book.lxnameByid(4), QStringLiteral("A/B/R"));
    EXPECT_EQ(book.lxnameByid(3), QStringLiteral("B/R"));
    EXPECT_EQ(book.lxnameByid(2), QStringLiteral("R"));
    EXPECT_EQ(book.lxnameByid(1), QString());
    // The grandparent is missing: the parent's title and "/".
    EXPECT_EQ(book.lxnameByid(6), QStringLiteral("y/"));
    // The parent is missing.
    EXPECT_EQ(book.lxnameByid(5), QString());
}

TEST_F(TreebookRead, AncestorWalksEndOnParentCycles)
{
    // Row 7's parent 8 ("q") points back to 7, so the walk gives "q" and stops. Row 9 reaches 10
    // ("s"), which is its own parent, so it gives "s".
    EXPECT_EQ(book.lxnameByid(7), QStringLiteral("q"));
    EXPECT_EQ(book.lxnameByid(8), QStringLiteral("p"));
    EXPECT_EQ(book.lxnameByid(9), QStringLiteral("s"));
    EXPECT_EQ(book.lxnameByid(10), QString());
}

TEST_F(TreebookRead, ReadersLeaveTheTreeRecordsetOnTheRecordRead)
{
    book.BTByID(4);
    dao::Recordset rs = book.myRS();
    EXPECT_EQ(rs.Index(), QStringLiteral("primaryKey"));
    // After BTByID(4), the tree recordset is on row 4 under the primaryKey index.
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 4);
    book.gsByid(3);
    EXPECT_EQ(book.nrRS().value(QStringLiteral("id")).toInt(), 3);
    // gsByid moves only the content recordset, so the tree recordset stays on row 4.
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 4);
}

TEST(TreebookKey, KeyByIdReadsNothing)
{
    ctreebook book;
    // KeyById builds "k" plus the id on an object that was never opened, including negative ids.
    EXPECT_EQ(book.KeyById(7), QStringLiteral("k7"));
    EXPECT_EQ(book.KeyById(-3), QStringLiteral("k-3"));
    EXPECT_EQ(book.KeyById(25), QStringLiteral("k25"));
}

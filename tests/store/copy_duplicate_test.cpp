// Duplicating a whole library into another file.
#include "libfixture.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/storehooks.h"

#include <QFile>

#include <QTemporaryDir>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace libfixture;

namespace {
// Rows of a table that one file has and the other lacks, both ways; dates compared to the millisecond,
// the precision of the record buffer.
qint64 differingRows(const QString &a, const QString &b, const QString &table, const QString &columns)
{
    dao::Database db = dao::Database::OpenDatabase(a);
    db.Execute(QStringLiteral("ATTACH DATABASE ? AS other"), {b});
    qint64 n = 0;
    for (const auto &[x, y] : {std::pair{QStringLiteral("main"), QStringLiteral("other")},
                               std::pair{QStringLiteral("other"), QStringLiteral("main")}}) {
        dao::Snapshot s =
            db.OpenRecordset(QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM %2.%3 EXCEPT SELECT %1 FROM %4.%3)")
                                 .arg(columns, x, table, y));
        n += s.value(0).toLongLong();
    }
    db.Execute(QStringLiteral("DETACH DATABASE other"));
    db.Close();
    return n;
}

const QString kTreeColumns = QStringLiteral("id, pid, bt, path, size, attr, readed, round(dt * 86400000)");

class Duplicate : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook src;
    QString srcPath, dstPath;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(src, dir, QStringLiteral("src.mdb"));
        srcPath = dir.filePath(QStringLiteral("src.mdb"));
        dstPath = dir.filePath(QStringLiteral("copy.mdb"));
        addCategory(src, 2, 1, QStringLiteral("C"));
        addItem(src, 3, 2, QStringLiteral("a"), QStringLiteral("txt"), textOf(3000));
        addItem(src, 4, 2, QStringLiteral("b"), QStringLiteral("jpg"), textOf(100, "\x01\x02"));
        // Attributes beyond 16 bits, and a protected category with its password row.
        exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=4"), {0x20020});
        addCategory(src, 5, 1, QStringLiteral("locked"));
        exec(src, QStringLiteral("UPDATE tree SET attr=? WHERE id=5"), {16 | 0x1000});
        addContentRow(src, 5, QString(), QByteArray("$argon2id$stand-in"), false);
        exec(src, QStringLiteral("INSERT INTO note(id, link1, link2, link3, Note1, gs, Note2, pycode) "
                                 "VALUES(3, 4, 0, 0, X'0102', 'doc', 'text note', 'py')"));
        exec(src, QStringLiteral("INSERT INTO bookmark(id, bookmarkName, bookID, bookPos) VALUES(7, 'mark', 3, 120)"));
        ASSERT_TRUE(src.setLibraryType(8192));
    }

    void expectEqualFiles()
    {
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("tree"), kTreeColumns), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("nr"), QStringLiteral("*")), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("note"), QStringLiteral("*")), 0);
        EXPECT_EQ(differingRows(srcPath, dstPath, QStringLiteral("bookmark"), QStringLiteral("*")), 0);
        ctreebook copy;
        ASSERT_TRUE(copy.openDB(dstPath));
        EXPECT_TRUE(copy.isTestPaperLibrary());
        EXPECT_TRUE(copy.isZELVFile(dstPath));
    }
};
} // namespace

TEST_F(Duplicate, ANewFileHoldsTheSameRowsAndType)
{
    EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    expectEqualFiles();

    // The log: two empty lines, a line per tree row, a line per content row.
    QFile log(dir.filePath(QStringLiteral("copy.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("\r\n\r\n   1\r\n   2\r\n   3\r\n   4\r\n   5\r\n    3\r\n    4\r\n    5\r\n"));
}

TEST_F(Duplicate, AnExistingLibraryIsReplacedNotesAndBookmarksIncluded)
{
    {
        ctreebook other;
        openNewLibrary(other, dir, QStringLiteral("copy.mdb"));
        for (qint32 id = 2; id <= 12; ++id)
            addItem(other, id, 1, QStringLiteral("old %1").arg(id), QStringLiteral("txt"), textOf(50));
        exec(other, QStringLiteral("INSERT INTO note(id, Note2) VALUES(4, 'would attach to b')"));
        exec(other, QStringLiteral("INSERT INTO bookmark(bookmarkName, bookID, bookPos) VALUES('stale', 12, 1)"));
        ASSERT_TRUE(other.setLibraryType(16384));
    }
    EXPECT_TRUE(src.dupicateDB(dstPath, QString(), QString())) << src.lastError().toStdString();
    expectEqualFiles();
}

TEST_F(Duplicate, TheOpenFileItselfIsRefused)
{
    const qint64 rows = count(src, QStringLiteral("SELECT count(*) FROM tree"));
    EXPECT_FALSE(src.dupicateDB(srcPath, QString(), QString()));
    // The same file under another name.
    const QString linkPath = dir.filePath(QStringLiteral("alias.mdb"));
    ASSERT_TRUE(QFile::link(srcPath, linkPath));
    EXPECT_FALSE(src.dupicateDB(linkPath, QString(), QString()));
    const QString hardPath = dir.filePath(QStringLiteral("hard.mdb"));
    ASSERT_EQ(::link(QFile::encodeName(srcPath).constData(), QFile::encodeName(hardPath).constData()), 0);
    EXPECT_FALSE(src.dupicateDB(hardPath, QString(), QString()));
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM tree")), rows);
    EXPECT_EQ(count(src, QStringLiteral("SELECT count(*) FROM nr")), 3);
}

TEST_F(Duplicate, ARowThatCannotBeCopiedMakesTheAnswerFalse)
{
    // A title that does not load: the row is not copied, the others are, and the answer says so.
    exec(src, QStringLiteral("UPDATE tree SET bt=NULL WHERE id=2"));
    EXPECT_FALSE(src.dupicateDB(dstPath, QString(), QString()));
    ctreebook copy;
    ASSERT_TRUE(copy.openDB(dstPath));
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM tree")), 4);
    EXPECT_EQ(count(copy, QStringLiteral("SELECT count(*) FROM nr")), 3);
}

// Library files are read ahead where they are read in order: what a connection reads is still exactly what
// the file holds for its transaction, after another connection rewrote the same pages, in both journal
// modes, and a file cut short under an open connection is reported, not read as if whole.
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QByteArray blobOf(char fill, int size)
{
    QByteArray b(size, fill);
    for (int i = 0; i < size; i += 4096)
        b[i] = char(i / 4096); // every page differs from its neighbours
    return b;
}

QByteArray readBlob(const dao::Database &db, int id)
{
    dao::Snapshot s = db.OpenRecordset(QStringLiteral("SELECT b FROM t WHERE id = ?"), {id});
    return s.Eof() ? QByteArray() : s.value(0).toByteArray();
}
} // namespace

// A reader reads large values page after page; a writer then rewrites them in place (the freed pages are
// used again) and puts its pages into the file. The reader's next transaction reads the new bytes.
TEST(DaoReadAhead, AReaderSeesWhatAnotherConnectionWroteOverThePagesItReadAhead)
{
    for (const char *mode : {"wal", "delete"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("l.mdb"));
        constexpr int kSize = 600 * 1024;
        {
            dao::Database db = dao::Database::CreateDatabase(path, QString());
            db.Execute(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(mode)));
            db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)"));
            for (int id = 1; id <= 3; ++id)
                db.Execute(QStringLiteral("INSERT INTO t VALUES(?, ?)"), {id, blobOf(char('a' + id), kSize)});
            db.Close();
        }
        dao::Database reader = dao::Database::OpenDatabaseReadOnly(path);
        dao::Database writer = dao::Database::OpenDatabase(path);
        for (int round = 0; round < 3; ++round) {
            const char fill = char('k' + round);
            for (int id = 1; id <= 3; ++id)
                ASSERT_EQ(readBlob(reader, id), blobOf(round == 0 ? char('a' + id) : char(fill - 1 + id), kSize))
                    << "round " << round << " id " << id;
            {
                dao::Transaction t(writer);
                for (int id = 1; id <= 3; ++id)
                    writer.Execute(QStringLiteral("UPDATE t SET b = ? WHERE id = ?"),
                                   {blobOf(char(fill + id), kSize), id});
                t.commit();
            }
            if (QLatin1String(mode) == QLatin1String("wal"))
                writer.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        for (int id = 1; id <= 3; ++id)
            EXPECT_EQ(readBlob(reader, id), blobOf(char('k' + 2 + id), kSize));
    }
}

// Within one read transaction the reader keeps its view while the writer commits and the log is copied
// into the file.
TEST(DaoReadAhead, AReadTransactionKeepsItsViewWhileTheFileIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.mdb"));
    constexpr int kSize = 400 * 1024;
    {
        dao::Database db = dao::Database::CreateDatabase(path, QString());
        db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)"));
        db.Execute(QStringLiteral("INSERT INTO t VALUES(1, ?)"), {blobOf('x', kSize)});
        db.Execute(QStringLiteral("INSERT INTO t VALUES(2, ?)"), {blobOf('y', kSize)});
        db.Close();
    }
    dao::Database reader = dao::Database::OpenDatabaseReadOnly(path);
    dao::Database writer = dao::Database::OpenDatabase(path);
    dao::Transaction reading(reader);
    EXPECT_EQ(readBlob(reader, 1), blobOf('x', kSize));
    writer.Execute(QStringLiteral("UPDATE t SET b = ? WHERE id = 2"), {blobOf('z', kSize)});
    writer.Execute(QStringLiteral("PRAGMA wal_checkpoint"));
    EXPECT_EQ(readBlob(reader, 2), blobOf('y', kSize));
    reading.commit();
    EXPECT_EQ(readBlob(reader, 2), blobOf('z', kSize));
}

// A file cut short by another program while a connection has it open: reading what is gone is an error.
TEST(DaoReadAhead, AFileCutShortUnderAnOpenConnectionIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.mdb"));
    constexpr int kSize = 800 * 1024;
    {
        dao::Database db = dao::Database::CreateDatabase(path, QString());
        db.Execute(QStringLiteral("PRAGMA journal_mode=delete"));
        db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)"));
        db.Execute(QStringLiteral("INSERT INTO t VALUES(1, ?)"), {blobOf('q', kSize)});
        db.Close();
    }
    dao::Database reader = dao::Database::OpenDatabaseReadOnly(path);
    ASSERT_EQ(readBlob(reader, 1), blobOf('q', kSize));
    ASSERT_TRUE(QFile::resize(path, QFile(path).size() / 2));
    EXPECT_THROW(readBlob(reader, 1), dao::Error);
}

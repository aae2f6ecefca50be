// Two connections writing one file, as two programs on one library do: a writer's transaction waits for the
// other's write to end, also when it reads first; a reading transaction keeps nobody from writing; a write
// that may be left out gives way.
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "rawsqlite.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {
class DaoWriterWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("w.db"));
        dao::Database made = dao::Database::CreateDatabase(path, QStringLiteral("zh"));
        made.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)"));
        made.Execute(QStringLiteral("INSERT INTO t(v) VALUES(1)"));
        made.Close();
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
    }
    void TearDown() override
    {
        if (holder.joinable())
            holder.join();
        sqlite3_close(other);
    }
    // The other connection takes the write lock (with a row written) and keeps it for ms on a thread.
    void otherHoldsFor(int ms)
    {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t(v) VALUES(2)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        holder = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
    }
    qint64 rows(dao::Database &db)
    {
        return db.OpenRecordset(QStringLiteral("SELECT count(*) FROM t")).value(0).toLongLong();
    }

    QTemporaryDir dir;
    QString path;
    sqlite3 *other = nullptr;
    std::thread holder;
};

TEST_F(DaoWriterWait, AWriterThatReadsFirstWaitsForTheOtherConnectionsWriteAndSeesIt)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    otherHoldsFor(400);
    {
        dao::Transaction t(db);
        // Read before the write, as every writer of the store does (the next free id).
        const qint64 seen = rows(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(3)"));
        t.commit();
        EXPECT_EQ(seen, 2) << "the transaction began after the other's write";
    }
    EXPECT_EQ(rows(db), 3);
    // Nested savepoints still roll back alone, and the outermost commits the rest.
    {
        dao::Transaction outer(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(4)"));
        {
            dao::Transaction inner(db);
            db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(5)"));
        }
        outer.commit();
    }
    EXPECT_EQ(rows(db), 4);
    EXPECT_FALSE(db.isWriting());
}

TEST_F(DaoWriterWait, AReadingTransactionLetsTheOtherConnectionWrite)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    dao::Transaction reading(db, dao::Transaction::Use::read);
    EXPECT_EQ(rows(db), 1);
    sqlite3_busy_timeout(other, 0);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO t(v) VALUES(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(rows(db), 1) << "one state of the file for the whole read";
    reading.commit();
    EXPECT_EQ(rows(db), 2);
}

TEST_F(DaoWriterWait, AWriteThatMayBeLeftOutGivesWayWhileTheOtherWritesAndIsDoneOnceItIsFree)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    const auto write = [&db] { db.Execute(QStringLiteral("UPDATE t SET v = 9 WHERE id = 1")); };
    otherHoldsFor(300);
    EXPECT_FALSE(db.writeIfFree(write));
    holder.join();
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT v FROM t WHERE id = 1")).value(0).toInt(), 1);
    EXPECT_TRUE(db.writeIfFree(write));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT v FROM t WHERE id = 1")).value(0).toInt(), 9);
    // Every other write waits again as before.
    otherHoldsFor(300);
    db.Execute(QStringLiteral("UPDATE t SET v = 10 WHERE id = 1"));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT v FROM t WHERE id = 1")).value(0).toInt(), 10);
}
} // namespace

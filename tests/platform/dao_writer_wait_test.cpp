// Two connections writing one file, as two programs on one library do: a writer's transaction waits for the
// other's write to end, also when it reads first; a reading transaction keeps nobody from writing; a write
// that may be left out gives way.
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Recordset.h"
#include "platform/db/Transaction.h"
#include "platform/db/WaitAnnouncement.h"
#include "platform/db/WaitWatch.h"
#include "rawsqlite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
    // The same, until a program of ours has said that it waits for the lock, and ms after that.
    void otherHoldsUntilWaitedFor(int ms)
    {
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t(v) VALUES(2)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        holder = std::thread([this, ms] {
            dao::WaitWatch watch(path);
            for (int i = 0; i < 20000 && !watch.someoneWaits(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

// The waits the user sees are made outside the engine's call, where the wait's messages may run: in each of its
// steps the waiting connection itself is usable (the engine forbids that inside its busy handler), the wait ends
// once the other lets go, with the write done, and the waiter is told once that it is over. A file another
// program holds for itself is refused after one time-out in all, with the steps made outside the engine too.
TEST_F(DaoWriterWait, AWriterAndAnOpenWaitOutsideTheEngineWhereTheConnectionStaysUsable)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    QList<qint64> waits;
    QList<qint64> seenInStep;
    int ended = 0;
    std::optional<dao::Database> reader;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            waits << waited;
            // The write has begun nothing yet: a read of the same connection sees the file as it was, with or
            // without the other's row (that one commits on its own clock), never with the waiting write's.
            if (reader)
                seenInStep << rows(*reader);
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            return true;
        },
        [&] { ++ended; });

    reader = db;
    otherHoldsFor(400);
    {
        dao::Transaction t(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(3)"));
        t.commit();
    }
    EXPECT_GT(waits.size(), 2) << "the writer did not wait for the other's write";
    EXPECT_EQ(seenInStep.size(), waits.size());
    EXPECT_TRUE(std::all_of(seenInStep.begin(), seenInStep.end(), [](qint64 n) { return n == 1 || n == 2; }));
    EXPECT_TRUE(std::is_sorted(seenInStep.begin(), seenInStep.end()));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(rows(db), 3);
    holder.join();

    // Held for itself (nobody else has the file open): the open is refused as busy after one time-out in all.
    reader.reset();
    db.Close();
    sqlite3_close(other);
    other = nullptr;
    waits.clear();
    ended = 0;
    sqlite3 *keeper = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &keeper, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeKeeper(keeper, sqlite3_close);
    ASSERT_EQ(sqlite3_exec(keeper, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE t SET v = v", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    QElapsedTimer opening;
    opening.start();
    try {
        dao::Database::OpenDatabase(path);
        ADD_FAILURE() << "a file another program holds for itself opened";
    } catch (const dao::Error &e) {
        EXPECT_EQ(e.code(), dao::ErrorCode::Busy);
    }
    // A loaded machine only makes the open longer: no margin to guess.
    EXPECT_GE(opening.elapsed(), dao::Connection::busyTimeoutMs) << "the open gave up before its time-out";
    ASSERT_FALSE(waits.isEmpty());
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "the open waited a second time-out, from step " << i;
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    EXPECT_EQ(ended, 1);
    sqlite3_exec(keeper, "COMMIT", nullptr, nullptr, nullptr);
}

// A statement that writes outside any transaction (it commits itself: a bookmark's Update, a note, a settings row)
// waits as a writer's BEGIN does: outside the engine's call, its steps seen by the waiter, the connection usable
// in them, the wait announced beside the library for a long writer of ours (and for nobody once it is through),
// one time-out in all; past it the write is refused as busy and leaves nothing behind.
TEST_F(DaoWriterWait, AWriteOutsideATransactionWaitsOutsideTheEngineAnnouncedAndOneTimeOutInAll)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    dao::WaitWatch watch(path);
    EXPECT_FALSE(watch.someoneWaits());
    EXPECT_FALSE(QFileInfo::exists(dao::WaitAnnouncement::sideFile(path))) << "a look made the side file";
    QList<qint64> waits;
    int announcedInStep = 0;
    int readInStep = 0;
    int ended = 0;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            waits << waited;
            announcedInStep += watch.someoneWaits() ? 1 : 0;
            readInStep += rows(db) >= 1 ? 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            return true;
        },
        [&] { ++ended; });
    dao::Recordset rs = db.OpenTable(QStringLiteral("t"));
    const struct
    {
        const char *way;
        std::function<void()> write;
        qint64 rowsChanged; // by the write itself
    } ways[] = {
        {"Execute", [&] { db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(7)")); }, 1},
        {"AddNew/Update",
         [&] {
             rs.AddNew();
             rs.setValue(QStringLiteral("v"), 8);
             rs.Update();
         },
         1},
        {"Edit/Update",
         [&] {
             rs.MoveFirst();
             rs.Edit();
             rs.setValue(QStringLiteral("v"), 5);
             rs.Update();
         },
         0},
        {"Delete",
         [&] {
             rs.MoveFirst();
             rs.Delete();
         },
         -1},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        waits.clear();
        announcedInStep = readInStep = ended = 0;
        const qint64 before = rows(db);
        otherHoldsUntilWaitedFor(100);
        way.write();
        holder.join();
        EXPECT_FALSE(waits.isEmpty()) << "the write did not wait outside the engine";
        EXPECT_EQ(announcedInStep, waits.size()) << "the wait was not announced in every step";
        EXPECT_EQ(readInStep, waits.size());
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(watch.someoneWaits()) << "the announcement outlived the write";
        // The other's row and the write's own change are both in the file.
        EXPECT_EQ(rows(db), before + 1 + way.rowsChanged);
    }

    // Held past the time-out: refused as busy after one time-out in all, with nothing written.
    waits.clear();
    ended = 0;
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t(v) VALUES(2)", nullptr, nullptr, nullptr), SQLITE_OK);
    const qint64 before = rows(db);
    QElapsedTimer writing;
    writing.start();
    try {
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(9)"));
        ADD_FAILURE() << "the write went through another program's write";
    } catch (const dao::Error &e) {
        EXPECT_EQ(e.code(), dao::ErrorCode::Busy);
        EXPECT_FALSE(e.mayBeStored());
    }
    ASSERT_FALSE(waits.isEmpty());
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "a second time-out began at step " << i;
    EXPECT_GE(writing.elapsed(), dao::Connection::busyTimeoutMs) << "the write gave up before its time-out";
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(watch.someoneWaits());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_EQ(rows(db), before);
}

// A writer whose transaction had to wait says so until its transaction ends, so that a long writer of ours keeps
// its pause until the write is through; a transaction begun at once announces nothing.
TEST_F(DaoWriterWait, AWriterThatWaitedIsAnnouncedUntilItsTransactionEnds)
{
    dao::Database db = dao::Database::OpenDatabase(path);
    dao::WaitWatch watch(path);
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        otherHoldsUntilWaitedFor(20);
        {
            dao::Transaction t(db);
            holder.join();
            EXPECT_TRUE(watch.someoneWaits()) << "the waiter stopped saying so before its write was through";
            db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(4)"));
            if (commit)
                t.commit();
        }
        EXPECT_FALSE(watch.someoneWaits());
    }
    {
        dao::Transaction t(db);
        EXPECT_FALSE(watch.someoneWaits());
        t.commit();
    }
}
} // namespace

// A long writer's pause after a commit: none when nobody waits; when a program of ours waits (and says so beside
// the library) until that program's write is through; when a program that does not say so has written, after
// each commit while it goes on writing.
#include "../platform/rawsqlite.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/db/WaitAnnouncement.h"
#include "platform/db/WaitWatch.h"
#include "store/writerYield.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {
class WriterYield : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("y.db"));
        db = dao::Database::CreateDatabase(path, QStringLiteral("zh"));
        db.Execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v INTEGER)"));
    }
    // One batch of the long writer, committed, then its look at whoever waits.
    void batch(writerYield &yield, int v)
    {
        dao::Transaction t(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {v});
        t.commit();
        yield.afterCommit(db);
    }
    qint64 rowsWith(int v)
    {
        return db.OpenRecordset(QStringLiteral("SELECT count(*) FROM t WHERE v = ?"), {v}).value(0).toLongLong();
    }

    QTemporaryDir dir;
    QString path;
    dao::Database db;
};

TEST_F(WriterYield, NobodyBesideTheWriterMeansNoPauseAndNoFileBesideTheLibrary)
{
    writerYield yield;
    for (int i = 0; i < 200; ++i)
        batch(yield, i);
    EXPECT_EQ(yield.pauses(), 0);
    EXPECT_FALSE(yield.othersWriting());
    EXPECT_FALSE(QFileInfo::exists(dao::WaitAnnouncement::sideFile(path)));
}

// The whole way: the other program's one-row write meets the writer's batch, waits and says so; the writer's
// next look after its commit pauses until that write is in the file, once, and its later commits do not pause.
TEST_F(WriterYield, AWaitingProgramOfOursIsLetInAndTheWriterPausesOnlyUntilItsWriteIsThrough)
{
    writerYield yield;
    dao::Database other = dao::Database::OpenDatabase(path);
    dao::WaitWatch watch(path);
    std::atomic<bool> written{false};
    std::string failure;
    std::thread waiter;
    {
        dao::Transaction t(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(1)"));
        waiter = std::thread([&] {
            try {
                other.Execute(QStringLiteral("INSERT INTO t(v) VALUES(99)"));
                written = true;
            } catch (const dao::Error &e) {
                failure = e.description().toStdString();
            }
        });
        // Until the other program says that it waits (a condition, not a time).
        for (int i = 0; i < 4000 && !watch.someoneWaits(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(watch.someoneWaits()) << "the waiting write did not say so";
        t.commit();
    }
    yield.afterCommit(db);
    const bool inWhenResumed = written;
    waiter.join();
    EXPECT_EQ(failure, std::string());
    EXPECT_TRUE(inWhenResumed) << "the writer went on before the waiting write was through";
    EXPECT_EQ(rowsWith(99), 1);
    EXPECT_EQ(yield.pauses(), 1);
    EXPECT_TRUE(yield.othersWriting()) << "a batch should end at its time while others write";
    for (int i = 0; i < writerYield::quietCommits; ++i)
        batch(yield, 2);
    EXPECT_EQ(yield.pauses(), 1) << "paused with nobody waiting";
    EXPECT_FALSE(yield.othersWriting());
}

// A program that does not say that it waits (another program's own busy handler) is seen once it has written:
// the writer then pauses after each commit, ending once the program has written again, and stops pausing a few
// quiet commits after its last write.
TEST_F(WriterYield, AProgramThatDoesNotSayItWaitsIsGivenTurnsOnceItHasWritten)
{
    writerYield yield;
    batch(yield, 1);
    sqlite3 *foreign = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(foreign, "INSERT INTO t(v) VALUES(7)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(foreign);
    batch(yield, 2);
    EXPECT_EQ(yield.pauses(), 1);
    EXPECT_TRUE(yield.othersWriting());
    for (int i = 0; i < writerYield::quietCommits; ++i)
        batch(yield, 3);
    EXPECT_FALSE(yield.othersWriting());
    const int paused = yield.pauses();
    for (int i = 0; i < 20; ++i)
        batch(yield, 4);
    EXPECT_EQ(yield.pauses(), paused) << "paused after the other program stopped writing";
}

// A waiter that opened the library by another name (a link) is seen all the same, and only while it waits.
TEST_F(WriterYield, AWaiterIsSeenWhateverNameItOpenedTheLibraryBy)
{
    const QString link = dir.filePath(QStringLiteral("link.db"));
    ASSERT_TRUE(QFile::link(path, link));
    dao::WaitWatch watch(path);
    {
        const dao::WaitAnnouncement waiting(link);
        ASSERT_TRUE(waiting.active());
        EXPECT_TRUE(watch.someoneWaits());
    }
    EXPECT_FALSE(watch.someoneWaits());
}
} // namespace

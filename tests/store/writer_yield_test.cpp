// A long writer's pause after a commit: none when nobody waits; when a program of ours waits (and says so beside
// the library) until that program's write is through; when a program that does not say so has written, a gap
// each time the lock was held a while, for as long as it goes on writing. The run's time is a fake clock.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
    // One batch of the long writer, lasting tookMs on the fake clock, committed, then its look at whoever waits.
    void batch(writerYield &yield, int v, qint64 tookMs = 250)
    {
        dao::Transaction t(db);
        db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(?)"), {v});
        now += tookMs;
        t.commit();
        yield.afterCommit(db);
    }
    qint64 rowsWith(int v)
    {
        return db.OpenRecordset(QStringLiteral("SELECT count(*) FROM t WHERE v = ?"), {v}).value(0).toLongLong();
    }
    // A row written by a program that does not say that it waits, while nobody holds the lock.
    void foreignWrite(int v)
    {
        sqlite3 *foreign = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const std::string insert = "INSERT INTO t(v) VALUES(" + std::to_string(v) + ")";
        EXPECT_EQ(sqlite3_exec(foreign, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(foreign);
    }
    writerYield::Clock fakeClock()
    {
        return [this] { return now; };
    }

    QTemporaryDir dir;
    QString path;
    dao::Database db;
    qint64 now = 0;
};

TEST_F(WriterYield, NobodyBesideTheWriterMeansNoPauseAndNoFileBesideTheLibrary)
{
    writerYield yield(fakeClock());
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
    writerYield yield(fakeClock());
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
    // On a busy machine the waiting write may be through between the commit and the writer's look: then there is
    // nobody left to pause for. Either way the writer went on only after it (above).
    const int paused = yield.pauses();
    EXPECT_LE(paused, 1);
    if (paused == 0)
        std::printf("[ note ] the waiting write was through before the writer looked: no pause was needed\n");
    EXPECT_EQ(yield.othersWriting(), paused == 1) << "a batch should end at its time while others write";
    // Its commit is no sign of a program that does not say that it waits: no gaps follow.
    while (now < 2 * writerYield::spanMs)
        batch(yield, 2);
    EXPECT_EQ(yield.pauses(), paused) << "paused with nobody waiting";
    EXPECT_FALSE(yield.othersWriting());
}

// A program that does not say that it waits (another program's own busy handler) is seen once it has written.
// For as long as it writes again within the span, however many commits the run makes meanwhile, the writer
// leaves it a gap before it has held the lock longer than heldMs since the program last got in; once it has been
// quiet for the span, the run never pauses again. Batches of several lengths, a program writing every second.
TEST_F(WriterYield, AProgramThatDoesNotSayItWaitsGetsAGapEveryHeldSpanForAsLongAsItWrites)
{
    for (const qint64 batchMs : {40, 250, 500}) {
        SCOPED_TRACE(batchMs);
        now = 0;
        writerYield yield(fakeClock());
        batch(yield, 1, batchMs);
        EXPECT_FALSE(yield.othersWriting());
        // The lock was last let go when the other program wrote.
        qint64 lastGapAt = now;
        qint64 lastWriteAt = now - 1000;
        // Six seconds beside it, far more commits than a count of quiet ones would allow.
        qint64 longestHeld = 0;
        while (now < 6000) {
            if (now >= lastWriteAt + 1000) {
                foreignWrite(7);
                lastGapAt = lastWriteAt = now;
            }
            const int before = yield.pauses();
            batch(yield, 3, batchMs);
            longestHeld = std::max(longestHeld, now - lastGapAt);
            if (yield.pauses() != before)
                lastGapAt = now;
        }
        EXPECT_LE(longestHeld, writerYield::heldMs) << "held the lock past heldMs without a gap";
        // Gaps paced by the time held, not one after every commit.
        EXPECT_LE(yield.pauses(), 6000 / (writerYield::heldMs - batchMs) + 2);
        EXPECT_TRUE(yield.othersWriting());
        // It stops writing: the writer counts on it for the span, then the run never pauses.
        for (int i = 0; i < 1000 && yield.othersWriting(); ++i)
            batch(yield, 4, batchMs);
        EXPECT_FALSE(yield.othersWriting());
        EXPECT_LE(now, lastWriteAt + writerYield::spanMs + 2 * batchMs);
        const int paused = yield.pauses();
        for (int i = 0; i < 50; ++i)
            batch(yield, 5, batchMs);
        EXPECT_EQ(yield.pauses(), paused) << "paused after the other program stopped writing";
    }
}

// The gap lets in a write that waits in its own busy handler while the batch holds the lock, and ends once that
// write is in: the program's row is in the file when the writer goes on. The gap is real time, longer than the
// handler's sleep: a machine so loaded that the sleeping thread wakes after the gap has ended may miss one, so the
// test fails only when three in a row are missed (a writer that never waits misses every one).
TEST_F(WriterYield, TheGapLetsInAWriteThatSleepsBetweenItsTries)
{
    writerYield yield(fakeClock());
    batch(yield, 1);
    foreignWrite(7);
    batch(yield, 2);
    sqlite3 *foreign = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &foreign, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // Sleeps between its tries as the engine's own handler does, with no word to anyone; gives up after 10 s.
    std::atomic<int> tries{0};
    sqlite3_busy_handler(
        foreign,
        [](void *counter, int tried) {
            ++*static_cast<std::atomic<int> *>(counter);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return tried < 200 ? 1 : 0;
        },
        &tries);
    qint64 inWhenResumed = 0;
    for (int round = 0; round < 3 && inWhenResumed == 0; ++round) {
        SCOPED_TRACE(round);
        const int value = 9 + round;
        tries = 0;
        int rc = SQLITE_OK;
        std::thread other;
        {
            dao::Transaction t(db);
            db.Execute(QStringLiteral("INSERT INTO t(v) VALUES(3)"));
            other = std::thread([&] {
                const QByteArray insert = "INSERT INTO t(v) VALUES(" + QByteArray::number(value) + ")";
                rc = sqlite3_exec(foreign, insert.constData(), nullptr, nullptr, nullptr);
            });
            for (int i = 0; i < 4000 && tries == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(tries.load(), 0) << "the other write never met the lock";
            now += writerYield::heldMs + 1;
            t.commit();
        }
        const int before = yield.pauses();
        yield.afterCommit(db);
        inWhenResumed = rowsWith(value);
        other.join();
        EXPECT_EQ(rc, SQLITE_OK);
        EXPECT_EQ(yield.pauses(), before + 1);
    }
    sqlite3_close(foreign);
    EXPECT_EQ(inWhenResumed, 1) << "the writer went on before the waiting write was in, three times";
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

// Another program writing the same library: its connection takes the write lock again and again, each time for
// a few tenths of a second, while a command of ours writes. Each of our writes waits for the other's to end,
// and the command stores everything, its count true; a kept total gives way instead. And the other way round: a
// long import lets another program's write in between its batches.
#include "../platform/rawsqlite.h"
#include "libfixture.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/libraryCopier.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"
#include "testsupport.h"
#include "waitdeadline.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {
// The other program's writer: a connection of its own on another thread, holding the write lock for holdMs
// (with a row written), then letting go for gapMs, until stopped.
class busyOtherWriter
{
public:
    busyOtherWriter(const QString &path, int holdMs, int gapMs)
    {
        m_thread = std::thread([this, name = QFile::encodeName(path), holdMs, gapMs] {
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
                m_failure = "cannot open";
                sqlite3_close(db);
                signalHeld();
                return;
            }
            sqlite3_busy_timeout(db, 10000);
            while (!m_stop) {
                if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
                    sqlite3_exec(db, "UPDATE tree SET size = size WHERE id = 1", nullptr, nullptr, nullptr) !=
                        SQLITE_OK) {
                    m_failure = sqlite3_errmsg(db);
                    break;
                }
                ++m_holds;
                signalHeld();
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                    m_failure = sqlite3_errmsg(db);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            }
            sqlite3_close(db);
            signalHeld();
        });
        // The command begins while the other holds the lock.
        std::unique_lock lock(m_mutex);
        testsupport::waitOn(
            m_held, lock, [this] { return m_holds > 0 || !m_failure.empty(); }, "the other program to hold the lock");
    }
    ~busyOtherWriter() { stop(); }
    busyOtherWriter(const busyOtherWriter &) = delete;
    busyOtherWriter &operator=(const busyOtherWriter &) = delete;
    // Ends the writer's run; how often it held the lock.
    int stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        EXPECT_EQ(m_failure, std::string()) << "the other program's writer failed";
        return m_holds;
    }

private:
    void signalHeld()
    {
        std::lock_guard lock(m_mutex);
        m_held.notify_all();
    }
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_holds{0};
    std::string m_failure;
    std::mutex m_mutex;
    std::condition_variable m_held;
};

class LibraryBusyWriter : public libfixture::NewLibraryTest
{
protected:
    qint64 countOf(const QString &sql)
    {
        ctreebook r;
        EXPECT_TRUE(r.openDBReadOnly(b.myDBName()));
        return libfixture::count(r, sql);
    }
};

TEST_F(LibraryBusyWriter, ImportsAndBatchesWaitForEachWriteOfTheOtherProgramAndStoreEverything)
{
    const QString folder = dir.filePath(QStringLiteral("books"));
    QStringList files;
    for (int i = 0; i < 150; ++i) {
        files << folder + QStringLiteral("/b%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        testsupport::writeFile(files.last(), "apple");
    }
    struct busyCase
    {
        const char *name;
        std::function<writeOutcome()> run;
        qint64 count;
    };
    const busyCase cases[] = {
        {"folder import",
         [&] {
             QString path = folder;
             return b.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
         },
         150},
        {"file list import", [&] { return b.insertFilesOutcome(2, files, false, {}, {}); }, 150},
        {"text batch over a category", [&] { return b.replaceStrLXsubOutcome(2, QStringLiteral("apple\\#/pear")); },
         150},
        {"copy of a category", [&] { return libraryCopier(b).pasteLXToOutcome(2, 1, b); }, 151},
    };
    // The file list and the batches work under a category of their own.
    ASSERT_EQ(b.insertPathBT(QStringLiteral("书架"), 1, 0), 2);
    for (const busyCase &c : cases) {
        SCOPED_TRACE(c.name);
        busyOtherWriter other(b.myDBName(), 300, 100);
        const writeOutcome done = c.run();
        const int holds = other.stop();
        EXPECT_GE(holds, 1);
        EXPECT_TRUE(done.complete()) << done.reason().toStdString();
        EXPECT_EQ(done.count(), c.count);
        lines.clear();
    }
    b.closeDB();
    ctreebook r;
    ASSERT_TRUE(r.openDBReadOnly(dir.filePath(QStringLiteral("lib.mdb"))));
    // Each file once per import and once in the copy, every one with its content.
    EXPECT_EQ(libfixture::count(r, QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")), 450);
    EXPECT_EQ(libfixture::count(r, QStringLiteral("SELECT count(*) FROM nr")), 450);
    // The texts of the category were rewritten before the copy took them.
    for (const char *sql :
         {"SELECT min(id) FROM tree WHERE pid = 2 AND path = 0", "SELECT max(id) FROM tree WHERE path = 0"})
        EXPECT_EQ(libfixture::contentOf(r, static_cast<qint32>(libfixture::count(r, QString::fromLatin1(sql)))),
                  QByteArray("pear"));
}

TEST_F(LibraryBusyWriter, AKeptTotalGivesWayWhileTheOtherProgramWritesAndIsKeptOnceItIsFree)
{
    const qint32 shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
    ASSERT_GT(b.insertText(shelf, QStringLiteral("一"), QStringLiteral("0123456789"), 0), 0);
    ASSERT_TRUE(libraryTreeEditor(b).changeSize(shelf, 0).complete());
    {
        busyOtherWriter other(b.myDBName(), 1000, 10);
        const readResult<qint32> total = libraryTreeEditor(b).keptTotalResult(shelf);
        ASSERT_FALSE(total.isFailed()) << total.reason().toStdString();
        EXPECT_GT(total.value(), 0);
        EXPECT_EQ(libraryRecords(b).sizeByid(shelf), 0) << "nothing kept while the library is busy";
        other.stop();
    }
    const readResult<qint32> total = libraryTreeEditor(b).keptTotalResult(shelf);
    ASSERT_FALSE(total.isFailed());
    EXPECT_EQ(libraryRecords(b).sizeByid(shelf), total.value());
}

// Another program of ours asks to write one row (outside any transaction, as a bookmark is written) once a long
// import holds its batch (at the import's first line): its write goes in between two batches of the import, before
// the import ends. It waits outside the engine, sleeping a step between its tries, and says so beside the library;
// without a pause after a commit the import would begin its next batch before it woke, every time, and the write
// would wait for its whole time-out.
TEST_F(LibraryBusyWriter, ALongImportLetsAnotherProgramWriteBetweenItsBatches)
{
    constexpr int kFiles = 4000;
    const QString folder = dir.filePath(QStringLiteral("many"));
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << folder + QStringLiteral("/m%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        testsupport::writeFile(files.last(), "apple");
    }
    const qint32 shelf = b.insertPathBT(QStringLiteral("书架"), 1, 0);
    ASSERT_GT(shelf, 0);
    std::mutex mutex;
    std::condition_variable wake;
    bool asked = false;
    // The other program is asked once the import holds its first batch.
    const auto ask = [&] {
        std::lock_guard lock(mutex);
        if (!asked) {
            asked = true;
            wake.notify_all();
        }
    };
    const struct
    {
        const char *name;
        std::function<writeOutcome()> run;
    } cases[] = {
        {"folder import",
         [&] {
             const auto connection =
                 QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &, const QString &, bool &) { ask(); });
             QString path = folder;
             const writeOutcome done = b.insertOrUpdateDirsOutcome(path, QStringLiteral("*"), 1, false);
             QObject::disconnect(connection);
             return done;
         }},
        {"file list import",
         [&] {
             return b.insertFilesOutcome(shelf, files, false,
                                         [&](qsizetype i) {
                                             if (i == 1)
                                                 ask();
                                             return true;
                                         },
                                         {});
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        asked = false;
        std::atomic<bool> written{false};
        std::string failure;
        std::thread other([&, name = b.myDBName()] {
            {
                std::unique_lock lock(mutex);
                // The test's own thread fails when the command never asks; this one only goes on.
                wake.wait_for(lock, testsupport::kWaitDeadline, [&] { return asked; });
            }
            try {
                dao::Database db = dao::Database::OpenDatabase(name);
                db.Execute(QStringLiteral("UPDATE tree SET size = size WHERE id = 1"));
                written = true;
            } catch (const dao::Error &e) {
                failure = e.description().toStdString();
            }
        });
        const writeOutcome done = c.run();
        const bool writtenDuring = written;
        ask();
        other.join();
        EXPECT_EQ(failure, std::string());
        EXPECT_TRUE(writtenDuring) << "the other program's write waited for the whole import";
        EXPECT_TRUE(done.complete()) << done.reason().toStdString();
        EXPECT_EQ(done.count(), kFiles);
        lines.clear();
    }
}
} // namespace

// A folder import through the main window while another program opens, reads and closes the library every
// 100 ms, and code of this process opens and closes the library's files as plain files beside the engine: every
// file is stored, the count said is true, the engine's locks stay held all along and the library stays whole.
// (bench/manager_import_reader_soak_bench runs the same with 20000 files.)
#include "managerfixture.h"
#include "support/heldlocks.h"
#include "support/testsupport.h"

#include "manager/LibraryImport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace managerfixture;

namespace {
class ImportBesideReader : public ManagerTest
{
};

// Returns the number of tree rows whose path column is 0, the count the test expects to grow by
// exactly kFiles. It returns -1 when the read-only open fails, so that failure shows as a mismatch
// rather than a crash.
qint64 storedItems(const QString &library)
{
    ctreebook r;
    if (!r.openDBReadOnly(library))
        return -1;
    return r.myDB().OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")).value(0).toLongLong();
}
} // namespace

TEST_F(ImportBesideReader, EveryFileIsStoredAndTheLocksStayHeld)
{
    // The other program is the sqlite3 shell. Without it there is no second process to read the
    // library beside the import.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    constexpr int kFiles = 600;
    const Library lib = makeLibrary(dataPath(QStringLiteral("我的书库.mdb")));
    const QString folder = dataPath(QStringLiteral("导入"));
    // 600 files of 1024 bytes each, spread over six subfolders by i % 6. For example, i = 13 goes
    // to folder 1 as 第13篇.txt, filled with 'n' ('a' + 13).
    for (int i = 0; i < kFiles; ++i)
        testsupport::writeFile(folder + QStringLiteral("/%1/第%2篇.txt").arg(i % 6).arg(i),
                               QByteArray(1024, char('a' + i % 26)));
    // Taken before the window opens the library, so the final count compares against the state
    // before any import.
    const qint64 before = storedItems(lib.path);
    auto w = start(lib.path);
    ASSERT_EQ(w->currDB(), lib.path);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> failedReads{0};
    // Until stop is set, starts sqlite3 -readonly for a count about every 100 ms. A run that fails
    // to finish within 30 s, or exits nonzero, counts as a failed read.
    std::thread other([&] {
        while (!stop) {
            QProcess shell;
            shell.start(QStringLiteral("sqlite3"),
                        {QStringLiteral("-readonly"), lib.path, QStringLiteral("select count(*) from tree")});
            const bool ok = shell.waitForFinished(30000) && shell.exitCode() == 0;
            ++reads;
            failedReads += ok ? 0 : 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    int plainCloses = 0;
    int lost = 0;
    QTimer plain;
    plain.setInterval(50);
    // Every 50 ms while the import pumps messages, the library, its -wal and its -shm are opened
    // as plain files, read and closed. On POSIX, a close of any descriptor of a file drops the
    // process's fcntl locks on that file. Each round therefore checks that the engine's locks are
    // still held.
    QObject::connect(&plain, &QTimer::timeout, [&] {
        for (const char *suffix : {"", "-wal", "-shm"}) {
            QFile f(lib.path + QString::fromLatin1(suffix));
            if (f.open(QIODevice::ReadOnly)) {
                f.read(4096);
                f.close();
                ++plainCloses;
            }
        }
        lost += testsupport::libraryLocksMissing(lib.path).isEmpty() ? 0 : 1;
    });
    plain.start();
    QString status;
    // Only the last line is kept. It must name the 600 files.
    QObject::connect(LibraryImport::of(w.get()), &LibraryImport::statusLine,
                     [&](const QString &text) { status = text; });
    EXPECT_TRUE(LibraryImport::of(w.get())->importFolderTree(QStringLiteral("1id"), folder, false, false));
    // The timer and thread are stopped only after the import returns. The join comes before the
    // counters are read.
    plain.stop();
    stop = true;
    other.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(failedReads.load(), 0);
    EXPECT_EQ(lost, 0) << "the engine's locks were lost after a plain close";
    EXPECT_TRUE(status.contains(QString::number(kFiles))) << status.toStdString();
    EXPECT_EQ(testsupport::libraryLocksMissing(lib.path), QString());
    const libverify::report verified = libverify::check(*w->cbooks());
    EXPECT_TRUE(verified.engineCheckOk);
    EXPECT_TRUE(verified.lines.isEmpty()) << verified.lines.join(QStringLiteral("\n")).toStdString();
    // Destroying the window closes the library before storedItems opens it again read-only.
    w.reset();
    EXPECT_EQ(storedItems(lib.path), before + kFiles);
    std::printf("[soak] %d files, %d reads by the other program (%d failed), %d plain closes, %d lock losses\n", kFiles,
                reads.load(), failedReads.load(), plainCloses, lost);
}

// Two programs on one library: a large folder import through the manager's main window while another process
// takes the library's write lock again and again, each time for up to a second (with a row written), as a
// second program's short writes do. Not a speed measurement: a check run by hand, too large for the tests.
//
//   manager_import_busy_bench [--files=N] [--hold-ms=M]   (default 20000 files of 1 KB in 20 folders; the other
//   process holds the lock for a random time of M/4 to M ms, default 1000, then lets go for 150 to 400 ms)
//
// Counters: files (in the folder), stored (items of the imported category in the library), holds (times the
// other process held the lock while the import ran), import_s. The status line the import ended with is
// printed; all files stored and "共装入 N 个文件." is the expected end.
#include "benchsupport.h"
#include "importsetup.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {
int g_files = 20000;
int g_holdMs = 1000;
QString g_self;
constexpr int kFolders = 20;

// The other process: takes the write lock of the library, writes a row, keeps the lock for a while, commits,
// lets go for a while; again until it is ended. Prints how often it held the lock after each time.
int busyHoldLock(const QString &library)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(library);
        for (int held = 1;; ++held) {
            db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
            db.Execute(QStringLiteral("UPDATE tree SET size = size WHERE id = 1"));
            std::printf("%d\n", held);
            std::fflush(stdout);
            const int hold = QRandomGenerator::global()->bounded(g_holdMs / 4, g_holdMs + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
            db.Execute(QStringLiteral("COMMIT"));
            std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(150, 401)));
        }
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "the other process failed: %s\n", e.description().toUtf8().constData());
        return 1;
    }
}

void BM_ImportBesideAnotherWriter(benchmark::State &state)
{
    for (auto _ : state) {
        benchsupport::ImportSetUp setUp(g_files, kFolders, QStringLiteral("甲.mdb"));
        const QString &folder = setUp.folder;
        const QString &library = setUp.library;
        std::unique_ptr<FormZelvaneManager> &w = setUp.window;

        QProcess other;
        other.start(g_self, {QStringLiteral("--hold-lock=") + library, QStringLiteral("--hold-ms=%1").arg(g_holdMs)});
        other.waitForStarted();
        // The import begins while the other process holds the lock.
        other.waitForReadyRead(10000);

        QString status;
        FormZelvaneManager *win = w.get();
        const auto connection = QObject::connect(LibraryImport::of(win), &LibraryImport::statusLine,
                                                 [&status](const QString &text) { status = text; });
        QElapsedTimer clock;
        clock.start();
        LibraryImport::of(win)->importFolderTree(QStringLiteral("1id"), folder, false, false);
        const qint64 ms = clock.elapsed();
        QObject::disconnect(connection);
        other.terminate();
        other.waitForFinished();
        const QList<QByteArray> said = other.readAllStandardOutput().trimmed().split('\n');
        const QByteArray otherErrors = other.readAllStandardError();
        w.reset();

        // The import is all the library holds.
        qint64 stored = 0;
        {
            ctreebook r;
            r.openDBReadOnly(library);
            stored = r.myDB()
                         .OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE path = 0"))
                         .value(0)
                         .toLongLong();
        }
        state.counters["files"] = g_files;
        state.counters["stored"] = static_cast<double>(stored);
        state.counters["holds"] = said.isEmpty() ? 0 : said.last().toInt();
        state.counters["import_s"] = double(ms) / 1000.0;
        std::fprintf(stderr, "status: %s\n", status.toUtf8().constData());
        if (!otherErrors.isEmpty())
            std::fprintf(stderr, "%s", otherErrors.constData());
        platform::setAppPath(QString());
    }
}

BENCHMARK(BM_ImportBesideAnotherWriter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    g_self = QString::fromLocal8Bit(argv[0]);
    QString holdLock;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--hold-ms=", 10) == 0)
            g_holdMs = std::max(4, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--hold-lock=", 12) == 0)
            holdLock = QString::fromLocal8Bit(argv[i] + 12);
    }
    if (!holdLock.isEmpty())
        return busyHoldLock(holdLock);
    return benchsupport::runOffscreen(argc, argv);
}

// A large folder import through the manager's main window beside another program that writes one row every
// 100 ms, as the browser's bookmarks and notes do: how long that program waits for each write while the import
// runs, and what letting it in costs the import. And how soon a close of the main window ends the import.
//
//   manager_import_yield_bench [--files=N] [--close-after-ms=M]   (default 20000 files of 1 KB in 20 folders;
//   the close comes M ms after the import began, default 3000)
//
// Counters:
//   BM_ImportAlone:              import_s (nothing else writes the library).
//   BM_ImportBesideOneRowWriter: import_s; the other program's writes while the import ran: writes, wait_median_s,
//                                wait_mean_s, wait_p90_s, wait_worst_s, over_1s (waits longer than a second), refused
//                                (writes given up for the lock); stored (items of the imported category).
//   BM_CloseDuringImport:        close_to_end_s (from the close of the main window to the end of the import),
//                                import_s, stored (what the import had stored when it stopped).
// The status line the import ended with is printed.
#include "benchsupport.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
int g_files = 20000;
int g_closeAfterMs = 3000;
QString g_self;
constexpr int kFolders = 20;
constexpr int kWriteEveryMs = 100;

// The other program: one row written and committed every 100 ms, until it is ended. Prints each write's wait
// (from its start to its commit) in milliseconds, -1 for a write refused because the library stayed locked.
int writeOneRowEvery100ms(const QString &library)
{
    try {
        dao::Database db = dao::Database::OpenDatabase(library);
        // A table of its own, as a program's bookmarks or notes: each write adds a row (a write that changes
        // nothing would store nothing, and no other connection would see it).
        db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS other_program_rows (n INTEGER)"));
        for (int n = 1;; ++n) {
            const auto start = std::chrono::steady_clock::now();
            long long waited = -1;
            try {
                db.Execute(QStringLiteral("BEGIN IMMEDIATE"));
                db.Execute(QStringLiteral("INSERT INTO other_program_rows (n) VALUES (%1)").arg(n));
                db.Execute(QStringLiteral("COMMIT"));
                waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                             .count();
            } catch (const dao::Error &e) {
                if (e.code() != dao::ErrorCode::Busy)
                    throw;
                try {
                    db.Execute(QStringLiteral("ROLLBACK"));
                } catch (const dao::Error &) {
                    // No transaction was begun: nothing to roll back.
                }
            }
            std::printf("%lld\n", waited);
            std::fflush(stdout);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(kWriteEveryMs));
        }
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "the other program failed: %s\n", e.description().toUtf8().constData());
        return 1;
    }
}

// One import of the numbered corpus into a new library through the main window; `before` runs once the
// window shows the library and before the import begins, `after` as soon as it has ended. The import's time in
// ms, what it stored, its last status line, and the time from a close midway to its end.
struct ImportRun
{
    qint64 ms = 0;
    qint64 stored = 0;
    QString status;
    qint64 closeToEndMs = -1;
};

ImportRun runImport(const std::function<void(const QString &library)> &before, const std::function<void()> &after,
                    bool closeMidway)
{
    ImportRun run;
    QTemporaryDir app;
    QTemporaryDir data;
    platform::setAppPath(app.path());
    ModUI::prepareProcess();
    const QString folder = data.filePath(QStringLiteral("导入"));
    benchsupport::writeNumberedCorpus(folder, g_files, kFolders);
    const QString library = data.filePath(QStringLiteral("甲.mdb"));
    {
        ctreebook maker;
        maker.createBookMDB(library);
    }
    auto w = std::make_unique<FormZelvaneManager>();
    w->resize(1000, 700);
    w->show();
    w->formLoad(library);
    QApplication::processEvents();
    if (before)
        before(library);

    FormZelvaneManager *win = w.get();
    const auto connection = QObject::connect(LibraryImport::of(win), &LibraryImport::statusLine,
                                             [&run](const QString &text) { run.status = text; });
    QElapsedTimer clock;
    QElapsedTimer sinceClose;
    // The close arrives as a timer inside the import's own pumps, as a close by the user does.
    if (closeMidway)
        QTimer::singleShot(g_closeAfterMs, win, [win, &sinceClose] {
            sinceClose.start();
            win->close();
        });
    clock.start();
    LibraryImport::of(win)->importFolderTree(QStringLiteral("1id"), folder, false, false);
    run.ms = clock.elapsed();
    if (sinceClose.isValid())
        run.closeToEndMs = sinceClose.elapsed();
    QObject::disconnect(connection);
    if (after)
        after();
    w.reset();
    {
        ctreebook r;
        r.openDBReadOnly(library);
        run.stored =
            r.myDB().OpenRecordset(QStringLiteral("SELECT count(*) FROM tree WHERE path = 0")).value(0).toLongLong();
    }
    platform::setAppPath(QString());
    return run;
}

void BM_ImportAlone(benchmark::State &state)
{
    for (auto _ : state) {
        const ImportRun run = runImport({}, {}, false);
        state.counters["import_s"] = double(run.ms) / 1000.0;
        state.counters["stored"] = double(run.stored);
        std::fprintf(stderr, "status: %s\n", run.status.toUtf8().constData());
    }
}

void BM_ImportBesideOneRowWriter(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess other;
        QByteArray said;
        const ImportRun run = runImport(
            [&other](const QString &library) {
                other.start(g_self, {QStringLiteral("--write-every-100ms=") + library});
                other.waitForStarted();
                // The import begins once the other program has written once.
                other.waitForReadyRead(10000);
                other.readAllStandardOutput();
            },
            [&other, &said] {
                // Only the writes made while the import ran: the other program ends with it.
                other.terminate();
                other.waitForFinished();
                said = other.readAllStandardOutput();
            },
            false);
        const QByteArray otherErrors = other.readAllStandardError();
        std::vector<double> waits;
        int refused = 0;
        for (const QByteArray &line : said.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const long long ms = line.trimmed().toLongLong();
            if (ms < 0)
                ++refused;
            else
                waits.push_back(double(ms) / 1000.0);
        }
        std::sort(waits.begin(), waits.end());
        state.counters["import_s"] = double(run.ms) / 1000.0;
        state.counters["stored"] = double(run.stored);
        state.counters["writes"] = double(waits.size());
        state.counters["wait_median_s"] = waits.empty() ? 0.0 : waits[waits.size() / 2];
        state.counters["wait_worst_s"] = waits.empty() ? 0.0 : waits.back();
        state.counters["wait_p90_s"] = waits.empty() ? 0.0 : waits[waits.size() * 9 / 10];
        double sum = 0;
        for (double s : waits)
            sum += s;
        state.counters["wait_mean_s"] = waits.empty() ? 0.0 : sum / double(waits.size());
        QStringList all;
        for (double s : waits)
            all << QString::number(s, 'f', 3);
        std::fprintf(stderr, "waits (s): %s\n", all.join(QLatin1Char(' ')).toUtf8().constData());
        state.counters["over_1s"] = double(std::count_if(waits.begin(), waits.end(), [](double s) { return s > 1.0; }));
        state.counters["refused"] = refused;
        std::fprintf(stderr, "status: %s\n", run.status.toUtf8().constData());
        if (!otherErrors.isEmpty())
            std::fprintf(stderr, "%s", otherErrors.constData());
    }
}

void BM_CloseDuringImport(benchmark::State &state)
{
    for (auto _ : state) {
        const ImportRun run = runImport({}, {}, true);
        state.counters["import_s"] = double(run.ms) / 1000.0;
        state.counters["close_to_end_s"] = run.closeToEndMs < 0 ? -1.0 : double(run.closeToEndMs) / 1000.0;
        state.counters["stored"] = double(run.stored);
        std::fprintf(stderr, "status: %s\n", run.status.toUtf8().constData());
    }
}

BENCHMARK(BM_ImportAlone)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportBesideOneRowWriter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CloseDuringImport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    g_self = QString::fromLocal8Bit(argv[0]);
    QString writeEvery;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--close-after-ms=", 17) == 0)
            g_closeAfterMs = std::max(0, std::atoi(argv[i] + 17));
        else if (std::strncmp(argv[i], "--write-every-100ms=", 20) == 0)
            writeEvery = QString::fromLocal8Bit(argv[i] + 20);
    }
    if (!writeEvery.isEmpty())
        return writeOneRowEvery100ms(writeEvery);
    return benchsupport::runOffscreen(argc, argv);
}

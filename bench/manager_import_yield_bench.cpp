// The long writers (a large folder import through the manager's main window, a copy of the imported category into
// another library, a batch run over its items) beside another program that writes one row every 100 ms (or every
// second), as the browser's bookmarks and notes do: how long that program waits for each write while the long
// writer runs, and what letting it in costs the run. And how soon a close of the main window ends the import.
//
//   manager_import_yield_bench [--files=N] [--close-after-ms=M]   (default 20000 files of 1 KB in 20 folders;
//   the close comes M ms after the import began, default 3000)
//
// The other program writes as ours do (a row outside any transaction, whose wait for the lock is made outside the
// engine and said beside the library); the "Foreign" runs have it write through the engine's own busy handler
// with a 5-s time-out, as a program that is not ours (the sqlite3 shell with `.timeout 5000`) does, saying
// nothing, once a second (/1000) or every 100 ms (/100).
//
// Counters:
//   BM_ImportAlone:              import_s (nothing else writes the library).
//   BM_ImportBesideOneRowWriter, BM_ImportBesideForeignWriter/<every ms>, BM_CopyBesideOneRowWriter,
//   BM_BatchBesideOneRowWriter:  import_s / copy_s / batch_s; the other program's writes while the run lasted:
//                                writes, wait_median_s, wait_mean_s, wait_p90_s, wait_worst_s, over_1s (waits
//                                longer than a second), refused (writes given up for the lock); the same after
//                                its first write, which meets a run that cannot know of it yet: first_wait_s (-1
//                                refused), later_median_s, later_worst_s, later_refused; stored (items of the
//                                imported category, or rows the copy or batch run stored). The waits, in the
//                                order they came ("refused" for a write given up), go to the error output.
//   BM_CloseDuringImport:        close_to_end_s (from the close of the main window to the end of the import),
//                                import_s, stored (what the import had stored when it stopped).
// The status line the import ended with is printed.
#include "benchsupport.h"
#include "importsetup.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"
#include "store/ctreebook.h"
#include "store/libraryWriteBatch.h"
#include "store/writeOutcome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
// A foreign program's own time-out, as the sqlite3 shell's `.timeout 5000`.
constexpr int kForeignTimeoutMs = 5000;
// A pass over 20,000 items takes a few tenths of a second: the run makes several, to last some seconds.
constexpr int kBatchPasses = 10;

// The other program: one row written and committed every everyMs, until it is ended. Prints each write's wait
// (from its start to its commit) in milliseconds, -1 for a write refused because the library stayed locked.
// Ours writes the row outside any transaction, as a bookmark is written; a foreign one through the engine's own
// busy handler.
int writeOneRowEvery(const QString &library, bool foreign, int everyMs)
{
    sqlite3 *raw = nullptr;
    try {
        dao::Database db = dao::Database::OpenDatabase(library);
        // A table of its own, as a program's bookmarks or notes: each write adds a row (a write that changes
        // nothing would store nothing, and no other connection would see it).
        db.Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS other_program_rows (n INTEGER)"));
        if (foreign) {
            db.Close();
            if (sqlite3_open_v2(QFile::encodeName(library).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK)
                throw dao::Error(dao::ErrorCode::Engine, QStringLiteral("cannot open"));
            sqlite3_busy_timeout(raw, kForeignTimeoutMs);
        }
        for (int n = 1;; ++n) {
            const auto start = std::chrono::steady_clock::now();
            long long waited = -1;
            bool written = false;
            const QString insert = QStringLiteral("INSERT INTO other_program_rows (n) VALUES (%1)").arg(n);
            if (foreign) {
                written = sqlite3_exec(raw, insert.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            } else {
                try {
                    db.Execute(insert);
                    written = true;
                } catch (const dao::Error &e) {
                    if (e.code() != dao::ErrorCode::Busy)
                        throw;
                }
            }
            if (written)
                waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                             .count();
            std::printf("%lld\n", waited);
            std::fflush(stdout);
            std::this_thread::sleep_until(start + std::chrono::milliseconds(everyMs));
        }
    } catch (const dao::Error &e) {
        std::fprintf(stderr, "the other program failed: %s\n", e.description().toUtf8().constData());
        sqlite3_close(raw);
        return 1;
    }
}

// The other program beside a run: started once the library is there, running until the run has ended.
class OtherProgram
{
public:
    void start(const QString &library, bool foreign = false, int everyMs = kWriteEveryMs)
    {
        QStringList args{QStringLiteral("--write-beside=") + library, QStringLiteral("--every-ms=%1").arg(everyMs)};
        if (foreign)
            args << QStringLiteral("--foreign");
        m_process.start(g_self, args);
        m_process.waitForStarted();
        // The run begins once the other program has written once.
        m_process.waitForReadyRead(10000);
        m_process.readAllStandardOutput();
    }
    // Only the writes made while the run lasted: the other program ends with it.
    void stop()
    {
        m_process.terminate();
        m_process.waitForFinished();
        m_said = m_process.readAllStandardOutput();
    }
    // The waits' counters, and the waits themselves on the error output.
    void count(benchmark::State &state)
    {
        std::vector<double> waits;
        std::vector<double> later;
        int refused = 0;
        int laterRefused = 0;
        double first = 0;
        bool firstSeen = false;
        // In the order they came: with a writer every second, about the second of the run each fell in.
        QStringList inOrder;
        for (const QByteArray &line : m_said.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const long long ms = line.trimmed().toLongLong();
            inOrder << (ms < 0 ? QStringLiteral("refused") : QString::number(double(ms) / 1000.0, 'f', 3));
            if (!firstSeen) {
                firstSeen = true;
                first = ms < 0 ? -1.0 : double(ms) / 1000.0;
            } else if (ms < 0) {
                ++laterRefused;
            } else {
                later.push_back(double(ms) / 1000.0);
            }
            if (ms < 0)
                ++refused;
            else
                waits.push_back(double(ms) / 1000.0);
        }
        std::sort(waits.begin(), waits.end());
        std::sort(later.begin(), later.end());
        state.counters["first_wait_s"] = first;
        state.counters["later_median_s"] = later.empty() ? 0.0 : later[later.size() / 2];
        state.counters["later_worst_s"] = later.empty() ? 0.0 : later.back();
        state.counters["later_refused"] = laterRefused;
        state.counters["writes"] = double(waits.size());
        state.counters["wait_median_s"] = waits.empty() ? 0.0 : waits[waits.size() / 2];
        state.counters["wait_worst_s"] = waits.empty() ? 0.0 : waits.back();
        state.counters["wait_p90_s"] = waits.empty() ? 0.0 : waits[waits.size() * 9 / 10];
        double sum = 0;
        for (double s : waits)
            sum += s;
        state.counters["wait_mean_s"] = waits.empty() ? 0.0 : sum / double(waits.size());
        std::fprintf(stderr, "waits in order (s): %s\n", inOrder.join(QLatin1Char(' ')).toUtf8().constData());
        state.counters["over_1s"] = double(std::count_if(waits.begin(), waits.end(), [](double s) { return s > 1.0; }));
        state.counters["refused"] = refused;
        const QByteArray errors = m_process.readAllStandardError();
        if (!errors.isEmpty())
            std::fprintf(stderr, "%s", errors.constData());
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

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
    benchsupport::ImportSetUp setUp(g_files, kFolders, QStringLiteral("甲.mdb"));
    const QString &folder = setUp.folder;
    const QString &library = setUp.library;
    std::unique_ptr<FormZelvaneManager> &w = setUp.window;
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

void importBesideOneRowWriter(benchmark::State &state, bool foreign, int everyMs)
{
    for (auto _ : state) {
        OtherProgram other;
        const ImportRun run =
            runImport([&other, foreign, everyMs](const QString &library) { other.start(library, foreign, everyMs); },
                      [&other] { other.stop(); }, false);
        state.counters["import_s"] = double(run.ms) / 1000.0;
        state.counters["stored"] = double(run.stored);
        other.count(state);
        std::fprintf(stderr, "status: %s\n", run.status.toUtf8().constData());
    }
}

void BM_ImportBesideOneRowWriter(benchmark::State &state)
{
    importBesideOneRowWriter(state, false, kWriteEveryMs);
}

// The argument: how often the foreign program writes, in ms.
void BM_ImportBesideForeignWriter(benchmark::State &state)
{
    importBesideOneRowWriter(state, true, static_cast<int>(state.range(0)));
}

// A library holding the numbered corpus under one category (its id in `top`), made through the store.
QString importedLibrary(const QTemporaryDir &data, const QString &name, qint32 &top)
{
    const QString folder = data.filePath(QStringLiteral("导入"));
    if (!QFileInfo::exists(folder))
        benchsupport::writeNumberedCorpus(folder, g_files, kFolders);
    const QString library = data.filePath(name);
    ctreebook book;
    book.createBookMDB(library);
    book.openDB(library);
    QString path = folder;
    book.insertOrUpdateDirs(path, QStringLiteral("*"), 1, false);
    top = static_cast<qint32>(book.myDB()
                                  .OpenRecordset(QStringLiteral("SELECT min(id) FROM tree WHERE pid = 1 AND id > 1"))
                                  .value(0)
                                  .toLongLong());
    book.closeDB();
    return library;
}

// The copy window's copy of the imported category into another library, which the other program writes.
void BM_CopyBesideOneRowWriter(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir data;
        qint32 top = 0;
        const QString source = importedLibrary(data, QStringLiteral("源.mdb"), top);
        const QString target = data.filePath(QStringLiteral("目标.mdb"));
        {
            ctreebook maker;
            maker.createBookMDB(target);
        }
        ctreebook from;
        ctreebook to;
        from.openDBReadOnly(source);
        to.openDB(target);
        OtherProgram other;
        other.start(target);
        QElapsedTimer clock;
        clock.start();
        const writeOutcome copied = from.pasteLXToOutcome(top, 1, to);
        state.counters["copy_s"] = double(clock.elapsed()) / 1000.0;
        other.stop();
        state.counters["stored"] = double(copied.count());
        other.count(state);
        if (!copied.complete())
            std::fprintf(stderr, "copy: %s\n", copied.reason().toUtf8().constData());
    }
}

// A batch run over every item of the imported category, kBatchPasses times (a new title each, one row's
// transaction nested in the run's batch, as the batch editor writes), beside the other program.
void BM_BatchBesideOneRowWriter(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir data;
        qint32 top = 0;
        const QString library = importedLibrary(data, QStringLiteral("甲.mdb"), top);
        ctreebook book;
        book.openDB(library);
        std::vector<qint64> ids;
        {
            dao::Snapshot rows = book.myDB().OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE path = 0"));
            for (; !rows.Eof(); rows.MoveNext())
                ids.push_back(rows.value(0).toLongLong());
        }
        OtherProgram other;
        other.start(library);
        QElapsedTimer clock;
        clock.start();
        int stored = 0;
        {
            libraryWriteBatch batch(book);
            bool failed = false;
            for (int pass = 0; pass < kBatchPasses && !failed; ++pass)
                for (const qint64 id : ids) {
                    dao::Transaction row(book.myDB());
                    book.myDB().Execute(QStringLiteral("UPDATE tree SET bt = bt || 'x' WHERE id = ?"), {id});
                    row.commit();
                    batch.rowStored();
                    if (batch.due() && !batch.commit()) {
                        failed = true;
                        break;
                    }
                }
            batch.commit();
            stored = batch.committed();
        }
        state.counters["batch_s"] = double(clock.elapsed()) / 1000.0;
        other.stop();
        state.counters["stored"] = double(stored);
        other.count(state);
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
BENCHMARK(BM_ImportBesideForeignWriter)->Arg(1000)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CopyBesideOneRowWriter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchBesideOneRowWriter)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_CloseDuringImport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    g_self = QString::fromLocal8Bit(argv[0]);
    QString writeBeside;
    int everyMs = kWriteEveryMs;
    bool foreign = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--close-after-ms=", 17) == 0)
            g_closeAfterMs = std::max(0, std::atoi(argv[i] + 17));
        else if (std::strncmp(argv[i], "--write-beside=", 15) == 0)
            writeBeside = QString::fromLocal8Bit(argv[i] + 15);
        else if (std::strncmp(argv[i], "--every-ms=", 11) == 0)
            everyMs = std::max(1, std::atoi(argv[i] + 11));
        else if (std::strcmp(argv[i], "--foreign") == 0)
            foreign = true;
    }
    if (!writeBeside.isEmpty())
        return writeOneRowEvery(writeBeside, foreign, everyMs);
    return benchsupport::runOffscreen(argc, argv);
}

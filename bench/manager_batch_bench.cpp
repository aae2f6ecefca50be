// The batch windows at scale, each against a plain tool doing the same work:
// - Search: a tree of 20,000 text files searched into a list of the file batch processor, against
//   `find <folder> -type f -iname '*.txt' | sort` (goal: within 10x);
// - FileRename: code 2 of the file batch processor on 10,000 selected rows, against one perl process renaming
//   the same files (goal: within 5x);
// - TitleRename: code 2 of the library batch editor on 10,000 selected rows, against one sqlite3 UPDATE of the
//   same titles (goal: within 20x).
// - Command_Window/<code> against Command_OneCommit/<code>: each writing command of the library batch editor
//   (1 delete, 2 rename, 3 HTM to TXT, 4 text replacement, 6 move, 7 blank-line removal, 10 type change) on
//   10,000 selected rows of a fresh library, as the window runs it (committed in batches) and as the same store
//   calls in one transaction, last row first as the window works (goal: within 1.5x, and at most one disk sync
//   per 100 rows: the counter syncs_per_100_rows); Command_WindowPerRow/2 is the window committing every row on
//   its own, as it did before; Command_WindowOneBatch/<code> the window committing the whole run at once: what
//   the window itself costs beside the store calls, without the batches' commits.
// The windows show a status line for every row and let window messages run at most every 50 ms; the counters
// give the time per row. The windows run offscreen, shown unless BATCH_BENCH_HIDDEN is set.
#include "benchsupport.h"

#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/db/Transaction.h"
#include "platform/iofault.h"
#include "store/ctreebook.h"
#include "store/libraryTextBatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {
constexpr int kSearchFiles = 20000;
constexpr int kRenameRows = 10000;

QApplication &app()
{
    static QApplication *a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "manager_batch_bench";
        static char *argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *a;
}

void writeEmpty(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
}

// 100 folders of 200 text files each.
const QString &searchTree()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        benchsupport::removeAtExit(d->path());
        for (int folder = 0; folder < 100; ++folder) {
            const QString sub = d->path() + QStringLiteral("/tree/d%1").arg(folder, 3, 10, QLatin1Char('0'));
            QDir().mkpath(sub);
            for (int i = 0; i < kSearchFiles / 100; ++i)
                writeEmpty(sub + QStringLiteral("/file%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        }
        return d;
    }();
    static const QString root = dir->path() + QStringLiteral("/tree");
    return root;
}

void runShell(const QString &command)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(-1);
}

// Seconds per row (shown with its SI prefix: 12.3u is 12.3 microseconds).
void perRow(benchmark::State &state, int rows)
{
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Search_Window(benchmark::State &state)
{
    app();
    const QString root = searchTree();
    Form批量处理文件 w;
    w.resize(800, 600);
    if (!qEnvironmentVariableIsSet("BATCH_BENCH_HIDDEN"))
        w.show();
    for (auto _ : state) {
        const int n = w.searchRows(5, root, QStringLiteral("txt"), true, true);
        if (n != kSearchFiles)
            state.SkipWithError("wrong count");
    }
    perRow(state, kSearchFiles);
}

void Search_Find(benchmark::State &state)
{
    const QString root = searchTree();
    for (auto _ : state)
        runShell(QStringLiteral("find '%1' -type f -iname '*.txt' | sort > /dev/null").arg(root));
    perRow(state, kSearchFiles);
}

// A folder of kRenameRows files named f<i>.txt.
QString renameFolder(QTemporaryDir &dir)
{
    const QString folder = dir.path() + QStringLiteral("/ren");
    QDir().mkpath(folder);
    for (int i = 0; i < kRenameRows; ++i)
        writeEmpty(folder + QStringLiteral("/f%1.txt").arg(i));
    return folder;
}

void FileRename_Window(benchmark::State &state)
{
    app();
    QTemporaryDir dir;
    const QString folder = renameFolder(dir);
    Form批量处理文件 w;
    w.resize(800, 600);
    if (!qEnvironmentVariableIsSet("BATCH_BENCH_HIDDEN"))
        w.show();
    bool forward = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.clearRows(0);
        for (int i = 0; i < kRenameRows; ++i) {
            const QString f = folder + QStringLiteral("/f%1.txt").arg(i);
            const QString g = folder + QStringLiteral("/g%1.txt").arg(i);
            w.addRow(0, forward ? f : g, forward ? g : f, QString());
        }
        w.fillRowList(0, 2);
        w.lvws[0]->selectAll();
        state.ResumeTiming();
        if (w.doBatchOp(w.lvws[0], 2) != kRenameRows)
            state.SkipWithError("not every file renamed");
        forward = !forward;
    }
    perRow(state, kRenameRows);
}

void FileRename_Perl(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = renameFolder(dir);
    bool forward = true;
    for (auto _ : state) {
        runShell(QStringLiteral("cd '%1' && perl -e 'for $i (0..%2) { rename(\"%3$i.txt\", \"%4$i.txt\") or die }'")
                     .arg(folder)
                     .arg(kRenameRows - 1)
                     .arg(forward ? "f" : "g")
                     .arg(forward ? "g" : "f"));
        forward = !forward;
    }
    perRow(state, kRenameRows);
}

// A library with one category (id 2) of kRenameRows text items; the ids of the items.
struct TitleLibrary
{
    QTemporaryDir dir;
    QString path;
    std::vector<qint32> ids;
};

TitleLibrary &titleLibrary()
{
    static TitleLibrary *lib = [] {
        auto *l = new TitleLibrary;
        benchsupport::removeAtExit(l->dir.path());
        l->path = l->dir.filePath(QStringLiteral("titles.mdb"));
        ctreebook b;
        b.createBookMDB(l->path);
        b.openDB(l->path);
        const qint32 cat = b.insertPathBT(QStringLiteral("大类"), 1, 0);
        dao::Database db = b.myDB();
        dao::Transaction t(db);
        for (int i = 0; i < kRenameRows; ++i)
            l->ids.push_back(b.insertText(cat, QStringLiteral("标题%1").arg(i), QStringLiteral("内容"), 0));
        t.commit();
        b.closeDB();
        return l;
    }();
    return *lib;
}

// syncNormal: the connection commits without flushing the log to disk (SQLite's synchronous=NORMAL, where a
// library syncs its log at each commit): what the window itself costs.
void titleRename(benchmark::State &state, bool syncNormal)
{
    app();
    TitleLibrary &lib = titleLibrary();
    ctreebook book;
    book.openDB(lib.path);
    if (syncNormal)
        book.myDB().Execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
    Form批量修改书库 w;
    w.setCbook(&book);
    w.resize(800, 600);
    if (!qEnvironmentVariableIsSet("BATCH_BENCH_HIDDEN"))
        w.show();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.clearRows(0);
        for (size_t i = 0; i < lib.ids.size(); ++i)
            w.addRow(0, lib.ids[i], QStringLiteral("新标题%1_%2").arg(i).arg(round), QString(), QString());
        w.fillRowList(0, 2);
        w.lvws[0]->selectAll();
        state.ResumeTiming();
        if (w.doBatchOp(w.lvws[0], 2) != kRenameRows)
            state.SkipWithError("not every title changed");
        ++round;
    }
    perRow(state, kRenameRows);
}

void TitleRename_Window(benchmark::State &state)
{
    titleRename(state, false);
}

void TitleRename_Window_SyncNormal(benchmark::State &state)
{
    titleRename(state, true);
}

void TitleRename_Sqlite3(benchmark::State &state)
{
    TitleLibrary &lib = titleLibrary();
    int round = 0;
    for (auto _ : state) {
        runShell(QStringLiteral("sqlite3 '%1' \"UPDATE tree SET bt = '标题' || id || '_%2' WHERE pid = 2\"")
                     .arg(lib.path)
                     .arg(round++));
    }
    perRow(state, kRenameRows);
}

// ---- every writing command, batched against one commit ----

constexpr int kCommandRows = 10000;

// Two library files of kCommandRows items in category 2 (and an empty category 3, a move's target): plain texts
// with blank lines, and web pages. Each run works on a fresh copy.
struct CommandTemplates
{
    QTemporaryDir dir;
    QString texts, pages;
    qint32 first = 0; // the first item's id; the others follow
};

const CommandTemplates &commandTemplates()
{
    static CommandTemplates *t = [] {
        auto *c = new CommandTemplates;
        benchsupport::removeAtExit(c->dir.path());
        const auto make = [c](const QString &path, bool pages) {
            ctreebook b;
            b.createBookMDB(path);
            b.openDB(path);
            const qint32 cat = b.insertPathBT(QStringLiteral("大类"), 1, 0);
            b.insertPathBT(QStringLiteral("目标"), 1, 0);
            dao::Transaction t(b.myDB());
            for (int i = 0; i < kCommandRows; ++i) {
                // A page is stored as a text and then given the page format (an insert of content looks for a
                // namesake first, which costs the whole category per item).
                const QString text = pages ? QStringLiteral("<html><body><p>apple %1</p></body></html>").arg(i)
                                           : QStringLiteral("apple %1\r\n\r\n第二行\r\n").arg(i);
                const qint32 id = b.insertText(cat, QStringLiteral("标题%1").arg(i), text, 0);
                if (pages)
                    b.changeGSOutcome(id, QStringLiteral("htm"));
                if (i == 0)
                    c->first = id;
            }
            t.commit();
            b.closeDB();
        };
        c->texts = c->dir.filePath(QStringLiteral("texts.mdb"));
        c->pages = c->dir.filePath(QStringLiteral("pages.mdb"));
        make(c->texts, false);
        make(c->pages, true);
        return c;
    }();
    return *t;
}

// A fresh copy of the template the command works on, in dir.
QString freshCommandLibrary(const QTemporaryDir &dir, int code)
{
    const CommandTemplates &t = commandTemplates();
    const QString path = dir.filePath(QStringLiteral("run.mdb"));
    QFile::remove(path);
    QFile::copy(code == 3 ? t.pages : t.texts, path);
    return path;
}

// What the window's row of the command holds: the new title, the target, the format.
void addCommandRow(Form批量修改书库 &w, int code, qint32 id, int i)
{
    w.addRow(0, id, code == 2 ? QStringLiteral("新标题%1").arg(i) : QString(),
             code == 6 ? QStringLiteral("3") : QString(), code == 10 ? QStringLiteral("htm") : QString());
}

// The store call the window makes for one row of the command.
bool commandCall(ctreebook &b, int code, qint32 id, int i)
{
    switch (code) {
    case 1:
        return b.deleteNRRecWithBTOutcome(id).complete();
    case 2:
        return b.changeBTOutcome(id, QStringLiteral("新标题%1").arg(i)).complete();
    case 3:
        return b.HtmToTxtOutcome(id).complete();
    case 4:
        return b.s_replaceStrNROutcome(id, QString()).complete();
    case 6:
        return b.changePidOutcome(id, 3).complete();
    case 7:
        return libraryTextBatch(b).joinRowsNR(id).complete();
    case 10:
        return b.changeGSOutcome(id, QStringLiteral("htm")).complete();
    default:
        return false;
    }
}

void syncCounter(benchmark::State &state, int syncs)
{
    state.counters["syncs_per_100_rows"] =
        benchmark::Counter(100.0 * syncs / kCommandRows, benchmark::Counter::kAvgIterations);
}

// How the window commits: in batches as it does, every row on its own (as it did before it committed in
// batches), or the whole run in one batch.
enum class WindowCommits { Batches, EachRow, OneBatch };

void commandWindow(benchmark::State &state, WindowCommits commits)
{
    app();
    const int code = static_cast<int>(state.range(0));
    const qint32 first = commandTemplates().first;
    int syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = freshCommandLibrary(dir, code);
        ctreebook book;
        book.openDB(path);
        book.setSrcRep(QStringLiteral("apple\\#/pear"));
        Form批量修改书库 w;
        w.setCbook(&book);
        w.resize(800, 600);
        if (!qEnvironmentVariableIsSet("BATCH_BENCH_HIDDEN"))
            w.show();
        if (commits == WindowCommits::EachRow)
            w.setRunBatchLimits(1, 0);
        else if (commits == WindowCommits::OneBatch)
            w.setRunBatchLimits(kCommandRows + 1, 3600 * 1000);
        for (int i = 0; i < kCommandRows; ++i)
            addCommandRow(w, code, first + i, i);
        w.fillRowList(0, 2);
        w.lvws[0]->selectAll();
        platform::IoFault::arm({platform::IoFault::Sync, 0, 0, true, dir.path()});
        state.ResumeTiming();
        const int done = w.doBatchOp(w.lvws[0], code);
        state.PauseTiming();
        syncs += platform::IoFault::seen();
        platform::IoFault::disarm();
        if (done != kCommandRows)
            state.SkipWithError("not every row done");
        state.ResumeTiming();
    }
    perRow(state, kCommandRows);
    syncCounter(state, syncs);
}

void Command_Window(benchmark::State &state)
{
    commandWindow(state, WindowCommits::Batches);
}

void Command_WindowPerRow(benchmark::State &state)
{
    commandWindow(state, WindowCommits::EachRow);
}

void Command_WindowOneBatch(benchmark::State &state)
{
    commandWindow(state, WindowCommits::OneBatch);
}

void Command_OneCommit(benchmark::State &state)
{
    const int code = static_cast<int>(state.range(0));
    const qint32 first = commandTemplates().first;
    int syncs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = freshCommandLibrary(dir, code);
        ctreebook book;
        book.openDB(path);
        book.setSrcRep(QStringLiteral("apple\\#/pear"));
        platform::IoFault::arm({platform::IoFault::Sync, 0, 0, true, dir.path()});
        state.ResumeTiming();
        int done = 0;
        {
            dao::Transaction t(book.myDB());
            // Last row first, as the window works (the order alone makes some commands half as fast again).
            for (int i = kCommandRows - 1; i >= 0; --i)
                done += commandCall(book, code, first + i, i) ? 1 : 0;
            t.commit();
        }
        state.PauseTiming();
        syncs += platform::IoFault::seen();
        platform::IoFault::disarm();
        if (done != kCommandRows)
            state.SkipWithError("not every row done");
        state.ResumeTiming();
    }
    perRow(state, kCommandRows);
    syncCounter(state, syncs);
}
} // namespace

BENCHMARK(Search_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Search_Find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FileRename_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(FileRename_Perl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(TitleRename_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(TitleRename_Window_SyncNormal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(TitleRename_Sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The writing commands: 1 delete, 2 rename, 3 HTM to TXT, 4 text replacement, 6 move, 7 blank-line removal,
// 10 type change.
BENCHMARK(Command_Window)
    ->ArgName("code")
    ->ArgsProduct({{1, 2, 3, 4, 6, 7, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Command_WindowOneBatch)
    ->ArgName("code")
    ->ArgsProduct({{1, 2, 4, 6, 7, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Command_WindowPerRow)->ArgName("code")->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(Command_OneCommit)
    ->ArgName("code")
    ->ArgsProduct({{1, 2, 3, 4, 6, 7, 10}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

BENCHMARK_MAIN();

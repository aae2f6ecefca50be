// Importing through the manager's main window against the store alone: the window's overhead per file
// (status lines, tree nodes, selection) and how often it lets the window's messages run.
//
//   manager_import_bench [--files=N] [--corpus=<folder>]   (default 5000 files of 4 KB in 10 folders d0..d9,
//   file<n>.txt; an existing corpus must have that layout)
//
// Counters: per_file (seconds per file), pumps (times the window let messages run, as the import
// counts them), dispatches (event-loop passes seen by the event dispatcher).
#include "benchsupport.h"
#include "manager/FileListModel.h"
#include "manager/FilePane.h"
#include "manager/FormZelvaneManager.h"
#include "manager/LibraryImport.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/LibraryTreeSink.h"
#include "ui/mListviewDefs.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {
int g_files = 5000;
QString g_corpus; // an existing corpus folder of that layout, else one made in a temporary folder
constexpr int kFolders = 10;

// The corpus: g_files files of 4 KB, text-like bytes, spread over kFolders sub-folders.
QString corpus()
{
    if (!g_corpus.isEmpty())
        return g_corpus;
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        const QString root = dir.filePath(QStringLiteral("导入"));
        QByteArray block;
        while (block.size() < 4096)
            block += QByteArray("The library keeps thousands of books for years. ");
        block.truncate(4096);
        for (int i = 0; i < g_files; ++i) {
            const QString folder = root + QStringLiteral("/d%1").arg(i % kFolders);
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
            f.open(QIODevice::WriteOnly);
            QByteArray bytes = block;
            bytes.replace(0, 12, QByteArray::number(i).rightJustified(12, '0'));
            f.write(bytes);
        }
        made = true;
    }
    return dir.filePath(QStringLiteral("导入"));
}

struct Window
{
    QTemporaryDir app;
    QTemporaryDir data;
    std::unique_ptr<FormZelvaneManager> w;
    QString library;

    Window()
    {
        platform::setAppPath(app.path());
        ModUI::prepareProcess();
        library = data.filePath(QStringLiteral("bench.mdb"));
        ctreebook b;
        b.createBookMDB(library);
        w = std::make_unique<FormZelvaneManager>();
        w->resize(1000, 700);
        w->show();
        w->formLoad(library);
        QApplication::processEvents();
    }

    // Runs the named command with the clock going, outside which the caller keeps it paused; returns how
    // often the event loop woke meanwhile.
    int timedCommand(benchmark::State &state, const QString &name)
    {
        QAction *command = w->findChild<QAction *>(name);
        int passes = 0;
        auto conn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                     [&passes] { ++passes; });
        state.ResumeTiming();
        command->trigger();
        state.PauseTiming();
        QObject::disconnect(conn);
        return passes;
    }
};

void BM_WindowFolderImport(benchmark::State &state)
{
    const QString folder = corpus();
    double files = 0;
    double pumps = 0;
    double dispatches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto win = std::make_unique<Window>();
        // The folder pane's selection: the corpus folder, as the folder tree tags it.
        auto *node = new QTreeWidgetItem(win->w->tvw2);
        node->setData(0, mListviewDefs::TagRole, folder);
        win->w->tvw2->setCurrentItem(node);
        win->w->tvw1->setCurrentItem(LibraryTreeSink::of(win->w->tvw1)->itemByKey(QStringLiteral("1id")));
        const int passes = win->timedCommand(state, QStringLiteral("menu_导入选定目录到当前书类"));
        files += g_files;
        pumps += static_cast<double>(LibraryImport::of(win->w.get())->pumpsInLastImport());
        dispatches += passes;
        win.reset();
        state.ResumeTiming();
    }
    state.counters["per_file"] = benchmark::Counter(files, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pumps"] = pumps / static_cast<double>(state.iterations());
    state.counters["dispatches"] = dispatches / static_cast<double>(state.iterations());
    state.counters["files"] = g_files;
}

void BM_WindowFileImport(benchmark::State &state)
{
    const QString root = corpus();
    const int n = g_files;
    double pumps = 0;
    double dispatches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto win = std::make_unique<Window>();
        // Every corpus file selected in the file list; full paths stand for themselves.
        FileListModel *rows = win->w->filePane()->fileListModel();
        rows->clear(QString());
        std::vector<FileListLoader::File> files;
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = root + QStringLiteral("/d%1").arg(f);
            for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
                files.push_back({folder + QLatin1Char('/') + name, false, 0, 0});
        }
        rows->add(files);
        win->w->ListView1->selectAll();
        win->w->tvw1->setCurrentItem(LibraryTreeSink::of(win->w->tvw1)->itemByKey(QStringLiteral("1id")));
        const int passes = win->timedCommand(state, QStringLiteral("menu_导入选定文件到当前书类"));
        pumps += static_cast<double>(LibraryImport::of(win->w.get())->pumpsInLastImport());
        dispatches += passes;
        win.reset();
        state.ResumeTiming();
    }
    state.counters["per_file"] = benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pumps"] = pumps / static_cast<double>(state.iterations());
    state.counters["dispatches"] = dispatches / static_cast<double>(state.iterations());
    state.counters["files"] = n;
}

BENCHMARK(BM_WindowFolderImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_WindowFileImport)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::max(kFolders, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            g_corpus = QString::fromLocal8Bit(argv[i] + 9);
    }
    return benchsupport::runOffscreen(argc, argv);
}

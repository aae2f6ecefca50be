// Big lists at the pace of small ones: each line at 2,000 and at 20,000 rows, with the time per row as a counter
// (per_row; 12.3u is 12.3 microseconds), so that the two sizes compare directly. The windows are shown
// (offscreen), as a user works with them.
// - FilePane_Fill: the file pane lists a folder of N files;
// - FilePane_SelectAll: 全选 in the file pane (FilePane::selectAll, its command);
// - FilePane_SortSelected: every row selected, a click on the 名称 header re-sorts the list;
// - Batch_Fill: the library batch editor fills the list of 改中文数字 with N rows;
// - Batch_SelectAll: a click on that tab's 全选;
// - Batch_Run: then a click on 执行更改, which renames all N documents of one category (the goal: the time per
//   row at 20,000 within 1.5x of that at 2,000);
// - Files_Fill, Files_SelectAll, Files_Run: the same three clicks (表中预改, 全选, 执行更改) in the file batch
//   processor on a folder of N files named 第一章_00001.txt and so on, each renamed on the disk.
// Run from build/release/bench: `taskset -c 3 ./manager_biglist_click_bench`.
#include "benchsupport.h"
#include "manager/FileListView.h"
#include "manager/FilePane.h"
#include "manager/batch/Form批量修改书库.h"
#include "manager/batch/Form批量处理文件.h"
#include "platform/db/Transaction.h"
#include "store/ctreebook.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <map>
#include <memory>

namespace {
void perRow(benchmark::State &state, int rows)
{
    state.counters["per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A folder of n empty text files, made once per size.
QString fileFolder(int n)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    std::unique_ptr<QTemporaryDir> &dir = folders[n];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < n; ++i) {
            QFile f(dir->filePath(QStringLiteral("第%1章.txt").arg(i, 5, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
        }
    }
    return dir->path();
}

// The file pane's three controls in a shown window.
struct Pane
{
    QWidget window;
    QComboBox *drive = new QComboBox(&window);
    QTreeWidget *tree = new QTreeWidget(&window);
    FileListView *list = new FileListView(&window);
    FilePane pane{drive, tree, list};

    Pane()
    {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(drive);
        row->addWidget(tree);
        row->addWidget(list, 1);
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
    }
};

int selectedRows(const QAbstractItemView *list)
{
    return static_cast<int>(list->selectionModel()->selectedRows().size());
}

int selectedRows(const QTreeWidget *list)
{
    int n = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        n += list->topLevelItem(i)->isSelected() ? 1 : 0;
    return n;
}

// The list is read on a worker and comes in batches, one per turn of the event loop: turns until it is in.
void untilListed(FilePane &pane)
{
    while (pane.fileListReading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void FilePane_Fill(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const QString folder = fileFolder(n);
    Pane p;
    for (auto _ : state) {
        p.pane.fillFileList(folder);
        untilListed(p.pane);
        if (p.list->model()->rowCount() != n)
            state.SkipWithError("wrong count");
    }
    perRow(state, n);
}

void FilePane_SelectAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Pane p;
    p.pane.fillFileList(fileFolder(n));
    untilListed(p.pane);
    for (auto _ : state) {
        state.PauseTiming();
        p.list->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        p.pane.selectAll();
        QApplication::processEvents();
        state.PauseTiming();
        if (selectedRows(p.list) != n)
            state.SkipWithError("not every row selected");
        state.ResumeTiming();
    }
    perRow(state, n);
}

void FilePane_SortSelected(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Pane p;
    p.pane.fillFileList(fileFolder(n));
    untilListed(p.pane);
    p.list->selectAll();
    for (auto _ : state) {
        p.pane.columnClick(0);
        QApplication::processEvents();
    }
    if (selectedRows(p.list) != n)
        state.SkipWithError("the sort lost the selection");
    perRow(state, n);
}

// A library with one category of n chapters, made once per size; the ids of the chapters.
struct ChapterLibrary
{
    QTemporaryDir dir;
    QString path;
    std::vector<qint32> ids;
};

ChapterLibrary &chapters(int n)
{
    static std::map<int, std::unique_ptr<ChapterLibrary>> libraries;
    std::unique_ptr<ChapterLibrary> &lib = libraries[n];
    if (!lib) {
        lib = std::make_unique<ChapterLibrary>();
        lib->path = lib->dir.filePath(QStringLiteral("chapters.mdb"));
        ctreebook b;
        b.createBookMDB(lib->path);
        b.openDB(lib->path);
        const qint32 cat = b.insertPathBT(QStringLiteral("长篇"), 1, 0);
        dao::Transaction t(b.myDB());
        for (int i = 0; i < n; ++i)
            lib->ids.push_back(b.insertText(cat, QStringLiteral("第%1章").arg(i), QStringLiteral("内容"), 0));
        t.commit();
        b.closeDB();
    }
    return *lib;
}

// The library batch editor on the tab 改中文数字, its list filled with a new title for every chapter.
struct Editor
{
    ctreebook book;
    Form批量修改书库 w;
    static constexpr int list = 9;

    explicit Editor(const ChapterLibrary &lib)
    {
        book.openDB(lib.path);
        w.setCbook(&book);
        w.resize(900, 650);
        w.show();
        w.SSTab1->setCurrentIndex(10);
        QApplication::processEvents();
    }

    void setRows(const ChapterLibrary &lib, int round)
    {
        w.clearRows(list);
        for (size_t i = 0; i < lib.ids.size(); ++i)
            w.addRow(list, lib.ids[i], QStringLiteral("第%1章_%2").arg(i, 5, 10, QLatin1Char('0')).arg(round),
                     QString(), QString());
    }

    void click(const char *name)
    {
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
    }
};

void Batch_Fill(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ChapterLibrary &lib = chapters(n);
    Editor e(lib);
    e.setRows(lib, 0);
    for (auto _ : state) {
        e.w.fillRowList(Editor::list, 2);
        QApplication::processEvents();
        if (e.w.lvws[Editor::list]->topLevelItemCount() != n)
            state.SkipWithError("wrong count");
    }
    perRow(state, n);
}

void Batch_SelectAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ChapterLibrary &lib = chapters(n);
    Editor e(lib);
    e.setRows(lib, 0);
    e.w.fillRowList(Editor::list, 2);
    for (auto _ : state) {
        state.PauseTiming();
        e.w.lvws[Editor::list]->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        e.click("Command36_4");
        QApplication::processEvents();
        state.PauseTiming();
        if (selectedRows(e.w.lvws[Editor::list]) != n)
            state.SkipWithError("not every row selected");
        state.ResumeTiming();
    }
    perRow(state, n);
}

void Batch_Run(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    ChapterLibrary &lib = chapters(n);
    Editor e(lib);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.setRows(lib, ++round);
        e.w.fillRowList(Editor::list, 2);
        e.click("Command36_4");
        QApplication::processEvents();
        state.ResumeTiming();
        e.click("Command30");
        state.PauseTiming();
        if (e.w.statusText() != QStringLiteral("共更改 %1 个文档.").arg(n) ||
            e.w.lvws[Editor::list]->topLevelItemCount() != 0)
            state.SkipWithError(("not every chapter renamed: " + e.w.statusText()).toStdString().c_str());
        state.ResumeTiming();
    }
    perRow(state, n);
}
// The file batch processor on the tab 改中文数字, working on a fresh folder of n files 第一章_<k>.txt.
struct FileEditor
{
    QTemporaryDir dir;
    Form批量处理文件 w;
    static constexpr int list = 9;

    explicit FileEditor(int n)
    {
        for (int i = 0; i < n; ++i) {
            QFile f(dir.filePath(QStringLiteral("第一章_%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
        }
        w.setPath(dir.path());
        w.resize(900, 650);
        w.show();
        w.SSTab1->setCurrentIndex(10);
        QApplication::processEvents();
    }

    void click(const char *name)
    {
        QTest::mouseClick(w.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
        QApplication::processEvents();
    }
    int rows() const { return w.lvws[list]->topLevelItemCount(); }
};

void Files_Fill(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    FileEditor e(n);
    for (auto _ : state) {
        e.click("Command14");
        if (e.rows() != n)
            state.SkipWithError("wrong count");
    }
    perRow(state, n);
}

void Files_SelectAll(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    FileEditor e(n);
    e.click("Command14");
    for (auto _ : state) {
        state.PauseTiming();
        e.w.lvws[FileEditor::list]->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        e.click("Command36_4");
        state.PauseTiming();
        if (selectedRows(e.w.lvws[FileEditor::list]) != n)
            state.SkipWithError("not every row selected");
        state.ResumeTiming();
    }
    perRow(state, n);
}

void Files_Run(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto e = std::make_unique<FileEditor>(n);
        e->click("Command14");
        e->click("Command36_4");
        state.ResumeTiming();
        e->click("Command30");
        state.PauseTiming();
        if (!e->w.statusText().contains(QStringLiteral("共更改 %1 ").arg(n)) || e->rows() != 0)
            state.SkipWithError(("not every file renamed: " + e->w.statusText()).toStdString().c_str());
        e.reset();
        state.ResumeTiming();
    }
    perRow(state, n);
}
} // namespace

BENCHMARK(FilePane_Fill)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FilePane_SelectAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FilePane_SortSelected)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Batch_Fill)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Batch_SelectAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Batch_Run)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Files_Fill)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Files_SelectAll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Files_Run)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

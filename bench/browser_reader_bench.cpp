// The full-screen reader on a 50 MB GBK text item: 全屏阅读 to the reader's first page painted, page steps,
// Ctrl+End, and the memory the reader adds; beside them QTextDocument::setPlainText of the same text, the cost
// of laying out the whole text, and `less +G` on the exported text as the outside reference for the end.
//
// Run it from a release build: `browser_reader_bench --benchmark_counters_tabular=true`.
#include "benchsupport.h"
#include "browser/FormBook.h"
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {
constexpr qint64 kBytes = 50LL * 1024 * 1024;

struct Corpus
{
    QTemporaryDir dir;
    QString library;
    QString gbkFile;
    QString text;
    qint32 id = 0;
};

Corpus &corpus()
{
    static Corpus c;
    if (c.id != 0)
        return c;
    const QString line = QStringLiteral("第%1回 话说天下大势，分久必合，合久必分。周末七国分争，并入于秦。\r\n");
    QString text;
    int i = 0;
    while (text.size() < kBytes / 2 + 1024) {
        QString block;
        for (int j = 0; j < 10000; ++j)
            block += line.arg(i++);
        text += block;
    }
    QByteArray bytes = platform::toAnsi(text).left(kBytes);
    c.text = platform::fromAnsi(bytes);
    c.gbkFile = c.dir.filePath(QStringLiteral("reader_text.gbk"));
    QFile out(c.gbkFile);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    c.library = c.dir.filePath(QStringLiteral("big.mdb"));
    ctreebook b;
    b.createBookMDB(c.library);
    b.openDB(c.library);
    c.id = b.insertOrUpdateBin(1, QStringLiteral("长篇"), bytes, static_cast<qint32>(bytes.size()),
                               QStringLiteral("txt"), 0);
    b.closeDB();
    return c;
}

// The main window with the long item shown in its text pane (paid once, not measured here).
struct Session
{
    FormZelvaneBrowser w;
    Session()
    {
        Corpus &c = corpus();
        platform::setAppPath(c.dir.path());
        ModUI::prepareBrowserProcess();
        w.show();
        w.formLoad(c.library);
        w.gotoBookID(c.id, true, false);
        QApplication::processEvents();
    }
};

Session &session()
{
    static Session *s = new Session; // lives to the end: its window is torn down with the application
    return *s;
}

// A key as the keyboard sends it to the reader's text.
void key(FormBook *book, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(book->rt1, &press);
    QKeyEvent release(QEvent::KeyRelease, k, mods);
    QApplication::sendEvent(book->rt1, &release);
}

FormBook *openReader(Session &s)
{
    s.w.Command4->click();
    FormBook *book = s.w.book();
    book->setManualTicks(true);
    book->repaint();
    return book;
}

void BM_ReaderFirstPage(benchmark::State &state)
{
    Session &s = session();
    const long before = benchsupport::rssKb();
    long added = 0;
    for (auto _ : state) {
        FormBook *book = openReader(s);
        state.PauseTiming();
        added = benchsupport::rssKb() - before;
        book->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["rss_added_MB"] = static_cast<double>(added) / 1024.0;
    state.counters["text_MB"] = static_cast<double>(kBytes) / (1024.0 * 1024.0);
}

// 100 pages from the top, each painted; the slowest step is what the reader feels.
void BM_ReaderPageSteps(benchmark::State &state)
{
    Session &s = session();
    FormBook *book = openReader(s);
    double worst = 0, total = 0;
    int steps = 0;
    for (auto _ : state) {
        key(book, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer t;
            t.start();
            key(book, Qt::Key_PageDown);
            book->rt1->viewport()->repaint();
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++steps;
        }
    }
    state.counters["worst_step_ms"] = worst;
    state.counters["mean_step_ms"] = total / std::max(1, steps);
    state.counters["window_start"] = static_cast<double>(book->windowStart());
    book->close();
}

// One pixel of automatic scrolling, painted, over a stretch that crosses a window change.
void BM_ReaderScrollSteps(benchmark::State &state)
{
    Session &s = session();
    FormBook *book = openReader(s);
    double worst = 0;
    for (auto _ : state) {
        // Just before the box's window has to move on.
        key(book, Qt::Key_Home, Qt::ControlModifier);
        book->showAtTop(FormBook::kWindow - FormBook::kMargin - 3000);
        book->Command1->click();
        for (int i = 0; i < 3000; ++i) {
            QElapsedTimer t;
            t.start();
            book->tick();
            book->rt1->viewport()->repaint();
            worst = std::max(worst, static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["worst_step_ms"] = worst;
    state.counters["window_moved"] = book->windowStart() != 0 ? 1 : 0;
    book->close();
}

void BM_ReaderCtrlEnd(benchmark::State &state)
{
    Session &s = session();
    FormBook *book = openReader(s);
    for (auto _ : state) {
        state.PauseTiming();
        key(book, Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        key(book, Qt::Key_End, Qt::ControlModifier);
        book->rt1->viewport()->repaint();
    }
    state.counters["at_end"] = book->atTextEnd() ? 1 : 0;
    book->close();
}

// What the opening copies out of the main window's text pane (part of the first page's cost).
void BM_TextPaneCopy(benchmark::State &state)
{
    Session &s = session();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.w.rt1->toPlainText().size());
}

void BM_SetPlainTextReference(benchmark::State &state)
{
    benchsupport::setPlainTextReference(state, corpus().text);
}

// less at the end of the exported text, in a terminal of its own, quitting at once.
void BM_LessPlusG(benchmark::State &state)
{
    Corpus &c = corpus();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("script"),
                {QStringLiteral("-qfc"), QStringLiteral("less +G '%1'").arg(c.gbkFile), QStringLiteral("/dev/null")});
        p.waitForStarted();
        p.write("q");
        p.waitForFinished(60000);
    }
}

BENCHMARK(BM_SetPlainTextReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TextPaneCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReaderPageSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReaderScrollSteps)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReaderCtrlEnd)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LessPlusG)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

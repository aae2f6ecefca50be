// A 50 MB GBK text item in ZelvaneBrowser: from the click (gotoBookID with display) to the text painted in the
// reading pane, and the memory that adds; beside it, QTextDocument::setPlainText of the same text as the
// reference for a whole text in place. The text's bytes are left in <tmp>/browser_text.gbk for
// `iconv -f GB18030 -t UTF-8` as the outside reference.
#include "benchsupport.h"
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "store/ctreebook.h"

#include <QApplication>
#include <QFile>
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
    for (int i = 1; platform::toAnsi(text).size() < kBytes || i == 1; ++i) {
        QString block;
        for (int j = 0; j < 10000; ++j)
            block += line.arg(i * 10000 + j);
        text += block;
        if (text.size() > kBytes)
            break;
    }
    QByteArray bytes = platform::toAnsi(text).left(kBytes);
    c.text = platform::fromAnsi(bytes);
    QFile out(c.dir.filePath(QStringLiteral("browser_text.gbk")));
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    c.library = c.dir.filePath(QStringLiteral("big.mdb"));
    ctreebook b;
    b.createBookMDB(c.library);
    b.openDB(c.library);
    c.id = b.insertOrUpdateBin(1, QStringLiteral("长篇"), bytes, static_cast<qint32>(bytes.size()),
                               QStringLiteral("txt"), 0);
    b.closeDB();
    std::fprintf(stderr, "text bytes for iconv: %s\n", qPrintable(out.fileName()));
    return c;
}

void BM_ClickToTextInPlace(benchmark::State &state)
{
    Corpus &c = corpus();
    platform::setAppPath(c.dir.path());
    ModUI::prepareBrowserProcess();
    FormZelvaneBrowser w;
    w.show();
    w.formLoad(c.library);
    QApplication::processEvents();
    const long before = benchsupport::rssKb();
    for (auto _ : state) {
        w.gotoBookID(1, true, false); // the root: the reading pane empties
        QApplication::processEvents();
        w.gotoBookID(c.id, true, false);
        QApplication::processEvents();
        w.rt1->repaint();
    }
    state.counters["chars"] = static_cast<double>(w.rt1->document()->characterCount());
    state.counters["rss_added_MB"] = static_cast<double>(benchsupport::rssKb() - before) / 1024.0;
}

void BM_SetPlainTextReference(benchmark::State &state)
{
    benchsupport::setPlainTextReference(state, corpus().text);
}

// The same into a shown text box: the document plus the box's own layout of it, which the reading pane pays too.
void BM_TextEditSetPlainText(benchmark::State &state)
{
    Corpus &c = corpus();
    QTextEdit box;
    box.resize(600, 400);
    box.show();
    QApplication::processEvents();
    for (auto _ : state) {
        box.clear();
        box.setPlainText(c.text);
        QApplication::processEvents();
        box.repaint();
    }
}

// Decoding the stored bytes alone (the code page conversion the display does first).
void BM_DecodeAnsi(benchmark::State &state)
{
    Corpus &c = corpus();
    const QByteArray bytes = platform::toAnsi(c.text);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::fromAnsi(bytes).size());
}

BENCHMARK(BM_DecodeAnsi)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_TextEditSetPlainText)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SetPlainTextReference)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_ClickToTextInPlace)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

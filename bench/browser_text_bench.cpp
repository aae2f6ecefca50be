// A GBK text item of 5 MB and of 50 MB in ZelvaneBrowser's text pane, in one run side by side: from the click
// (gotoBookID with display) to the first screen drawn, the longest stall of the event loop while the rest is
// read, a saved place at 90 % reached, and the memory added; against QTextDocument::setPlainText of the decoded
// text, `iconv -f GB18030 -t UTF-8` of the whole file and `less +G` on it (see bench/textpane.h).
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "platform/apppath.h"
#include "textpane.h"

#include <QApplication>

namespace {
void BM_BrowserTextPane(benchmark::State &state)
{
    textpane::Corpus &c = textpane::corpus(static_cast<int>(state.range(0)));
    platform::setAppPath(c.dir.path());
    ModUI::prepareBrowserProcess();
    FormZelvaneBrowser w;
    w.resize(1270, 880);
    w.show();
    w.formLoad(c.library);
    QApplication::processEvents();
    textpane::measure(
        state, w.rt1, [&w](qint32 id) { w.gotoBookID(id, true, false); },
        [&w] { w.gotoBookID(1, true, false); }); // the root: the reading pane empties
}

BENCHMARK(BM_BrowserTextPane)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

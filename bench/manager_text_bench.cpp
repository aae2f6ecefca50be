// The same figures as bench/browser_text_bench.cpp in ZelvaneManager's text pane: a GBK text item of 5 MB and
// of 50 MB shown by the tree's double click path (showID), in one run side by side (see bench/textpane.h).
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"
#include "textpane.h"

#include <QApplication>

namespace {
void BM_ManagerTextPane(benchmark::State &state)
{
    textpane::Corpus &c = textpane::corpus(static_cast<int>(state.range(0)));
    platform::setAppPath(c.dir.path());
    ModUI::prepareProcess();
    FormZelvaneManager w;
    w.resize(1270, 880);
    w.show();
    w.formLoad(c.library, nullptr);
    QApplication::processEvents();
    textpane::measure(
        state, w.rt1, [&w](qint32 id) { w.showID(id); }, [&w] { w.cmedia()->setCtlOff(nullptr); });
}

BENCHMARK(BM_ManagerTextPane)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

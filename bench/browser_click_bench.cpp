// ZelvaneBrowser: a real click on a text item's row in the tree to the first paint of its text in the pane,
// for a GBK novel of 50 KB and of 50 MB, stored compressed and as it is, with each step's share (see
// bench/clickpane.h). Run it from a release build: `browser_click_bench --benchmark_counters_tabular=true`.
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModUIBrowser.h"
#include "clickpane.h"
#include "platform/apppath.h"

#include <QApplication>

namespace {
clickpane::Program &browser()
{
    static clickpane::Program *p = [] {
        clickpane::Library &l = clickpane::library();
        platform::setAppPath(l.dir.path());
        ModUI::prepareBrowserProcess();
        auto *w = new FormZelvaneBrowser; // lives to the end: torn down with the application
        w->resize(1270, 880);
        w->show();
        w->formLoad(l.path);
        w->gotoBookID(l.preface, true, false);
        QApplication::processEvents();
        auto *program = new clickpane::Program;
        program->tree = w->tvw1;
        program->pane = w->rt1;
        program->folder = l.dir.path();
        program->click = [w](QPoint at, const std::function<void()> &) {
            QTest::mouseClick(w->tvw1->viewport(), Qt::LeftButton, {}, at);
        };
        program->contentShown = clickpane::contentShownIn(w->ListView1, w->rt1);
        return program;
    }();
    return *p;
}

void BM_BrowserClickToText(benchmark::State &state)
{
    clickpane::measure(state, "browser", browser());
}

BENCHMARK(BM_BrowserClickToText)->Apply(clickpane::clickCases);
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

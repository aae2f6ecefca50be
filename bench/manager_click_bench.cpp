// ZelvaneManager: a real double click on a text item's row in the tree to the first paint of its text in the
// pane, for a GBK novel of 50 KB and of 50 MB, stored compressed and as it is, with each step's share (see
// bench/clickpane.h). Timed from the double click; the first click before it is given on its own. Run it from
// a release build: `manager_click_bench --benchmark_counters_tabular=true`.
#include "clickpane.h"
#include "manager/FormZelvaneManager.h"
#include "manager/ModUIMain.h"
#include "platform/apppath.h"

#include <QApplication>

namespace {
clickpane::Program &manager()
{
    static clickpane::Program *p = [] {
        clickpane::Library &l = clickpane::library();
        platform::setAppPath(l.dir.path());
        ModUI::prepareProcess();
        auto *w = new FormZelvaneManager; // lives to the end: torn down with the application
        w->resize(1270, 880);
        w->show();
        w->formLoad(l.path, nullptr);
        w->gotoBookID(l.preface, true);
        QApplication::processEvents();
        auto *program = new clickpane::Program;
        program->tree = w->tvw1;
        program->pane = w->rt1;
        program->folder = l.dir.path();
        program->click = [w](QPoint at, const std::function<void()> &between) {
            QWidget *rows = w->tvw1->viewport();
            QTest::mouseClick(rows, Qt::LeftButton, {}, at);
            if (between)
                between();
            QTest::mouseDClick(rows, Qt::LeftButton, {}, at);
            QTest::mouseRelease(rows, Qt::LeftButton, {}, at);
        };
        program->contentShown = clickpane::contentShownIn(w->ListView1, w->rt1);
        return program;
    }();
    return *p;
}

void BM_ManagerClickToText(benchmark::State &state)
{
    clickpane::measure(state, "manager", manager());
}

BENCHMARK(BM_ManagerClickToText)->Apply(clickpane::clickCases);
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

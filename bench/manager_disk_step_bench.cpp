// A disk step of a file pane command (or an import's look) whose work takes no time: what the user waits for the
// wait's own machinery, which ends when its worker does.
#include "benchsupport.h"

#include "ui/FilePaneDiskJob.h"

#include <QWidget>

#include <optional>

namespace {
void BM_DiskStepOfNoWork(benchmark::State &state)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    FilePaneDiskJob job(&window, &window, [](const QString &) {});
    for (auto _ : state) {
        const std::optional<int> answer = job.run<int>(QStringLiteral("正在查看…"), [] { return 1; });
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_DiskStepOfNoWork)->Unit(benchmark::kMillisecond)->Iterations(200);
} // namespace

int main(int argc, char **argv)
{
    return benchsupport::runOffscreen(argc, argv);
}

// Loading a combo history from the settings, read once from the file.
#include "common/Settings.h"
#include "common/clsFilePath.h"

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// QComboBox needs a QApplication and a process may hold only one, so it is static: made on the
// first run, on the offscreen platform, and reused by the Arg(1000) run.
static void BM_ComboLoadFromIni(benchmark::State &state)
{
    int argc = 1;
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    QTemporaryDir dir;
    Settings ini;
    ini.load(dir.filePath("ZelvaneManager.INI"));
    clsFilePath fp;
    QComboBox combo;
    for (int i = 0; i < state.range(0); ++i)
        combo.addItem(QStringLiteral("/书库/第%1号书库.mdb").arg(i));
    fp.comboSaveToIni(&combo, ini, QStringLiteral("批量处理文件目录表"));
    if (!ini.save())
        state.SkipWithError("the settings were not saved");
    // Saving and then loading the file means the timed loop reads the history as parsed from disk,
    // not as it was just set in memory.
    ini.load(ini.path());
    for (auto _ : state) {
        // A fresh combo each round, so every load fills an empty box.
        QComboBox back;
        fp.comboLoadFromIni(&back, ini, QStringLiteral("批量处理文件目录表"));
        benchmark::DoNotOptimize(back.count());
    }
}
BENCHMARK(BM_ComboLoadFromIni)->Arg(20)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

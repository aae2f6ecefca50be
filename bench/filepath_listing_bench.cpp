// Listing and walking large folders, as a folder import does: one folder of 10 000 files (names mixed in
// case and script, so the sort does real work) and a tree of 100 folders of 100 files each.
#include "common/clsFilePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
void touch(const QString &path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
}

// Built on the first call, which the static flag records; later calls only return the same folder,
// shared by all three benchmarks and kept until the process ends.
const QTemporaryDir &fixture()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        QDir().mkpath(dir.path() + "/flat");
        // Names vary in case and extension: i=1 gives Book第7919章.txt and i=3 gives Book第3757章.doc.
        // Since 7919 shares no factor with 10000, the numbers 0 to 9999 each appear once and no
        // name repeats; two thirds of the files end in txt.
        for (int i = 0; i < 10000; ++i)
            touch(dir.path() + QStringLiteral("/flat/%1第%2章.%3")
                                   .arg(i % 2 ? "Book" : "book")
                                   .arg((i * 7919) % 10000)
                                   .arg(i % 3 ? "txt" : "doc"));
        // Ten a-folders with ten b-folders each, for example d=23 gives tree/a3/b23, so 100
        // folders of 100 files make the 10000 items counted by BM_pathTotalSize.
        for (int d = 0; d < 100; ++d) {
            const QString sub = dir.path() + QStringLiteral("/tree/a%1/b%2").arg(d % 10).arg(d);
            QDir().mkpath(sub);
            for (int i = 0; i < 100; ++i)
                touch(sub + QStringLiteral("/f%1.txt").arg(i));
        }
    }
    return dir;
}

void BM_getAllFnameInPath(benchmark::State &state)
{
    // Fetching the folder before the loop keeps the fixture's one-time build out of the timed
    // part.
    const QString folder = fixture().path() + "/flat";
    clsFilePath fp;
    for (auto _ : state) {
        // A new array each round, so every call starts from an empty list.
        vb::Array1<QString> names;
        benchmark::DoNotOptimize(fp.getAllFnameInPath(folder, QStringLiteral("txt"), names, true));
    }
    // Counts all 10000 files listed, though only the txt ones pass the filter.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_getAllFnameInPath)->Unit(benchmark::kMillisecond);

void BM_AllFiles(benchmark::State &state)
{
    clsFilePath fp;
    for (auto _ : state) {
        QString folder = fixture().path() + "/flat";
        vb::Array1<QString> names;
        benchmark::DoNotOptimize(fp.AllFiles(folder, names, false));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AllFiles)->Unit(benchmark::kMillisecond);

void BM_pathTotalSize(benchmark::State &state)
{
    const QString folder = fixture().path() + "/tree";
    clsFilePath fp;
    for (auto _ : state)
        benchmark::DoNotOptimize(fp.pathTotalSize(folder));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_pathTotalSize)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

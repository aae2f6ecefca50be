// The file-name sorts over one folder's worth of names: the exchange sort makes n²/2 comparisons.
#include "common/clsFilePath.h"

#include <benchmark/benchmark.h>

static vb::Array1<QString> folderNames(int n)
{
    // names starts with one empty QString ahead of the n generated paths, so it holds n + 1
    // entries while n is what the sort is told. k = (i * 7919) % n scatters the numbers: with n =
    // 200, i = 1 gives k = 119, and the name's three hanzi start at 119 % 19 = 5. Neither 200 nor
    // 2000 shares a factor with 7919, so every k from 0 to n-1 appears once.
    vb::Array1<QString> names{QString()};
    const QString hanzi = QStringLiteral("中国北京上海红楼梦西游记水浒传三国演义");
    for (int i = 0; i < n; ++i) {
        const int k = (i * 7919) % n;
        names.push_back(QStringLiteral("/书库/导入/") + hanzi.mid(k % hanzi.size(), 3) + QStringLiteral("第") +
                        QString::number(k) + QStringLiteral("章.txt"));
    }
    return names;
}

static void BM_SortByStr(benchmark::State &state)
{
    const auto names = folderNames(static_cast<int>(state.range(0)));
    clsFilePath fp;
    for (auto _ : state) {
        // A fresh copy each time, so every run sorts the same unsorted order, not the order the
        // previous run left.
        auto list = names;
        fp.sortfnamesByStr(list, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SortByStr)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_SortByNum(benchmark::State &state)
{
    const auto names = folderNames(static_cast<int>(state.range(0)));
    clsFilePath fp;
    for (auto _ : state) {
        auto list = names;
        fp.sortfnamesByNum(list, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SortByNum)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

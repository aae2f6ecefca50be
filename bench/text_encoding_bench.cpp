// The UTF-8 test reads a whole imported text file; it must stay cheap next to reading the file.
#include "common/clsFilePath.h"

#include <benchmark/benchmark.h>

namespace {
// Repeats the line until at least `bytes`, so the result can overshoot by up to one line; the
// reserve covers that overshoot.
QByteArray chineseUtf8(qsizetype bytes)
{
    const QByteArray line = QStringLiteral("第一章 这是一段用来测量的中文文字，含有标点。\r\n").toUtf8();
    QByteArray b;
    b.reserve(bytes + line.size());
    while (b.size() < bytes)
        b += line;
    return b;
}

void BM_binIsUTF8(benchmark::State &state)
{
    const QByteArray b = chineseUtf8(state.range(0));
    clsFilePath fp;
    for (auto _ : state)
        benchmark::DoNotOptimize(fp.binIsUTF8(b));
    // Bytes per iteration times iterations, so the report shows throughput to set against a file
    // read.
    state.SetBytesProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_binIsUTF8)->Arg(64 << 10)->Arg(4 << 20);

void BM_UTF82ANSI(benchmark::State &state)
{
    const QByteArray b = chineseUtf8(state.range(0));
    clsFilePath fp;
    for (auto _ : state) {
        // A fresh copy each run, so whatever the call does to its argument, the next call starts
        // from the original bytes.
        QByteArray copy = b;
        benchmark::DoNotOptimize(fp.UTF82ANSI(copy));
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}
BENCHMARK(BM_UTF82ANSI)->Arg(64 << 10)->Arg(4 << 20);
} // namespace

BENCHMARK_MAIN();

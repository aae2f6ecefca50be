// Throughput of the CRC calculator's table-driven byte step, per algorithm.
#include "common/clsCRC.h"

#include <benchmark/benchmark.h>

// range(0) is the algorithm handed to setAlgorithm and range(1) the buffer length: algorithms 1
// and 0 on 1 MiB measure throughput, and algorithm 1 on 64 bytes shows the cost of each call.
static void BM_CalculateBytes(benchmark::State &state)
{
    QByteArray data(static_cast<qsizetype>(state.range(1)), Qt::Uninitialized);
    // Fills every byte from its own index, so each run hashes the same input instead of whatever
    // memory held.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + 17);
    clsCRC crc;
    crc.setAlgorithm(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.CalculateBytes(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CalculateBytes)->ArgNames({"crc32", "bytes"})->Args({1, 1 << 20})->Args({0, 1 << 20})->Args({1, 64});

static void BM_CrcCcitt(benchmark::State &state)
{
    const QByteArray data(1 << 20, 'a');
    clsCRC crc;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc.CRC_CCITT(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_CrcCcitt);

BENCHMARK_MAIN();

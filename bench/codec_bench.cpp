// Throughput of the content codec over a 64 MiB mix of text and binary items, with gzip -6 on the same
// items in the same run for comparison. Counters: MB/s of plain bytes and ratio = stored / plain.
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

namespace {
constexpr qint64 totalBytes = qint64(64) << 20;

// Text items: Chinese and Latin lines in the ANSI code page, as imported texts are stored.
QByteArray textItem(QRandomGenerator &rng, int size)
{
    static const QByteArray words[] = {
        QByteArray::fromHex("b5e7d7d3cae9bfe2"), // 电子书库
        QByteArray::fromHex("b5dad2bbd5c2"),     // 第一章
        QByteArray("library "),
        QByteArray("chapter "),
        QByteArray("the "),
        QByteArray("reader "),
        QByteArray::fromHex("cbb5c3f7"), // 说明
        QByteArray(", "),
        QByteArray("\r\n"),
        QByteArray("2026 "),
        QByteArray("notes "),
    };
    QByteArray out;
    out.reserve(size + 16);
    while (out.size() < size)
        out.append(words[rng.bounded(int(std::size(words)))]);
    out.truncate(size);
    return out;
}

// Binary items: half already compressed (random bytes, like jpg or zip), half structured (like exe or bmp).
QByteArray binaryItem(QRandomGenerator &rng, int size, bool random)
{
    QByteArray out(size, '\0');
    if (random) {
        // fillRange writes size / 4 whole 32-bit words, so when size is not a multiple of 4 the
        // last one to three bytes keep the zero they were made with.
        rng.fillRange(reinterpret_cast<quint32 *>(out.data()), size / 4);
        return out;
    }
    // Each 64-byte stretch holds 48 bytes of its stretch number modulo 16, then 16 random bytes:
    // byte 130 is 2 (130 / 64 = 2), byte 100 is 1, byte 120 (120 % 64 = 56) is random.
    for (int i = 0; i < size; ++i)
        out[i] = static_cast<char>((i % 64 < 48) ? (i / 64) & 0x0F : rng.bounded(256));
    return out;
}

const std::vector<QByteArray> &items()
{
    // Built once, on the first call, by a static initialiser; the fixed seed 64 gives the same
    // items in every run, so all benchmarks see the same data.
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> v;
        QRandomGenerator rng(64);
        qint64 sum = 0;
        int k = 0;
        while (sum < totalBytes) {
            // bounded(2 << 20) gives 0 to 2097151, so an item holds 1 KiB to just over 2 MiB; the
            // clip to what is left makes the sum exactly totalBytes, e.g. 300 bytes left gives a
            // last item of 300.
            const int size = static_cast<int>(std::min<qint64>(1024 + rng.bounded(2 << 20), totalBytes - sum));
            // Two text items, then one random and one structured binary, in turn: about half the
            // items by count are text.
            switch (k++ % 4) {
            case 0:
            case 1:
                v.push_back(textItem(rng, size));
                break;
            case 2:
                v.push_back(binaryItem(rng, size, true));
                break;
            default:
                v.push_back(binaryItem(rng, size, false));
            }
            sum += size;
        }
        return v;
    }();
    return all;
}

// SetBytesProcessed gives the library's own bytes per second; the MB counter, as an
// iteration-invariant rate, is multiplied by the iterations and divided by the time, giving MB/s
// of plain bytes. Ratio 0.5 means half the plain size was stored.
void setCounters(benchmark::State &state, qint64 plain, qint64 stored)
{
    state.SetBytesProcessed(state.iterations() * plain);
    state.counters["MB"] = benchmark::Counter(double(plain) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = double(stored) / double(plain);
}

void BM_CodecEncode(benchmark::State &state)
{
    CompressZIt zip;
    items(); // made once, outside the timing
    qint64 plain = 0, stored = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counters describe one pass over the items and not the sum of
        // all passes.
        plain = stored = 0;
        for (const QByteArray &item : items()) {
            // Compression is asked for, but stored counts whatever bytes encode returned, whether
            // or not it kept them compressed.
            auto out = contentCodec::encode(item, true, zip);
            benchmark::DoNotOptimize(out);
            plain += item.size();
            stored += out->bytes.size();
        }
    }
    setCounters(state, plain, stored);
}

void BM_CodecDecode(benchmark::State &state)
{
    CompressZIt zip;
    std::vector<contentCodec::StoredContent> rows;
    qint64 plain = 0, stored = 0;
    // Every item is encoded once before the loop, so only decoding is timed below.
    for (const QByteArray &item : items()) {
        rows.push_back(*contentCodec::encode(item, true, zip));
        plain += item.size();
        stored += rows.back().bytes.size();
    }
    for (auto _ : state) {
        for (const auto &row : rows) {
            QByteArray out;
            // decode checks the result against the stored size and crc; any result but ok marks
            // the benchmark as skipped with an error.
            if (contentCodec::decode(row.bytes, row.zed, row.size, row.crc, zip, out) != contentCodec::ReadResult::ok)
                state.SkipWithError("damaged");
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state, plain, stored);
}

// A fresh library in a temporary folder, opened on b.
bool openLibrary(ctreebook &b, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    {
        // The maker lives in its own scope, so it is gone before b opens the same file.
        ctreebook maker;
        if (!maker.createBookMDB(path))
            return false;
    }
    return b.openDB(path);
}

// Encode and store every item into a new library: what an import costs beyond reading the files.
void BM_EncodeAndStore(benchmark::State &state)
{
    CompressZIt zip;
    items();
    qint64 plain = 0, stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before b, so b is destroyed first and the temporary folder is removed after it,
        // at the end of each pass.
        QTemporaryDir dir;
        ctreebook b;
        if (!openLibrary(b, dir)) {
            state.SkipWithError("no library");
            // Leaves the loop; the counters are still set from whatever the last pass counted.
            break;
        }
        plain = stored = 0;
        state.ResumeTiming();
        int k = 0;
        for (const QByteArray &item : items()) {
            const auto row = contentCodec::encode(item, true, zip);
            // All rows go under category 1; a returned id of 0 is taken as a failed insert.
            if (b.insertRec(1, QStringLiteral("item%1").arg(++k), QStringLiteral("bin"), row->bytes, row->size,
                            row->crc, row->zed, 32) == 0)
                state.SkipWithError("insert failed");
            plain += item.size();
            stored += row->bytes.size();
        }
        // Closing the library is kept out of the timing, as its making was.
        state.PauseTiming();
        b.closeDB();
        state.ResumeTiming();
    }
    setCounters(state, plain, stored);
}

// Read every item back through the checking reader.
void BM_ReadAndDecode(benchmark::State &state)
{
    CompressZIt zip;
    QTemporaryDir dir;
    ctreebook b;
    if (!openLibrary(b, dir)) {
        state.SkipWithError("no library");
        return;
    }
    qint64 plain = 0, stored = 0;
    std::vector<qint32> ids;
    // The library is filled once, untimed; the loop then times only reads by the kept ids.
    for (const QByteArray &item : items()) {
        const auto row = contentCodec::encode(item, true, zip);
        ids.push_back(b.insertRec(1, QStringLiteral("item"), QStringLiteral("bin"), row->bytes, row->size, row->crc,
                                  row->zed, 32));
        plain += item.size();
        stored += row->bytes.size();
    }
    for (auto _ : state) {
        for (const qint32 id : ids) {
            QByteArray out;
            // getNR's return is compared with the bytes it gave; a mismatch or an empty result
            // counts as a failed read.
            if (b.getNR(id, out) != out.size() || out.isEmpty())
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state, plain, stored);
}

// gzip -6: a gzip member per item, as gzip writes one file per item.
QByteArray gzip6(const QByteArray &in)
{
    z_stream zs{};
    // Window bits 15 + 16 ask for a 32 KB window and a gzip header and trailer instead of a zlib
    // one; level 6 and memLevel 8.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound on the output, so one Z_FINISH call fits it all; the buffer
    // is then cut to total_out.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, in.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray gunzip(const QByteArray &in, qsizetype size)
{
    z_stream zs{};
    // 15 + 16 makes inflate expect the gzip wrapper that gzip6 writes.
    inflateInit2(&zs, 15 + 16);
    // The output is sized to the known plain size, so one inflate call can fill it.
    QByteArray out(size, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return out;
}

void BM_Gzip6Compress(benchmark::State &state)
{
    items();
    qint64 plain = 0, stored = 0;
    for (auto _ : state) {
        plain = stored = 0;
        for (const QByteArray &item : items()) {
            const QByteArray out = gzip6(item);
            benchmark::DoNotOptimize(out);
            plain += item.size();
            stored += out.size();
        }
    }
    setCounters(state, plain, stored);
}

void BM_Gzip6Decompress(benchmark::State &state)
{
    std::vector<QByteArray> streams;
    qint64 plain = 0, stored = 0;
    for (const QByteArray &item : items()) {
        streams.push_back(gzip6(item));
        plain += item.size();
        stored += streams.back().size();
    }
    for (auto _ : state) {
        for (size_t i = 0; i < streams.size(); ++i) {
            // streams was built in the order of items(), so the same index gives each stream's
            // plain size.
            const QByteArray out = gunzip(streams[i], items()[i].size());
            benchmark::DoNotOptimize(out);
        }
    }
    setCounters(state, plain, stored);
}
} // namespace

// Every benchmark reports in milliseconds and runs for at least two seconds, so the 64 MiB pass
// repeats enough to average.
BENCHMARK(BM_CodecEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CodecDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeAndStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Gzip6Compress)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Gzip6Decompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();

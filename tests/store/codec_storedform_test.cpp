/*
 * Tests the stored-content path: a length-keyed scramble of the content's head, the CompressZIt
 * zlib wrapper, and contentCodec, whose encode returns a row (zed, size, crc, bytes) and whose
 * decode checks that row and answers ok or damaged. Cases run from the scramble and the wrapper up
 * to encode and decode, then to streams exchanged with plain zlib, damaged streams and compressors
 * used from several threads at once. Seeded random bytes and repeated text keep every content, and
 * so every failure, the same on each run.
 */
#include "store/CompressZIt.h"
#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/storedform.h"
#include "store/storehooks.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// The fixed seed gives the same bytes on each run, and bounded(256) can yield every byte value, so
// the result hardly compresses.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng.bounded(256));
    return bytes;
}

// Repeats one 36-byte sentence and cuts it to exactly size, which makes it highly compressible;
// size 40 builds 72 bytes and keeps 40, and size 0 gives an empty array because the loop never
// runs.
QByteArray textBytes(int size)
{
    QByteArray line("The library keeps every book whole. ");
    QByteArray out;
    while (out.size() < size)
        out.append(line);
    return out.left(size);
}

// Counts the positions where the two differ; b must be at least as long as a, which holds here
// because callers pass arrays of equal size.
int changedBytes(const QByteArray &a, const QByteArray &b)
{
    int n = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Short name for the length of the scrambled head, used to place cases just below, at and above
// it.
constexpr int C = storedform::scrambleCount;
} // namespace

// For lengths 0 to 4999 the key is never zero, and adding scrambleModulus to a length gives the
// same key, so only the length modulo scrambleModulus chooses it.
TEST(Scramble, KeyByteIsNeverZeroAndComesFromLengthAlone)
{
    for (int64_t n = 0; n < 5000; ++n) {
        const uint8_t k = contentCodec::keyByte(n);
        ASSERT_NE(k, 0) << n;
        ASSERT_EQ(k, contentCodec::keyByte(n + storedform::scrambleModulus)) << n;
    }
}

TEST(Scramble, ChangesBytesOneToCountAndNeverTheFirst)
{
    struct Case
    {
        int size;
        int changed;
    };
    // A content not longer than the count changes every byte but the first; a longer one exactly C.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {C - 1, C - 2}, {C, C - 1}, {C + 1, C}, {C + 2, C}, {5000, C}};
    // Worked case: size C+2 expects C changed bytes, at positions 1 to C, while byte C+1 stays as
    // it was.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray plain(c.size, 'x');
        QByteArray bytes = plain;
        contentCodec::scramble(bytes, c.size);
        ASSERT_EQ(bytes.size(), plain.size());
        EXPECT_EQ(changedBytes(plain, bytes), c.changed);
        if (c.size > 0) {
            EXPECT_EQ(bytes[0], plain[0]);
        }
        // Every byte after the changed range must be untouched, so the scramble reaches no further
        // than its count.
        for (int i = c.changed + 1; i < c.size; ++i)
            ASSERT_EQ(bytes[i], plain[i]) << i;
        // A second scramble with the same length gives back the plain bytes, so the scramble is
        // its own inverse.
        contentCodec::scramble(bytes, c.size);
        EXPECT_EQ(bytes, plain);
    }
}

TEST(Scramble, StopsAtTheEndOfAShortArrayAndIgnoresNegativeLength)
{
    QByteArray bytes("abc");
    contentCodec::scramble(bytes, 1000); // n larger than the array: stops at its end
    EXPECT_EQ(bytes.size(), 3);
    EXPECT_EQ(bytes[0], 'a');
    // The last byte of the three-byte array still changes, so a length beyond the array is cut at
    // its end and not skipped.
    EXPECT_NE(bytes[2], 'c');
    QByteArray untouched("abc");
    // A negative length leaves every byte as it was.
    contentCodec::scramble(untouched, -5);
    EXPECT_EQ(untouched, QByteArray("abc"));
}

TEST(CompressZIt, CompressesAndDecompressesWithSizes)
{
    CompressZIt zip;
    const QByteArray plain = textBytes(10000);
    QByteArray data = plain;
    // CompressData replaces the array's content with the stream and records both sizes.
    ASSERT_EQ(zip.CompressData(data), Z_OK);
    EXPECT_EQ(zip.OriginalSize(), 10000);
    EXPECT_EQ(zip.CompressedSize(), data.size());
    EXPECT_LT(data.size(), plain.size());
    // Saved because the next call replaces data; after decompressing, the sizes still describe the
    // stream read.
    const int streamSize = data.size();
    // Decompressing needs the original size, given here as the known 10000.
    ASSERT_EQ(zip.DecompressData(data, 10000), Z_OK);
    EXPECT_EQ(data, plain);
    EXPECT_EQ(zip.OriginalSize(), 10000);
    EXPECT_EQ(zip.CompressedSize(), streamSize);
}

TEST(CompressZIt, OneByteOrNoneIsNotCompressed)
{
    CompressZIt zip;
    QByteArray one("x");
    // One byte answers Z_OK yet stays as it was, so only sizes of zero tell the caller that no
    // stream was made.
    EXPECT_EQ(zip.CompressData(one), Z_OK);
    EXPECT_EQ(one, QByteArray("x"));
    EXPECT_EQ(zip.OriginalSize(), 0);
    EXPECT_EQ(zip.CompressedSize(), 0);
}

TEST(CompressZIt, DecompressFailuresAnswerZlibErrorAndLeaveTheArray)
{
    QByteArray stream = textBytes(5000);
    CompressZIt zip;
    ASSERT_EQ(zip.CompressData(stream), Z_OK);
    QByteArray corrupt = stream;
    // XOR with 0x5A changes one byte in the middle of the stream.
    corrupt[corrupt.size() / 2] = static_cast<char>(corrupt[corrupt.size() / 2] ^ 0x5A);

    struct Case
    {
        const char *name;
        QByteArray input;
        int32_t origSize;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 10},
        {"one byte", QByteArray("x"), 10},
        {"corrupt stream", corrupt, 5000},
        {"truncated stream", stream.left(stream.size() / 2), 5000},
        {"size too small", stream, 4000},
        {"negative size", stream, -1},
        {"size beyond any content", stream, std::numeric_limits<int32_t>::max()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.input;
        QByteArray earlier = textBytes(300);
        // Compressing first leaves nonzero sizes before each failing call, so the checks below
        // prove that a failure resets them to zero.
        zip.CompressData(earlier); // sizes from an earlier call must not survive a failure
        EXPECT_NE(zip.DecompressData(data, c.origSize), Z_OK);
        // A failed decompress leaves the caller's array exactly as it came in.
        EXPECT_EQ(data, c.input);
        EXPECT_EQ(zip.OriginalSize(), 0);
        EXPECT_EQ(zip.CompressedSize(), 0);
    }
}

TEST(CompressZIt, LargerOrigSizeGivesWhatTheStreamHolds)
{
    CompressZIt zip;
    QByteArray data = textBytes(3000);
    ASSERT_EQ(zip.CompressData(data), Z_OK);
    // An original size above the true one still yields only the 3000 bytes the stream holds, and
    // OriginalSize reports 3000, not 9000.
    ASSERT_EQ(zip.DecompressData(data, 9000), Z_OK);
    EXPECT_EQ(data, textBytes(3000));
    EXPECT_EQ(zip.OriginalSize(), 3000);
}

TEST(CompressZIt, StringFormRoundTripsChineseText)
{
    CompressZIt zip;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("书库第%1行：电子书。\r\n").arg(i);
    const QString original = text;
    // The string form round-trips text that is not ASCII; the size for DecompressString is read
    // from OriginalSize after compressing.
    ASSERT_EQ(zip.CompressString(text), Z_OK);
    EXPECT_NE(text, original);
    const int32_t origSize = zip.OriginalSize();
    ASSERT_EQ(zip.DecompressString(text, origSize), Z_OK);
    EXPECT_EQ(text, original);
    QString notAStream = QStringLiteral("书库");
    // A short string that is no stream fails and is left unchanged.
    EXPECT_NE(zip.DecompressString(notAStream, 100), Z_OK);
    EXPECT_EQ(notAStream, QStringLiteral("书库"));
}

TEST(CompressZIt, SystemErrorTextsAndAbout)
{
    EXPECT_FALSE(CompressZIt::WinAPIError(2).isEmpty()); // no such file
    // A code with no system message gives an empty string rather than a placeholder.
    EXPECT_TRUE(CompressZIt::WinAPIError(987654).isEmpty());
    QString shown;
    int buttons = -1;
    // The hook records the prompt and buttons in place of a dialog; it is cleared afterwards so
    // that later tests do not see it.
    storehooks::setMessageBox([&](const QString &prompt, int b, const QString &) {
        shown = prompt;
        buttons = b;
        return storehooks::vbOK;
    });
    CompressZIt::About();
    storehooks::setMessageBox(nullptr);
    // The About text names the zlib version reported at run time.
    EXPECT_TRUE(shown.contains(QString::fromLatin1(zlibVersion())));
    EXPECT_EQ(buttons, storehooks::vbInformation);
}

TEST(ContentCodec, CompressesFromTwoHundredFiftySixBytesWhenAllowed)
{
    CompressZIt zip;
    struct Case
    {
        int size;
        bool allowed;
        bool zed;
    };
    // Compression happens only when it is allowed and the content is at least 256 bytes: 255 stays
    // plain, 256 compresses, and 256 not allowed stays plain.
    const Case cases[] = {{0, true, false},    {1, true, false},     {255, true, false},    {256, true, true},
                          {256, false, false}, {100000, true, true}, {100000, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.allowed ? " allowed" : " not allowed"));
        const QByteArray plain = textBytes(c.size);
        const auto stored = contentCodec::encode(plain, c.allowed, zip);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->zed, c.zed);
        EXPECT_EQ(stored->size, c.size);
        QByteArray scrambled = plain;
        contentCodec::scramble(scrambled, c.size);
        EXPECT_EQ(stored->crc, Modcrc32::crc32(scrambled)); // over the scrambled bytes, compressed or not
        if (!c.zed) {
            // An uncompressed row stores exactly the scrambled content.
            EXPECT_EQ(stored->bytes, scrambled);
        }
        QByteArray back;
        ASSERT_EQ(contentCodec::decode(stored->bytes, stored->zed, stored->size, stored->crc, zip, back),
                  contentCodec::ReadResult::ok);
        EXPECT_EQ(back, plain);
    }
}

TEST(ContentCodec, IncompressibleContentKeepsLongerStreamAndReadsBack)
{
    CompressZIt zip;
    for (const int size : {256, 300, 700, 70000}) {
        const QByteArray plain = randomBytes(size, size);
        const auto stored = contentCodec::encode(plain, true, zip);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->zed);
        // Random content gives a stream longer than itself, and encode still keeps it compressed
        // (zed stays true).
        EXPECT_GT(stored->bytes.size(), size);
        QByteArray back;
        ASSERT_EQ(contentCodec::decode(stored->bytes, true, size, stored->crc, zip, back),
                  contentCodec::ReadResult::ok);
        EXPECT_EQ(back, plain);
    }
}

TEST(ContentCodec, DamagedRowsAreReportedNeverReturned)
{
    CompressZIt zip;
    const QByteArray text = textBytes(4000);
    // The same 4000 bytes encoded twice: compressed, because 4000 is at least 256 and compression
    // is allowed, and plain, because it is not allowed.
    const auto packed = *contentCodec::encode(text, true, zip);
    const auto plain = *contentCodec::encode(text, false, zip);
    ASSERT_TRUE(packed.zed);
    ASSERT_FALSE(plain.zed);
    // Takes its array by value, so each case flips a bit in its own copy and the rows above stay
    // intact.
    auto flipped = [](QByteArray b, qsizetype at) {
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };

    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool zed;
        int64_t size;
        int32_t crc;
    };
    // Each case changes just one of bytes, zed, size or crc from a good row, and every one must
    // read as damaged.
    const Case cases[] = {
        {"stream byte flipped", flipped(packed.bytes, packed.bytes.size() / 2), true, 4000, packed.crc},
        {"stream truncated", packed.bytes.left(packed.bytes.size() - 10), true, 4000, packed.crc},
        {"stream says more than it holds", packed.bytes, true, 4001, packed.crc},
        {"stream says less than it holds", packed.bytes, true, 3999, packed.crc},
        {"stream crc wrong", packed.bytes, true, 4000, packed.crc ^ 1},
        {"plain byte flipped", flipped(plain.bytes, 2000), false, 4000, plain.crc},
        {"plain scrambled byte flipped", flipped(plain.bytes, 5), false, 4000, plain.crc},
        {"plain truncated", plain.bytes.left(3999), false, 4000, plain.crc},
        {"plain size lied down", plain.bytes, false, 3000, plain.crc},
        {"plain crc wrong", plain.bytes, false, 4000, plain.crc + 1},
        {"plain row marked compressed", plain.bytes, true, 4000, plain.crc},
        {"stream row marked plain", packed.bytes, false, packed.bytes.size(), packed.crc},
        {"negative size", plain.bytes, false, -1, plain.crc},
        {"size beyond limit", plain.bytes, false, storedform::maxContentSize + 1, plain.crc},
        {"huge size in stream", packed.bytes, true, int64_t(1) << 40, packed.crc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with text in out proves that a damaged read also empties the output.
        QByteArray out("left over");
        EXPECT_EQ(contentCodec::decode(c.bytes, c.zed, c.size, c.crc, zip, out), contentCodec::ReadResult::damaged);
        EXPECT_TRUE(out.isEmpty());
    }
    // A plain row may hold more than its size: only the first size bytes are the content.
    QByteArray out;
    EXPECT_EQ(contentCodec::decode(plain.bytes + "tail", false, 4000, plain.crc, zip, out),
              contentCodec::ReadResult::ok);
    EXPECT_EQ(out, text);
}

TEST(ContentCodec, DecodingInTwoStepsGivesTheBytesFirstAndTheSameVerdictAfter)
{
    CompressZIt zip;
    auto flipped = [](QByteArray b, qsizetype at) {
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    // Sizes around the scrambled head, whose CRC is taken before it is undone.
    for (const int size : {1, C, C + 1, C + 2, 4000}) {
        for (const bool mayCompress : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (mayCompress ? " compressed" : " plain"));
            const QByteArray text = textBytes(size);
            const auto row = *contentCodec::encode(text, mayCompress, zip);
            QByteArray out;
            uint32_t headCrc = 0;
            // decodeUnchecked gives the bytes and the CRC of the scrambled head without judging
            // them; matchesCrc then gives the verdict that decode would give.
            ASSERT_EQ(contentCodec::decodeUnchecked(row.bytes, row.zed, row.size, zip, out, headCrc),
                      contentCodec::ReadResult::ok);
            EXPECT_EQ(out, text);
            EXPECT_TRUE(contentCodec::matchesCrc(out, headCrc, row.crc));
            // A row CRC off by one bit is refused.
            EXPECT_FALSE(contentCodec::matchesCrc(out, headCrc, row.crc ^ 1));
            // Only plain rows go on to the flipped-byte checks below.
            if (row.zed)
                continue;
            // A stored byte changed in the head or after it: the bytes come, the check refuses them.
            for (const qsizetype at : {qsizetype(0), qsizetype(size / 2), qsizetype(size - 1)}) {
                ASSERT_EQ(contentCodec::decodeUnchecked(flipped(row.bytes, at), false, row.size, zip, out, headCrc),
                          contentCodec::ReadResult::ok);
                EXPECT_FALSE(contentCodec::matchesCrc(out, headCrc, row.crc)) << at;
            }
        }
    }
    // A stream that cannot give the content gives no bytes at all.
    const auto packed = *contentCodec::encode(textBytes(4000), true, zip);
    QByteArray out("left over");
    uint32_t headCrc = 0;
    // A stream cut to 100 bytes cannot give 4000, so the answer is damaged and no bytes come back.
    EXPECT_EQ(contentCodec::decodeUnchecked(packed.bytes.left(100), true, 4000, zip, out, headCrc),
              contentCodec::ReadResult::damaged);
    EXPECT_TRUE(out.isEmpty());
}

namespace {
// zlib's own stream of `in` at its default level, as every library written before libdeflate holds.
QByteArray zlibCompress(const QByteArray &in)
{
    // compressBound gives the largest possible output, so one compress call suffices; n then holds
    // the real length and the array is cut to it.
    uLongf n = compressBound(static_cast<uLong>(in.size()));
    QByteArray out(static_cast<qsizetype>(n), '\0');
    if (compress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(in.constData()),
                 static_cast<uLong>(in.size())) != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

// What plain zlib inflates `stream` to, given room for `size` bytes; empty on any zlib error.
QByteArray zlibUncompress(const QByteArray &stream, int size)
{
    // size serves as the output room: a stream that inflates to more than this makes uncompress
    // fail, and the helper returns empty.
    QByteArray out(size, '\0');
    uLongf n = static_cast<uLongf>(size);
    if (uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(stream.constData()),
                   static_cast<uLong>(stream.size())) != Z_OK)
        return {};
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

struct Content
{
    const char *name;
    QByteArray bytes;
};

std::vector<Content> contents()
{
    QByteArray gbk;
    // Repeats a 16-byte sequence until the content reaches 200000 bytes, which comes out exact
    // because 200000 is 12500 times 16.
    while (gbk.size() < 200000)
        gbk += QByteArray::fromHex("b5e7d7d3cae9bfe2b5dad2bbd5c20d0a"); // 电子书库第一章\r\n
    return {{"shortest compressed", textBytes(256)},
            {"text", textBytes(100000)},
            {"GBK text", gbk},
            {"random", randomBytes(70000, 7)},
            {"more than one block of random", randomBytes(300000, 8)},
            {"zeros", QByteArray(1 << 20, '\0')}};
}
} // namespace

TEST(ContentCodec, StoredStreamsAreZlibBothWays)
{
    CompressZIt zip;
    for (const Content &c : contents()) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.bytes.size());
        QByteArray scrambled = c.bytes;
        contentCodec::scramble(scrambled, n);

        // Written by the codec, read by plain zlib.
        const auto stored = contentCodec::encode(c.bytes, true, zip);
        ASSERT_TRUE(stored && stored->zed);
        // Plain zlib inflates the codec's stream to the scrambled bytes, so the stored form is a
        // zlib stream of the content scrambled before compression.
        EXPECT_EQ(zlibUncompress(stored->bytes, n), scrambled);

        // Written by plain zlib, as older libraries hold, read by the codec.
        const QByteArray old = zlibCompress(scrambled);
        ASSERT_FALSE(old.isEmpty());
        QByteArray back;
        // The codec's CRC also fits zlib's stream because it is taken over the scrambled content,
        // not over the stream.
        ASSERT_EQ(contentCodec::decode(old, true, n, stored->crc, zip, back), contentCodec::ReadResult::ok);
        EXPECT_EQ(back, c.bytes);

        // And the codec's own stream through its own reader.
        back.clear();
        ASSERT_EQ(contentCodec::decode(stored->bytes, true, n, stored->crc, zip, back), contentCodec::ReadResult::ok);
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(ContentCodec, StoredSizeStaysCloseToZlib)
{
    // Libraries must not grow: all together at most 2% beyond zlib's default level.
    CompressZIt zip;
    qint64 ours = 0, zlibs = 0;
    for (const Content &c : contents()) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.bytes;
        ASSERT_EQ(zip.CompressData(data), Z_OK);
        // Sizes are summed over all contents, so one content may exceed zlib's size as long as the
        // total stays within the bound.
        ours += data.size();
        zlibs += zlibCompress(c.bytes).size();
    }
    // Worked bound: if zlib's streams total 100000 bytes, the codec's may total at most 102000.
    EXPECT_LE(double(ours), double(zlibs) * 1.02);
}

TEST(ContentCodec, DamagedStreamsFromEitherWriterAreReported)
{
    CompressZIt zip;
    const QByteArray text = textBytes(50000);
    QByteArray scrambled = text;
    contentCodec::scramble(scrambled, text.size());
    // The CRC is computed here, apart from encode, so that both streams are checked against the
    // same value.
    const int32_t crc = Modcrc32::crc32(scrambled);
    // One stream from the codec and one from plain zlib, both of the same scrambled content.
    const QByteArray streams[] = {contentCodec::encode(text, true, zip)->bytes, zlibCompress(scrambled)};
    auto flipped = [](QByteArray b, qsizetype at) {
        b[at] = static_cast<char>(b[at] ^ 0x20);
        return b;
    };
    for (const QByteArray &s : streams) {
        const qsizetype end = s.size();
        struct Case
        {
            const char *name;
            QByteArray bytes;
            int64_t size;
        };
        const Case cases[] = {
            {"truncated by one byte", s.left(end - 1), 50000},
            {"truncated to half", s.left(end / 2), 50000},
            {"header byte flipped", flipped(s, 0), 50000},
            {"body byte flipped", flipped(s, end / 2), 50000},
            {"checksum byte flipped", flipped(s, end - 1), 50000},
            {"size one short", s, 49999},
            {"size one long", s, 50001},
            {"size zero", s, 0},
        };
        for (const Case &c : cases) {
            // Comparing addresses tells which of the two streams this case damaged.
            SCOPED_TRACE(testing::Message() << (&s == &streams[0] ? "codec stream, " : "zlib stream, ") << c.name);
            QByteArray out("left over");
            EXPECT_EQ(contentCodec::decode(c.bytes, true, c.size, crc, zip, out), contentCodec::ReadResult::damaged);
            EXPECT_TRUE(out.isEmpty());
        }
    }
}

TEST(CompressZIt, EveryThreadCompressesAndInflatesOnItsOwn)
{
    // Workers each hold a codec object; the compression state behind them must not be shared.
    std::vector<std::thread> workers;
    // Atomic because every worker may add to it at the same time.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &failures] {
            CompressZIt zip;
            for (int i = 0; i < 40; ++i) {
                // Odd rounds use text whose length differs by thread and round, even rounds use
                // random bytes seeded by thread and round, so no two workers compress the same
                // input.
                const QByteArray plain = (i % 2) ? textBytes(1000 + 997 * i + t) : randomBytes(3000 + i, t * 100 + i);
                QByteArray data = plain;
                // Each stream must inflate correctly in plain zlib and in the worker's own object;
                // the short-circuit counts at most one failure per round.
                if (zip.CompressData(data) != Z_OK || zlibUncompress(data, plain.size()) != plain ||
                    zip.DecompressData(data, plain.size()) != Z_OK || data != plain)
                    ++failures;
            }
        });
    }
    // All workers are joined before the count is read, so every increment is seen.
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(failures.load(), 0);
}

/*
 * Checks Modcrc32 against the standard reflected CRC-32 in four ways: published check values, a
 * bit-by-bit reference on random data, zlib's crc32 over many lengths and alignments, and updates
 * made in parts. crc32 returns the 32 bits as a signed int32_t, so the tests cast it to uint32_t
 * before comparing with unsigned references. crc32Update takes and returns the unsigned running
 * value, starting from 0. A null pointer or a negative length gives 0 from crc32 and leaves a
 * running value unchanged in crc32Update.
 */
#include "store/Modcrc32.h"

#include <QRandomGenerator>

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// Bit-by-bit CRC-32 (reflected 0xEDB88320, all-ones start, complemented), independent of any table.
uint32_t referenceCrc(const QByteArray &bytes)
{
    // All-ones start; the final complement undoes it, so empty input yields 0.
    uint32_t reg = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Each byte goes into the low 8 bits, which are shifted out one at a time, xoring the
        // polynomial whenever the dropped bit is 1.
        reg ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return ~reg;
}

// The bytes 0 to 255 in order, used as one of the check inputs.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}
} // namespace

TEST(Modcrc32, PublishedCheckValuesStoredAsSigned)
{
    // stored is the same 32 bits as crc, read as int32_t, which is what crc32 returns.
    struct Case
    {
        QByteArray input;
        uint32_t crc;
        int32_t stored;
    };
    // 0xCBF43926 is above INT32_MAX, so it comes back negative: 3421780262 − 4294967296 =
    // −873187034.
    const Case cases[] = {
        {QByteArray("123456789"), 0xCBF43926u, -873187034},
        {QByteArray(), 0u, 0},
        {allByteValues(), 0x29058C73u, 0x29058C73},
        {QByteArray("a"), 0xE8B7BE43u, static_cast<int32_t>(0xE8B7BE43u)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.left(16).toHex().toStdString());
        EXPECT_EQ(Modcrc32::crc32(c.input), c.stored);
        EXPECT_EQ(static_cast<uint32_t>(Modcrc32::crc32(c.input)), c.crc);
    }
}

TEST(Modcrc32, AgreesWithBitwiseReferenceOnRandomContents)
{
    // A fixed seed gives the same contents on every run.
    QRandomGenerator rng(20261212);
    for (const int size : {1, 2, 7, 255, 256, 4096, 100003}) {
        QByteArray bytes(size, '\0');
        for (char &c : bytes)
            c = static_cast<char>(rng.bounded(256));
        EXPECT_EQ(static_cast<uint32_t>(Modcrc32::crc32(bytes)), referenceCrc(bytes)) << size;
    }
}

TEST(Modcrc32, PointerFormMatchesArrayFormAndRefusesNothingness)
{
    const QByteArray text("the quick brown fox");
    // The pointer form over the same bytes must give the array form's CRC.
    EXPECT_EQ(Modcrc32::crc32(text.constData(), text.size()), Modcrc32::crc32(text));
    // A null pointer or a negative length yields 0 instead of reading any bytes.
    EXPECT_EQ(Modcrc32::crc32(nullptr, 10), 0);
    EXPECT_EQ(Modcrc32::crc32(text.constData(), -1), 0);
    Modcrc32::initCrc32Table(); // harmless after first use
    // The check value is unchanged after the table is set up a second time.
    EXPECT_EQ(Modcrc32::crc32(QByteArray("123456789")), -873187034);
}

TEST(Modcrc32, TakenInPartsItIsTheCrcOfTheWhole)
{
    const QByteArray text("123456789 and a little more after the check value");
    const auto whole = static_cast<uint32_t>(Modcrc32::crc32(text));
    // Cuts at 0 and at the full length leave one part empty; every split must chain to the CRC of
    // the whole.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(9), text.size() - 1, text.size()}) {
        const uint32_t head = Modcrc32::crc32Update(0, text.constData(), cut);
        EXPECT_EQ(Modcrc32::crc32Update(head, text.constData() + cut, text.size() - cut), whole) << cut;
    }
    // Nothing more leaves the CRC as it was.
    EXPECT_EQ(Modcrc32::crc32Update(whole, nullptr, 10), whole);
    // A zero length, like a null pointer, returns the running value unchanged.
    EXPECT_EQ(Modcrc32::crc32Update(whole, text.constData(), 0), whole);
}

// Long runs take the wide folding path: every length around its 256- and 64-byte steps, at every alignment
// within a cache line, from a zero and a running start, must give zlib's CRC.
TEST(Modcrc32, LongRunsAgreeWithZlibAtEveryLengthAndAlignment)
{
    QRandomGenerator rng(20261214);
    // Reads reach offsets up to 63 with up to 1100 bytes, and the first 4096 bytes also serve as
    // the long run below.
    QByteArray pool(4096 + 64, '\0');
    for (char &c : pool)
        c = static_cast<char>(rng.bounded(256));
    const auto zlibCrc = [](uint32_t start, const char *p, qsizetype n) {
        // zlib's crc32 takes and returns an unsigned running CRC, the same convention as
        // crc32Update.
        return static_cast<uint32_t>(::crc32(start, reinterpret_cast<const Bytef *>(p), static_cast<uInt>(n)));
    };
    // Offsets 0, 7, …, 63 each fall at a different position within 64 bytes.
    for (int offset = 0; offset < 64; offset += 7) {
        for (qsizetype n = 250; n <= 1100; ++n) {
            const char *p = pool.constData() + offset;
            // ASSERT stops at the first mismatch rather than reporting thousands of failures.
            ASSERT_EQ(static_cast<uint32_t>(Modcrc32::crc32(p, n)), zlibCrc(0, p, n)) << offset << ' ' << n;
            // A start that changes with n checks crc32Update when it continues from a running
            // value.
            const uint32_t running = 0x9E3779B9u ^ static_cast<uint32_t>(n);
            ASSERT_EQ(Modcrc32::crc32Update(running, p, n), zlibCrc(running, p, n)) << offset << ' ' << n;
        }
    }
    // A single changed bit anywhere in a long run changes the CRC.
    QByteArray run = pool.left(4096);
    const uint32_t clean = static_cast<uint32_t>(Modcrc32::crc32(run));
    for (const qsizetype at : {qsizetype(0), qsizetype(3), qsizetype(255), qsizetype(256), qsizetype(2049),
                               qsizetype(4032), qsizetype(4095)}) {
        // Flips bit 4 of one byte, and the xor two lines below restores it before the next
        // position.
        run[at] = static_cast<char>(run[at] ^ 0x10);
        EXPECT_NE(static_cast<uint32_t>(Modcrc32::crc32(run)), clean) << at;
        run[at] = static_cast<char>(run[at] ^ 0x10);
    }
}

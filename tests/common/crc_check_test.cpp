/*
 * Tests clsCRC, which computes the CRC-32 by default and, after setAlgorithm(0), a 16-bit CRC with
 * no initial or final value. It also offers CRC_CCITT, which starts at 0xFFFF and returns two
 * bytes with the high byte first. Calculate* returns an optional int32_t that is empty for empty
 * input, while Add* folds more bytes into the running register, read with Value(). Clear() empties
 * the register between runs, and switching the algorithm also resets it. The results are checked
 * against published check values and against plain bitwise loops written in the test.
 */
#include "common/clsCRC.h"

#include "testsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Published check values of the three parameter sets over the nine bytes "123456789".
constexpr uint32_t crc32Check = 0xCBF43926;
// Algorithm 0 yields this 16-bit value for "123456789".
constexpr int32_t xmodemCheck = 0x31C3;
const QByteArray ccittFalseCheck("\x29\xB1", 2);

TEST(CrcCheck, NewObjectComputesCrc32FromScratch)
{
    clsCRC crc;
    // A new object reports algorithm -1 yet computes CRC-32, as PublishedCheckValues shows.
    EXPECT_EQ(crc.Algorithm(), -1);
    EXPECT_EQ(crc.Value(), 0);
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.Algorithm(), 0);
    EXPECT_EQ(crc.Value(), 0);
}

TEST(CrcCheck, PublishedCheckValues)
{
    clsCRC crc;
    // The top bit of 0xCBF43926 is set, so its signed int32_t form is negative.
    EXPECT_EQ(crc.CalculateString("123456789"), static_cast<int32_t>(crc32Check)); // negative as signed
    EXPECT_LT(*crc.CalculateString("123456789"), 0);
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.CalculateString("123456789"), xmodemCheck);
    EXPECT_EQ(crc.CRC_CCITT("123456789"), ccittFalseCheck);
}

TEST(CrcCheck, TextsAreTakenAsAnsiBytes)
{
    clsCRC crc;
    const QByteArray gbk("\xD6\xD0\xCE\xC4", 4); // 中文
    // The QString is turned into local 8-bit bytes first, so its CRC equals that of the four given
    // bytes.
    EXPECT_EQ(crc.CalculateString(QStringLiteral("中文")), crc.CalculateBytes(gbk));
}

TEST(CrcCheck, ChunkedEqualsAtOnceOnRandomBuffers)
{
    // A fixed seed gives the same buffers and chunk sizes on every run.
    QRandomGenerator rng(20261212);
    for (int algorithm : {1, 0}) {
        clsCRC whole, chunked;
        whole.setAlgorithm(algorithm);
        chunked.setAlgorithm(algorithm);
        for (int round = 0; round < 200; ++round) {
            QByteArray data(rng.bounded(1, 5000), Qt::Uninitialized);
            for (char &c : data)
                c = static_cast<char>(rng.bounded(256));
            const auto expected = whole.CalculateBytes(data);
            // Only the chunked object needs Clear(); `whole` is reused across rounds through
            // Calculate*, so each Calculate* result cannot depend on earlier input.
            chunked.Clear();
            qsizetype at = 0;
            int32_t last = 0;
            while (at < data.size()) {
                // A length of 0 adds nothing, and one past the end is clipped by mid(). `at` then
                // passes size() and the loop ends.
                const qsizetype len = rng.bounded(0, 700);
                last = chunked.AddBytes(data.mid(at, len)); // zero-length chunks included
                at += len;
            }
            ASSERT_EQ(last, expected) << "algorithm " << algorithm << " round " << round;
            ASSERT_EQ(chunked.Value(), expected);
        }
    }
}

TEST(CrcCheck, Crc32MatchesAnIndependentBitwiseComputation)
{
    QRandomGenerator rng(7);
    QByteArray data(4096, Qt::Uninitialized);
    for (char &c : data)
        c = static_cast<char>(rng.bounded(256));
    // Reflected CRC-32 starts at all ones and complements at the end. (0u - (reg & 1)) is all ones
    // only when the low bit is set, so the polynomial is applied without a branch.
    uint32_t reg = 0xFFFFFFFF;
    for (const char c : data) {
        reg ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            reg = (reg >> 1) ^ (0xEDB88320u & (0u - (reg & 1)));
    }
    clsCRC crc;
    EXPECT_EQ(crc.CalculateBytes(data), static_cast<int32_t>(~reg));

    // This is the algorithm 0 reference: it starts at 0, shifts the high bit out with polynomial
    // 0x1021, keeps 16 bits and applies no final XOR.
    uint32_t x = 0;
    for (const char c : data) {
        x ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8;
        for (int i = 0; i < 8; ++i)
            x = (x & 0x8000) ? ((x << 1) ^ 0x1021) & 0xFFFF : (x << 1) & 0xFFFF;
    }
    crc.setAlgorithm(0);
    EXPECT_EQ(crc.CalculateBytes(data), static_cast<int32_t>(x));
}

TEST(CrcCheck, EmptyInputChangesNothingAndCalculatesNoValue)
{
    clsCRC crc;
    crc.AddString("abc");
    const int32_t before = crc.Value();
    // Adding empty input returns the current value unchanged. Calculating on empty input returns
    // no value at all, and CRC_CCITT of nothing is its start value 0xFFFF.
    EXPECT_EQ(crc.AddBytes(QByteArray()), before);
    EXPECT_EQ(crc.AddString(QString()), before);
    EXPECT_FALSE(crc.CalculateBytes(QByteArray()).has_value());
    EXPECT_FALSE(crc.CalculateString(QString()).has_value());
    EXPECT_EQ(crc.CRC_CCITT(QByteArray()), QByteArray("\xFF\xFF", 2));
}

TEST(CrcCheck, ValueAssignmentAndSwitching)
{
    clsCRC crc;
    crc.setValue(0);
    // setValue stores the register, and Value() complements it: 0 reads back as -1.
    EXPECT_EQ(crc.Value(), -1); // the final complement of a register of 0
    // 1e12 does not fit in 32 bits, so the call is ignored.
    crc.setValue(1e12);         // outside 32 bits: unchanged
    EXPECT_EQ(crc.Value(), -1);
    crc.AddString("abc");
    crc.setAlgorithm(0); // switching clears both registers
    EXPECT_EQ(crc.Value(), 0);
    crc.setValue(0x12345);
    // Under algorithm 0 only the low 16 bits are kept: 0x12345 becomes 0x2345.
    EXPECT_EQ(crc.Value(), 0x2345);
    crc.setAlgorithm(1);
    EXPECT_EQ(crc.Value(), 0);
}

TEST(CrcCheck, CcittHasNoLengthLimit)
{
    // Longer than the 32,767 elements an old 16-bit loop could walk; compared with a plain bitwise run.
    QByteArray data(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    // This plain run uses the same shift and polynomial as algorithm 0 but starts at 0xFFFF, as
    // CRC_CCITT does.
    uint32_t reg = 0xFFFF;
    for (const char c : data) {
        reg ^= static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8;
        for (int i = 0; i < 8; ++i)
            reg = (reg & 0x8000) ? ((reg << 1) ^ 0x1021) & 0xFFFF : (reg << 1) & 0xFFFF;
    }
    clsCRC crc;
    const QByteArray got = crc.CRC_CCITT(data);
    ASSERT_EQ(got.size(), 2);
    // got[0] holds the high byte.
    EXPECT_EQ((static_cast<uint8_t>(got[0]) << 8) | static_cast<uint8_t>(got[1]), static_cast<int>(reg));
}

TEST(CrcCheck, Files)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("digits.txt");
    testsupport::writeFile(file, "123456789");
    const QString empty = dir.filePath("empty.txt");
    testsupport::writeFile(empty, "");

    clsCRC crc;
    // `failed` starts true, so the next check shows that a successful read clears it. An empty
    // file gives no value without failing, while a missing file or a folder fails.
    bool failed = true;
    EXPECT_EQ(crc.CalculateFile(file, &failed), static_cast<int32_t>(crc32Check));
    EXPECT_FALSE(failed);

    EXPECT_FALSE(crc.CalculateFile(empty, &failed).has_value());
    EXPECT_FALSE(failed);

    EXPECT_FALSE(crc.CalculateFile(dir.filePath("missing.txt"), &failed).has_value());
    EXPECT_TRUE(failed);
    EXPECT_FALSE(crc.CalculateFile(dir.path(), &failed).has_value()); // a folder is not a file
    EXPECT_TRUE(failed);

    // A file larger than one read chunk gives the CRC of all of it.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    // The last byte differs from the rest, so a read that dropped the file's tail would give a
    // different CRC.
    big[big.size() - 1] = 'y';
    const QString bigFile = dir.filePath("big.bin");
    testsupport::writeFile(bigFile, big);
    EXPECT_EQ(crc.CalculateFile(bigFile), crc.CalculateBytes(big));
}

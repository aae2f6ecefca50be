#include "store/Modcrc32.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// Bit-by-bit CRC-32 (reflected 0xEDB88320, all-ones start, complemented), independent of any table.
uint32_t referenceCrc(const QByteArray &bytes)
{
    uint32_t reg = 0xFFFFFFFFu;
    for (const char c : bytes) {
        reg ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k)
            reg = (reg & 1u) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return ~reg;
}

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
    struct Case
    {
        QByteArray input;
        uint32_t crc;
        int32_t stored;
    };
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
    EXPECT_EQ(Modcrc32::crc32(text.constData(), text.size()), Modcrc32::crc32(text));
    EXPECT_EQ(Modcrc32::crc32(nullptr, 10), 0);
    EXPECT_EQ(Modcrc32::crc32(text.constData(), -1), 0);
    Modcrc32::initCrc32Table(); // harmless after first use
    EXPECT_EQ(Modcrc32::crc32(QByteArray("123456789")), -873187034);
}

TEST(Modcrc32, TakenInPartsItIsTheCrcOfTheWhole)
{
    const QByteArray text("123456789 and a little more after the check value");
    const auto whole = static_cast<uint32_t>(Modcrc32::crc32(text));
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(9), text.size() - 1, text.size()}) {
        const uint32_t head = Modcrc32::crc32Update(0, text.constData(), cut);
        EXPECT_EQ(Modcrc32::crc32Update(head, text.constData() + cut, text.size() - cut), whole) << cut;
    }
    // Nothing more leaves the CRC as it was.
    EXPECT_EQ(Modcrc32::crc32Update(whole, nullptr, 10), whole);
    EXPECT_EQ(Modcrc32::crc32Update(whole, text.constData(), 0), whole);
}

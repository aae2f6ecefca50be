/*
 * Computes CRC-16 and CRC-32 checksums with lookup tables, each built the first time setAlgorithm
 * selects its algorithm. AddBytes folds bytes into the selected register and Value applies the
 * final step, so Clear, then any number of AddBytes calls, then Value gives the checksum of all
 * the bytes together. The Calculate members wrap that sequence, and CalculateFile feeds the file
 * in chunks of one megabyte. CRC_CCITT stands apart: its two-byte register lives in local
 * variables, and it touches neither the tables nor the shared registers.
 */
#include "common/clsCRC.h"

#include "common/vbnum.h"
#include "platform/codepage.h"
#include "platform/pump.h"

#include <QFile>

clsCRC::clsCRC()
{
    // Builds the CRC-32 table and clears; the CRC-16 table stays unbuilt until setAlgorithm(0).
    setAlgorithm(1);
}

void clsCRC::buildTable16()
{
    // Each entry is the byte in the high half, divided most-significant bit first; for i = 1, data
    // reaches 0x8000 only at the eighth step, so the entry is 0x1021.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = 0;
        uint32_t data = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            const bool differ = ((data ^ crc) & 0x8000) != 0;
            // The register lives in 32 bits, so the shift is masked back to 16.
            crc = (crc << 1) & 0xFFFF;
            if (differ)
                crc ^= 0x1021;
            data <<= 1;
        }
        m_table16[i] = crc;
    }
    m_table16Built = true;
}

void clsCRC::buildTable32()
{
    for (uint32_t i = 0; i < 256; ++i) {
        // Reflected form: the byte starts in the low bits and is shifted out to the right.
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        m_table32[i] = crc;
    }
    m_table32Built = true;
}

int32_t clsCRC::AddBytes(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (m_crc32) {
        uint32_t crc = m_crc32Register;
        for (qsizetype i = 0; i < n; ++i)
            crc = (crc >> 8) ^ m_table32[(crc ^ p[i]) & 0xFF];
        m_crc32Register = crc;
    } else {
        uint32_t crc = m_crc16Register;
        for (qsizetype i = 0; i < n; ++i)
            crc = ((crc << 8) & 0xFFFF) ^ (m_table16[((crc >> 8) & 0xFF) ^ p[i]] & 0xFFFF);
        m_crc16Register = crc;
    }
    // Only the answer gets the final step; the register stays raw, so the next chunk continues it.
    return Value();
}

int32_t clsCRC::AddString(const QString &text)
{
    return AddBytes(platform::toAnsi(text));
}

void clsCRC::setAlgorithm(int32_t algorithm)
{
    m_crc32 = algorithm != 0;
    if (m_crc32 && !m_table32Built)
        buildTable32();
    if (!m_crc32 && !m_table16Built)
        buildTable16();
    // Both registers are reset, so switching algorithms drops any sum in progress.
    Clear();
}

int32_t clsCRC::Algorithm() const
{
    return m_crc32 ? -1 : 0;
}

std::optional<int32_t> clsCRC::CalculateBytes(const QByteArray &bytes)
{
    Clear();
    // The registers stay cleared, so Value then answers the initial state: 0 for either algorithm.
    if (bytes.isEmpty())
        return std::nullopt;
    return AddBytes(bytes);
}

std::optional<int32_t> clsCRC::CalculateFile(const QString &path, bool *failed)
{
    if (failed)
        *failed = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    // Returns before Clear, so the registers keep whatever they held.
    if (f.size() == 0)
        return std::nullopt;
    platform::pumpMessages();
    // Read in chunks: the register carries over, so a large file needs no buffer of its own size.
    Clear();
    constexpr qint64 chunk = 1 << 20;
    while (true) {
        const QByteArray bytes = f.read(chunk);
        if (bytes.isEmpty())
            break;
        AddBytes(bytes);
    }
    // A failed read also ends the loop with an empty array, so the error is checked here; Clear
    // drops the partial sum.
    if (f.error() != QFileDevice::NoError) {
        Clear();
        if (failed)
            *failed = true;
        return std::nullopt;
    }
    return Value();
}

std::optional<int32_t> clsCRC::CalculateString(const QString &text)
{
    return CalculateBytes(platform::toAnsi(text));
}

int32_t clsCRC::Value() const
{
    // The final XOR with 0xFFFFFFFF is the bitwise NOT.
    if (m_crc32)
        return static_cast<int32_t>(~m_crc32Register);
    return static_cast<int32_t>(m_crc16Register & 0xFFFF);
}

void clsCRC::setValue(double value)
{
    const auto v = vb::CLng(value);
    if (!v)
        return;
    if (m_crc32)
        m_crc32Register = static_cast<uint32_t>(*v);
    else
        m_crc16Register = static_cast<uint32_t>(*v);
}

void clsCRC::Clear()
{
    m_crc16Register = 0;
    m_crc32Register = 0xFFFFFFFF;
}

QByteArray clsCRC::CRC_CCITT(const QByteArray &data) const
{
    // The 16-bit register is held as two bytes, each starting at 0xFF; an empty input answers FF
    // FF.
    uint8_t high = 0xFF;
    uint8_t low = 0xFF;
    for (const char c : data) {
        high ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            const uint8_t oldHigh = high;
            const uint8_t oldLow = low;
            // Shifting the pair left carries the low byte's top bit into the high byte's bottom
            // bit.
            high = static_cast<uint8_t>(high << 1);
            low = static_cast<uint8_t>(low << 1);
            if (oldLow & 0x80)
                high |= 0x01;
            // When the bit shifted out was set, 0x10 and 0x21 together apply the polynomial 0x1021
            // across the two bytes.
            if (oldHigh & 0x80) {
                high ^= 0x10;
                low ^= 0x21;
            }
        }
    }
    QByteArray out;
    out.append(static_cast<char>(high));
    out.append(static_cast<char>(low));
    return out;
}

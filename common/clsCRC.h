#pragma once
// Cyclic redundancy checks over bytes, texts and files, at once or in consecutive chunks.
//
// Two table-driven algorithms, chosen by Algorithm: CRC-16/XMODEM (polynomial 0x1021, initial 0, not
// reflected) and CRC-32 as zlib computes it (reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF). The
// registers carry over between AddBytes and AddString calls, so consecutive chunks give the CRC of the
// whole; Clear, setAlgorithm and the Calculate members start afresh. CRC_CCITT is a separate, bitwise
// CRC-16/CCITT-FALSE. Texts are taken as their bytes in the ANSI code page.
//
// Values are signed 32-bit: a CRC-32 of 0x80000000 or more reads as negative, a CRC-16 is 0 .. 65535.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class clsCRC
{
public:
    // A new object computes CRC-32.
    clsCRC();

    // Continues the current register over the bytes and answers Value. An empty array changes nothing.
    int32_t AddBytes(const QByteArray &bytes);
    // AddBytes over the text's ANSI bytes.
    int32_t AddString(const QString &text);
    // 0 selects CRC-16, any other value CRC-32; builds the table when needed, then Clear.
    void setAlgorithm(int32_t algorithm);
    // -1 for CRC-32, 0 for CRC-16.
    int32_t Algorithm() const;
    // Clear, then AddBytes; no value for an empty array.
    std::optional<int32_t> CalculateBytes(const QByteArray &bytes);
    // The CRC of a whole file; no value for an empty file. A missing or unreadable file also gives no
    // value, and then `failed` (when given) is set, so a failure never passes for a checksum.
    std::optional<int32_t> CalculateFile(const QString &path, bool *failed = nullptr);
    // Clear, then the CRC of the text's ANSI bytes; no value for an empty text.
    std::optional<int32_t> CalculateString(const QString &text);
    // The current algorithm's result, final step applied.
    int32_t Value() const;
    // Stores the number, rounded to a 32-bit integer, in the current register without any final step;
    // a number outside the 32-bit range changes nothing.
    void setValue(double value);
    // Both registers to their initial values.
    void Clear();
    // CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF) of the bytes: two bytes, high byte first.
    QByteArray CRC_CCITT(const QByteArray &data) const;

private:
    void buildTable16();
    void buildTable32();

    bool m_crc32 = true;
    uint32_t m_crc16Register = 0;
    uint32_t m_crc32Register = 0xFFFFFFFF;
    std::array<uint32_t, 256> m_table16{};
    std::array<uint32_t, 256> m_table32{};
    bool m_table16Built = false;
    bool m_table32Built = false;
};

#pragma once
// One-shot zlib streams over byte arrays. libdeflate writes and reads them (its zlib format, so any zlib
// reads what it writes); zlib itself writes when libdeflate cannot and reads every stream libdeflate does
// not inflate to exactly the expected size, so answers and errors are zlib's. Each library object owns
// one; the two sizes describe its last call only. Safe to use one object per thread.
#include <QByteArray>
#include <QString>

#include <cstdint>

class CompressZIt
{
public:
    CompressZIt() = default;

    // Replaces `TheData` by its zlib stream and answers 0; any other answer is zlib's error
    // code and leaves the array as it was. An array of one byte or none is left alone and answers 0.
    int CompressData(QByteArray &TheData);
    // Replaces `TheData` by what the stream inflates to (at most OrigSize + 1 bytes) and answers 0; any
    // other answer is zlib's error code and leaves the array as it was. A stream of one byte or none, and a
    // negative or implausibly large OrigSize, answer Z_DATA_ERROR (-3) without decompressing.
    int DecompressData(QByteArray &TheData, int32_t OrigSize);

    // The same for text: the text's ANSI bytes are compressed and the stream is carried one byte per code
    // unit (code units 0..255); decompressing reverses both steps.
    int CompressString(QString &TheString);
    int DecompressString(QString &TheString, int32_t OrigSize);

    // After a compression: the input length (also when zlib failed); after a decompression: the output
    // length, 0 when it failed.
    int32_t OriginalSize() const { return m_originalSize; }
    // After a compression: the stream length, 0 when it failed; after a decompression: the input length,
    // 0 when it failed.
    int32_t CompressedSize() const { return m_compressedSize; }

    // The system's message for an error number; "" when the system knows none.
    static QString WinAPIError(int32_t lLastDLLError);
    // An information message about the component and the zlib it runs on.
    static void About();

private:
    int32_t m_originalSize = 0;
    int32_t m_compressedSize = 0;
};

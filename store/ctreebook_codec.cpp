/*
 * Scrambles, compresses and checksums stored content through the open library's zip helper. Text
 * is converted to ANSI bytes and compressed on the way in, and is read back the reverse way.
 */
#include "store/ctreebook.h"

#include "platform/codepage.h"
#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/storedform.h"

void ctreebook::encodeNr(QByteArray &bytes, qint32 n)
{
    contentCodec::scramble(bytes, n);
}

void ctreebook::decodeNr(QByteArray &bytes, qint32 n)
{
    contentCodec::scramble(bytes, n);
}

bool ctreebook::zipBin2bin(QByteArray &bytes)
{
    return contentCodec::compressStored(bytes, m_open.m_zip);
}

qint32 ctreebook::unZip2bin(QByteArray &bytes, qint32 n)
{
    if (m_open.m_zip.DecompressData(bytes, n) != 0)
        return 0;
    return static_cast<qint32>(bytes.size());
}

qint32 ctreebook::zipStr2bin(const QString &text, QByteArray &bytes, qint32 &crc)
{
    // Empty text is stored as a single zero byte with crc 0 and length 0, and it never reaches the
    // compressor.
    if (text.isEmpty()) {
        bytes = QByteArray(1, '\0');
        crc = 0;
        return 0;
    }
    QByteArray ansi = platform::toAnsi(text);
    const qint64 n = ansi.size();
    if (!storedform::isSaneSize(n))
        return -1;
    // The crc covers the uncompressed ANSI bytes and is taken before CompressData changes them in
    // place. For a 3-byte string the call returns 3, the uncompressed length, or it returns -1 if
    // compression fails.
    crc = Modcrc32::crc32(ansi);
    const int rc = m_open.m_zip.CompressData(ansi);
    bytes = ansi;
    return rc == 0 ? static_cast<qint32>(n) : -1;
}

QString ctreebook::unZip2Text(const QByteArray &bytes, qint32 n)
{
    // Decompressing a copy leaves the caller's bytes untouched. A failure yields an empty QString,
    // just as empty text does.
    QByteArray work = bytes;
    if (m_open.m_zip.DecompressData(work, n) != 0)
        return QString();
    return platform::fromAnsi(work);
}

bool ctreebook::updateTxtNR(qint32 id, QByteArray &bytes, qint32 n)
{
    return m_open.updateTxtNR(id, bytes, n);
}

bool ctreebook::putNR(qint32 id, QByteArray &bytes)
{
    return m_open.putNR(id, bytes);
}

#include "store/ctreebook.h"

#include "platform/codepage.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/readResult.h"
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
    return contentCodec::compressStored(bytes, m_zip);
}

qint32 ctreebook::unZip2bin(QByteArray &bytes, qint32 n)
{
    if (m_zip.DecompressData(bytes, n) != 0)
        return 0;
    return static_cast<qint32>(bytes.size());
}

qint32 ctreebook::zipStr2bin(const QString &text, QByteArray &bytes, qint32 &crc)
{
    if (text.isEmpty()) {
        bytes = QByteArray(1, '\0');
        crc = 0;
        return 0;
    }
    QByteArray ansi = platform::toAnsi(text);
    const qint64 n = ansi.size();
    if (!storedform::isSaneSize(n))
        return -1;
    crc = Modcrc32::crc32(ansi);
    const int rc = m_zip.CompressData(ansi);
    bytes = ansi;
    return rc == 0 ? static_cast<qint32>(n) : -1;
}

QString ctreebook::unZip2Text(const QByteArray &bytes, qint32 n)
{
    QByteArray work = bytes;
    if (m_zip.DecompressData(work, n) != 0)
        return QString();
    return platform::fromAnsi(work);
}

void ctreebook::reportDamaged(qint32 id)
{
    showProgress(QStringLiteral("内容已损坏, 无法读取: <%1>").arg(BTByID(id)));
}

bool ctreebook::readCurrentContent(qint32 id, QByteArray &bytes)
{
    bytes.clear();
    const QVariant sizeValue = m_nrRS.value(QStringLiteral("size"));
    const qint64 size = sizeValue.isNull() ? 0 : sizeValue.toLongLong();
    const bool zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    const QVariant crcValue = m_nrRS.value(QStringLiteral("crc"));
    const qint32 crc = crcValue.isNull() ? 0 : static_cast<qint32>(crcValue.toLongLong());
    QByteArray plain;
    // The size is checked before the stored bytes are fetched: a damaged size must not decide anything.
    if (!storedform::isSaneSize(size) ||
        contentCodec::decode(m_nrRS.value(QStringLiteral("nr")).toByteArray(), zed, size, crc, m_zip, plain) !=
            contentCodec::ReadResult::ok) {
        reportDamaged(id);
        return false;
    }
    bytes = std::move(plain);
    return true;
}

bool ctreebook::updateTxtNR(qint32 id, QByteArray &bytes, qint32 n)
{
    if (!m_openOK || n <= 0 || bytes.size() < n)
        return false;
    try {
        if (!seekID(m_nrRS, id))
            return false;
        const auto stored = contentCodec::encode(bytes.left(n), m_zed, m_zip);
        if (!stored)
            return false;
        m_nrRS.Edit();
        m_nrRS.setValue(QStringLiteral("CRC"), stored->crc);
        m_nrRS.setValue(QStringLiteral("size"), stored->size);
        m_nrRS.setValue(QStringLiteral("zed"), stored->zed);
        m_nrRS.AppendChunk(QStringLiteral("nr"), stored->bytes);
        m_nrRS.Update();
        bytes = stored->bytes;
        return true;
    } catch (const dao::Error &e) {
        noteWriteError(e);
        cancelPending(m_nrRS);
        return false;
    }
}

bool ctreebook::putNR(qint32 id, QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    return updateTxtNR(id, bytes, static_cast<qint32>(std::min<qint64>(bytes.size(), INT32_MAX)));
}

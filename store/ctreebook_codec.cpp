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

qint32 ctreebook::getNR(qint32 id, QByteArray &bytes)
{
    return getNRResult(id, bytes).value();
}

namespace {
// The size, checksum and form of the content row the recordset stands on; false when its size is not sane.
bool storedFields(const dao::Recordset &rs, contentCodec::StoredContent &row)
{
    const QVariant sizeValue = rs.value(QStringLiteral("size"));
    const qint64 size = sizeValue.isNull() ? 0 : sizeValue.toLongLong();
    if (!storedform::isSaneSize(size))
        return false;
    const QVariant crcValue = rs.value(QStringLiteral("crc"));
    row.size = static_cast<int32_t>(size);
    row.crc = crcValue.isNull() ? 0 : static_cast<qint32>(crcValue.toLongLong());
    row.zed = rs.value(QStringLiteral("zed")).toBool();
    return true;
}
} // namespace

bool ctreebook::getNRStored(qint32 id, contentCodec::StoredContent &row, QString &gs)
{
    row = contentCodec::StoredContent{};
    if (!m_openOK)
        return false;
    try {
        if (!seekID(m_nrRS, id))
            return false;
        if (!storedFields(m_nrRS, row))
            return false;
        row.bytes = m_nrRS.value(QStringLiteral("nr")).toByteArray();
        gs = m_nrRS.value(QStringLiteral("gs")).toString();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

bool ctreebook::getNRStart(qint32 id, qint64 count, contentCodec::StoredContent &row, QString &gs, bool &whole,
                           StoredRowPlace &rest)
{
    row = contentCodec::StoredContent{};
    whole = true;
    if (!m_openOK)
        return false;
    try {
        dao::Connection &c = dao::Connection::require(m_myDB.connection());
        // What this connection is writing no other one sees yet: such a row is read whole, here.
        if (c.isWriting())
            return getNRStored(id, row, gs);
        if (!seekID(m_nrRS, id))
            return false;
        if (!storedFields(m_nrRS, row))
            return false;
        gs = m_nrRS.value(QStringLiteral("gs")).toString();
        qint64 rowid = 0;
        {
            dao::Statement s(c, QStringLiteral("SELECT rowid, typeof([nr]) FROM %1 WHERE [id] = ?")
                                    .arg(dao::Database::quoteName(m_myNRTabName)));
            s.bind(1, id);
            if (!s.step())
                return false;
            rowid = s.column(0).toLongLong();
            // Only a stored value of bytes can be read in part.
            if (s.column(1).toString() != QLatin1String("blob"))
                return getNRStored(id, row, gs);
        }
        row.bytes = c.readValueStart(m_myNRTabName, QStringLiteral("nr"), rowid, count);
        rest = StoredRowPlace{c.identity(), m_myNRTabName, id};
        whole = false;
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

bool ctreebook::readStoredRow(const StoredRowPlace &place, contentCodec::StoredContent &row, QString &why)
{
    row = contentCodec::StoredContent{};
    try {
        dao::Database db = dao::Database::OpenReader(place.file);
        dao::Statement s(dao::Connection::require(db.connection()),
                         QStringLiteral("SELECT [zed], [size], [crc], [nr] FROM %1 WHERE [id] = ?")
                             .arg(dao::Database::quoteName(place.table)));
        s.bind(1, place.id);
        if (!s.step()) {
            why = QStringLiteral("记录 %1 已不在书库中").arg(place.id);
            return false;
        }
        const qint64 size = s.column(1).isNull() ? 0 : s.column(1).toLongLong();
        if (!storedform::isSaneSize(size)) {
            why = QStringLiteral("记录 %1 的大小已损坏").arg(place.id);
            return false;
        }
        row.zed = !s.column(0).isNull() && s.column(0).toLongLong() != 0;
        row.size = static_cast<int32_t>(size);
        row.crc = s.column(2).isNull() ? 0 : static_cast<qint32>(s.column(2).toLongLong());
        row.bytes = s.column(3).toByteArray();
        return true;
    } catch (const dao::Error &e) {
        why = e.description();
        row = contentCodec::StoredContent{};
        return false;
    }
}

qint32 ctreebook::getNRfull(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt, qint32 &pid,
                            qint32 &crc)
{
    return getNRfullResult(id, bytes, gs, readed, dt, pid, crc).value();
}

qint32 ctreebook::getCurrNR(QByteArray &bytes)
{
    bytes.clear();
    if (!m_openOK || m_nrRS.isNull())
        return 0;
    try {
        if (m_nrRS.Eof() || m_nrRS.Bof())
            return 0;
        const qint32 id = m_nrRS.value(QStringLiteral("id")).toInt();
        const qint32 size = m_nrRS.value(QStringLiteral("size")).toInt();
        return readCurrentContent(id, bytes) ? size : 0;
    } catch (const dao::Error &e) {
        m_lastError = storeFailureReason(e);
        bytes.clear();
        return 0;
    }
}

bool ctreebook::zedByID(qint32 id)
{
    if (!m_openOK)
        return false;
    try {
        return seekID(m_nrRS, id) && m_nrRS.value(QStringLiteral("zed")).toBool();
    } catch (const dao::Error &e) {
        m_lastError = storeFailureReason(e);
        return false;
    }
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
        m_lastError = e.description();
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

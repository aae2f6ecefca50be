#include "store/ctreebook.h"

#include "platform/db/Error.h"

#include <limits>

namespace {
// The column of link number n; "" for a number that names none.
QString linkColumn(qint16 n)
{
    if (n < 1 || n > 3)
        return QString();
    return QStringLiteral("link") + QString::number(n);
}
} // namespace

bool ctreebook::seekNote(qint32 id)
{
    return m_noteOK && seekID(m_noteRS, id);
}

bool ctreebook::writeNote(qint32 id, const std::function<void(dao::Recordset &)> &set)
{
    if (!m_noteOK || m_noteRS.isNull())
        return false;
    try {
        editOrAddByID(m_noteRS, id);
        set(m_noteRS);
        m_noteRS.Update();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
    }
    // A refused value leaves the row as it was: the half-made edit is dropped.
    cancelPending(m_noteRS);
    return false;
}

bool ctreebook::insertNode1(qint32 id, const QByteArray &bytes, const QString &gs)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lastError.clear();
    return writeNote(id, [&](dao::Recordset &rs) {
        rs.setValue(QStringLiteral("gs"), gs);
        rs.AppendChunk(QStringLiteral("Note1"), bytes);
    });
}

bool ctreebook::insertNode2(qint32 id, const QString &text)
{
    m_lastError.clear();
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(QStringLiteral("Note2"), text); });
}

bool ctreebook::insertPYCode(qint32 id, const QString &code)
{
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(QStringLiteral("pycode"), code.toLower().left(10)); });
}

bool ctreebook::insertBookLink(qint32 id, qint32 linkId, qint16 n)
{
    m_lastError.clear();
    const QString column = linkColumn(n);
    if (column.isEmpty())
        return false;
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(column, linkId); });
}

readResult<qint32> ctreebook::getBookLinkResult(qint32 id, qint16 n)
{
    const QString column = linkColumn(n);
    if (column.isEmpty())
        return readResult<qint32>::none(0);
    try {
        if (!seekNote(id))
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(m_noteRS.value(column).toInt());
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::getBookLink(qint32 id, qint16 n)
{
    return getBookLinkResult(id, n).value();
}

readResult<QString> ctreebook::getNode2Result(qint32 id)
{
    try {
        if (!seekNote(id))
            return readResult<QString>::none();
        return readResult<QString>::of(m_noteRS.value(QStringLiteral("Note2")).toString());
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<QString>::failed(e);
    }
}

QString ctreebook::getNode2(qint32 id)
{
    return getNode2Result(id).value();
}

readResult<qint32> ctreebook::getNode1Result(qint32 id, QByteArray &bytes, QString &gs)
{
    try {
        if (!seekNote(id))
            return readResult<qint32>::none(0);
        const QByteArray stored = m_noteRS.value(QStringLiteral("Note1")).toByteArray();
        const QString format = m_noteRS.value(QStringLiteral("gs")).toString();
        // A file note longer than an answer can count is not handed out in part.
        if (stored.size() > std::numeric_limits<qint32>::max())
            return readResult<qint32>::failed(QStringLiteral("文件注释太大"), 0);
        gs = format;
        bytes = stored;
        return readResult<qint32>::of(static_cast<qint32>(stored.size()));
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::getNode1(qint32 id, QByteArray &bytes, QString &gs)
{
    return getNode1Result(id, bytes, gs).value();
}

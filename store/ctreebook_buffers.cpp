#include "store/ctreebook.h"

#include "store/libraryRecords.h"

#include "platform/db/Error.h"

#include <limits>

bool ctreebook::storedLong(const QVariant &v, qint32 &out)
{
    if (v.isNull()) {
        out = 0;
        return true;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    out = static_cast<qint32>(n);
    return true;
}

bool ctreebook::loadCurrRec2()
{
    if (m_nrRS.isNull() || m_nrRS.Eof() || m_nrRS.Bof())
        return false;
    // Field by field, in the order the buffer is filled: a value that does not convert ends the load, and
    // the members before it keep the new row's values. Only the id may not be Null.
    const QVariant id = m_nrRS.value(QStringLiteral("id"));
    if (id.isNull() || !storedLong(id, m_nrRec.id))
        return false;
    if (!storedLong(m_nrRS.value(QStringLiteral("crc")), m_nrRec.crc))
        return false;
    const QVariant gs = m_nrRS.value(QStringLiteral("gs"));
    m_nrRec.gs = gs.isNull() ? QString() : gs.toString();
    if (!storedLong(m_nrRS.value(QStringLiteral("size")), m_nrRec.size))
        return false;
    m_nrRec.zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    m_nrRec.nr = m_nrRS.value(QStringLiteral("nr")).toByteArray();
    return true;
}

bool ctreebook::getRecByID2(qint32 id)
{
    return libraryRecords(*this).getRecByID2(id);
}

bool ctreebook::loadCurrent(dao::Recordset &rs, bool (ctreebook::*load)())
{
    if (!m_openOK || rs.isNull())
        return false;
    try {
        if (rs.Eof())
            return true;
        return (this->*load)();
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

QVariant ctreebook::currentContentField(const QString &field)
{
    if (!m_openOK || m_nrRS.isNull())
        return QVariant();
    try {
        if (m_nrRS.Eof() || m_nrRS.Bof())
            return QVariant();
        return m_nrRS.value(field);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return QVariant();
    }
}

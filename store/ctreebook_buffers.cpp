#include "store/ctreebook.h"

#include "platform/db/Error.h"

#include <limits>

namespace {
// A Long field as the buffer holds it: Null and values outside 32 bits do not convert.
bool toLong(const QVariant &v, qint32 &out)
{
    if (v.isNull())
        return false;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    out = static_cast<qint32>(n);
    return true;
}
} // namespace

bool ctreebook::loadCurrRec2()
{
    if (m_nrRS.isNull() || m_nrRS.Eof() || m_nrRS.Bof())
        return false;
    // Field by field, in the order the buffer is filled: a value that does not convert ends the load, and
    // the members before it keep the new row's values.
    if (!toLong(m_nrRS.value(QStringLiteral("id")), m_nrRec.id))
        return false;
    const QVariant crc = m_nrRS.value(QStringLiteral("crc"));
    if (crc.isNull())
        m_nrRec.crc = 0;
    else if (!toLong(crc, m_nrRec.crc))
        return false;
    const QVariant gs = m_nrRS.value(QStringLiteral("gs"));
    m_nrRec.gs = gs.isNull() ? QString() : gs.toString();
    const QVariant size = m_nrRS.value(QStringLiteral("size"));
    if (size.isNull())
        m_nrRec.size = 0;
    else if (!toLong(size, m_nrRec.size))
        return false;
    m_nrRec.zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    m_nrRec.nr = m_nrRS.value(QStringLiteral("nr")).toByteArray();
    return true;
}

bool ctreebook::getRecByID2(qint32 id)
{
    if (!m_openOK)
        return false;
    try {
        return seekID(m_nrRS, id) && loadCurrRec2();
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

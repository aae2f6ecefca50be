#include "common/vbstring.h"
#include "store/ctreebook.h"

#include "platform/db/Error.h"
#include "platform/db/oledate.h"

namespace {
qint32 toLong(const QVariant &v)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    return ok ? static_cast<qint32>(n) : 0;
}
} // namespace

QVariant ctreebook::fieldByID(dao::Recordset &rs, qint32 id, const QString &field)
{
    try {
        if (!seekID(rs, id))
            return QVariant();
        return rs.value(field);
    } catch (const dao::Error &) {
        return QVariant();
    }
}

QString ctreebook::BTByID(qint32 id)
{
    const QVariant v = fieldByID(m_myRS, id, QStringLiteral("bt"));
    return v.isNull() ? QString() : vb::Trim(v.toString());
}

QString ctreebook::getBTByID(qint32 id)
{
    const QVariant v = fieldByID(m_myRS, id, QStringLiteral("bt"));
    return v.isNull() ? QString() : v.toString();
}

qint32 ctreebook::pidByID(qint32 id)
{
    return toLong(fieldByID(m_myRS, id, QStringLiteral("pid")));
}

QDateTime ctreebook::dateByid(qint32 id)
{
    const QVariant v = fieldByID(m_myRS, id, QStringLiteral("dt"));
    return v.isNull() ? dao::zeroDate() : v.toDateTime();
}

qint32 ctreebook::sizeByid(qint32 id)
{
    return toLong(fieldByID(m_myRS, id, QStringLiteral("size")));
}

qint32 ctreebook::attrByid(qint32 id)
{
    return toLong(fieldByID(m_myRS, id, QStringLiteral("attr")));
}

bool ctreebook::pathByid(qint32 id)
{
    return fieldByID(m_myRS, id, QStringLiteral("path")).toBool();
}

bool ctreebook::isPath(qint32 id)
{
    return fieldByID(m_myRS, id, QStringLiteral("path")).toBool();
}

QString ctreebook::gsByid(qint32 id)
{
    const QVariant v = fieldByID(m_nrRS, id, QStringLiteral("gs"));
    return v.isNull() ? QString() : vb::Trim(v.toString()).toLower();
}

qint32 ctreebook::sizeByidNR(qint32 id)
{
    return toLong(fieldByID(m_nrRS, id, QStringLiteral("size")));
}

bool ctreebook::crcByid(qint32 id)
{
    return toLong(fieldByID(m_nrRS, id, QStringLiteral("crc"))) != 0;
}

QString ctreebook::lxnameByid(qint32 id)
{
    qint32 p = pidByID(id);
    if (p <= 0)
        return QString();
    // The parent links come from the file: a chain that loops back is cut at the repeated id, and no walk
    // takes more steps than the table has rows.
    qint64 limit = 0;
    try {
        limit = m_myRS.isNull() ? 0 : m_myRS.RecordCount();
    } catch (const dao::Error &) {
        limit = 0;
    }
    QSet<qint32> seen{id};
    QString text;
    qint64 steps = 0;
    while (p >= 2) {
        if (seen.contains(p) || ++steps > limit)
            break;
        seen.insert(p);
        text += BTByID(p) + QLatin1Char('/');
        p = pidByID(p);
    }
    if (p == 1)
        return text + BTByID(1);
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString ctreebook::KeyById(qint32 id) const
{
    return QStringLiteral("k") + QString::number(id);
}

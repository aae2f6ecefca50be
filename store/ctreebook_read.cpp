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

readResult<QVariant> ctreebook::fieldResultByID(dao::Recordset &rs, qint32 id, const QString &field)
{
    try {
        if (rs.isNull() || !seekID(rs, id))
            return readResult<QVariant>::none();
        return readResult<QVariant>::of(rs.value(field));
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<QVariant>::failed(e);
    }
}

QVariant ctreebook::fieldByID(dao::Recordset &rs, qint32 id, const QString &field)
{
    return fieldResultByID(rs, id, field).value();
}

readResult<qint32> ctreebook::pidByIDResult(qint32 id)
{
    const readResult<QVariant> v = fieldResultByID(m_myRS, id, QStringLiteral("pid"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

readResult<qint32> ctreebook::attrByIDResult(qint32 id)
{
    const readResult<QVariant> v = fieldResultByID(m_myRS, id, QStringLiteral("attr"));
    if (!v.ok())
        return v.isFailed() ? readResult<qint32>::failed(v.reason()) : readResult<qint32>::none();
    return readResult<qint32>::of(toLong(v.value()));
}

readResult<qint32> ctreebook::getNRResult(qint32 id, QByteArray &bytes)
{
    bytes.clear();
    if (!m_openOK)
        return readResult<qint32>::none(0);
    try {
        if (!seekID(m_nrRS, id))
            return readResult<qint32>::none(0);
        const qint32 size = m_nrRS.value(QStringLiteral("size")).toInt();
        if (!readCurrentContent(id, bytes))
            return readResult<qint32>::failed(damagedReason(id), 0);
        return readResult<qint32>::of(size);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        bytes.clear();
        return readResult<qint32>::failed(e, 0);
    }
}

readResult<qint32> ctreebook::getNRfullResult(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                              qint32 &pid, qint32 &crc)
{
    if (!m_openOK)
        return readResult<qint32>::none(-1);
    bytes.clear();
    try {
        readResult<qint32> answer = readResult<qint32>::none(-1);
        if (seekID(m_nrRS, id)) {
            gs = m_nrRS.value(QStringLiteral("gs")).toString();
            crc = m_nrRS.value(QStringLiteral("crc")).toInt();
            const qint32 size = m_nrRS.value(QStringLiteral("size")).toInt();
            if (size == 0)
                answer = readResult<qint32>::of(0);
            else if (readCurrentContent(id, bytes))
                answer = readResult<qint32>::of(size);
            else
                answer = readResult<qint32>::failed(damagedReason(id), -1);
        }
        if (seekID(m_myRS, id)) {
            pid = m_myRS.value(QStringLiteral("pid")).toInt();
            dt = m_myRS.value(QStringLiteral("dt")).toDateTime();
            readed = m_myRS.value(QStringLiteral("readed")).toBool();
        }
        return answer;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        bytes.clear();
        return readResult<qint32>::failed(e, -1);
    }
}

readResult<QString> ctreebook::BTByIDResult(qint32 id)
{
    const readResult<QVariant> v = fieldResultByID(m_myRS, id, QStringLiteral("bt"));
    if (!v.ok())
        return v.isFailed() ? readResult<QString>::failed(v.reason()) : readResult<QString>::none();
    return readResult<QString>::of(v.value().isNull() ? QString() : vb::Trim(v.value().toString()));
}

readResult<QString> ctreebook::gsByIDResult(qint32 id)
{
    const readResult<QVariant> v = fieldResultByID(m_nrRS, id, QStringLiteral("gs"));
    if (!v.ok())
        return v.isFailed() ? readResult<QString>::failed(v.reason()) : readResult<QString>::none();
    return readResult<QString>::of(v.value().isNull() ? QString() : vb::Trim(v.value().toString()).toLower());
}

QString ctreebook::damagedReason(qint32 id)
{
    return QStringLiteral("<%1>的内容已损坏").arg(BTByID(id));
}

QString ctreebook::BTByID(qint32 id)
{
    return BTByIDResult(id).value();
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
    return gsByIDResult(id).value();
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
    } catch (const dao::Error &e) {
        // A count that cannot be read allows no step: the name is then left short, as the reads below would.
        m_lastError = e.description();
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

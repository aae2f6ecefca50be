/*
 * Passes record inserts and updates, insert-or-update and insertPathBTOutcome straight to m_open.
 * It renames through changeBTOutcome once m_open reports it is open. The qint32 forms and the
 * writeOutcome forms each call their own m_open method. The Outcome forms that take id by
 * reference hand it on to m_open as given.
 */
#include "store/ctreebook.h"

qint32 ctreebook::insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr, const QDateTime &dt)
{
    return m_open.insertRec(pid, bt, gs, nr, n, crc, zed, attr, dt);
}

writeOutcome ctreebook::insertRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                         qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id, const QDateTime &dt)
{
    return m_open.insertRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id, dt);
}

qint32 ctreebook::updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr)
{
    return m_open.updateRec(id, pid, bt, gs, nr, n, crc, zed, attr);
}

writeOutcome ctreebook::updateRecOutcome(qint32 id, qint32 pid, const QString &bt, const QString &gs,
                                         const QByteArray &nr, qint32 n, qint32 crc, bool zed, qint32 attr)
{
    return m_open.updateRecOutcome(id, pid, bt, gs, nr, n, crc, zed, attr);
}

// Unlike insertOrUpdateRecOutcome below, this form has no id parameter. The qint32 returned is
// m_open's answer unchanged.
qint32 ctreebook::insertOrUpdateRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                                    qint32 crc, bool zed, qint32 attr)
{
    return m_open.insertOrUpdateRec(pid, bt, gs, nr, n, crc, zed, attr);
}

writeOutcome ctreebook::insertOrUpdateRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                                 qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id)
{
    return m_open.insertOrUpdateRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id);
}

writeOutcome ctreebook::insertPathBTOutcome(const QString &bt, qint32 pid, qint32 attr, qint32 &id)
{
    return m_open.insertPathBTOutcome(bt, pid, attr, id);
}

// In this file, only this write checks m_openOK itself. On a closed library it is refused with a
// reason, and changeBTOutcome is never reached.
writeOutcome ctreebook::renamePathBTOutcome(qint32 id, const QString &bt)
{
    if (!m_open.m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    return changeBTOutcome(id, bt);
}

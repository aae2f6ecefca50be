#include "store/ctreebook.h"

#include "platform/db/Error.h"
#include "platform/db/Transaction.h"

#include <optional>

bool ctreebook::changePid(qint32 id, qint32 newPid)
{
    if (newPid <= 0 || newPid == id)
        return false;
    try {
        // A missing parent, or one inside the record's own subtree, would cut the subtree off the tree.
        if (!seekID(m_myRS, newPid) || isMyChild(id, newPid))
            return false;
        return setFieldByID(m_myRS, id, QStringLiteral("pid"), newPid);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(m_myRS);
        return false;
    }
}

void ctreebook::changeReadedWalk(qint32 id, bool readed, QSet<qint32> &seen)
{
    seen.insert(id);
    if (setFieldByID(m_myRS, id, QStringLiteral("readed"), readed) && !m_myRS.value(QStringLiteral("path")).toBool())
        return;
    const QList<childRow> children = childRows(id);
    for (const childRow &child : children) {
        if (child.path && child.id > 0)
            continue;
        setFieldByID(m_myRS, child.id, QStringLiteral("readed"), readed);
    }
    for (const childRow &child : children) {
        if (child.path && child.id > 0 && !seen.contains(child.id))
            changeReadedWalk(child.id, readed, seen);
    }
}

bool ctreebook::changeReaded(qint32 id, bool readed)
{
    try {
        // One transaction: a whole subtree is marked at once, and quickly.
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        QSet<qint32> seen;
        changeReadedWalk(id, readed, seen);
        if (t)
            t->commit();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(m_myRS);
        return false;
    }
}

qint32 ctreebook::changeAttr(qint32 id, qint32 mask)
{
    try {
        if (!seekID(m_myRS, id))
            return 0;
        const qint32 attr = m_myRS.value(QStringLiteral("attr")).toInt();
        const qint32 stored = mask < 0 ? (attr & mask) : (attr | mask);
        m_myRS.Edit();
        m_myRS.setValue(QStringLiteral("attr"), stored);
        m_myRS.Update();
        return stored;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(m_myRS);
        return 0;
    }
}

bool ctreebook::changeBT(qint32 id, const QString &bt)
{
    return changeField(m_myRS, id, QStringLiteral("bt"), bt.left(m_btSize));
}

bool ctreebook::changeSize(qint32 id, qint32 size)
{
    return changeField(m_myRS, id, QStringLiteral("size"), size);
}

bool ctreebook::changeGS(qint32 id, const QString &gs)
{
    return changeField(m_nrRS, id, QStringLiteral("gs"), gs.toLower());
}

bool ctreebook::setFieldByID(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value)
{
    if (!seekID(rs, id))
        return false;
    rs.Edit();
    rs.setValue(field, value);
    rs.Update();
    return true;
}

bool ctreebook::changeField(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value)
{
    try {
        setFieldByID(rs, id, field, value);
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(rs);
        return false;
    }
}

void ctreebook::deleteRecordRows(qint32 id)
{
    std::optional<dao::Transaction> t = transactionOn(m_myDB);
    if (seekID(m_nrRS, id))
        m_nrRS.Delete();
    if (seekID(m_myRS, id))
        m_myRS.Delete();
    // A later record may get this id again: it must not inherit the note, the bookmarks or the links.
    if (m_myDB.isOpen()) {
        const QVariantList key{id};
        if (m_noteOK) {
            const QString note = dao::Database::quoteName(m_myNoteTabName);
            m_myDB.Execute(
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(note, dao::Database::quoteName(QStringLiteral("id"))),
                key);
            for (const char *link : {"link1", "link2", "link3"}) {
                const QString column = dao::Database::quoteName(QString::fromLatin1(link));
                m_myDB.Execute(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(note, column), key);
            }
        }
        if (m_bookmarkOK) {
            m_myDB.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(dao::Database::quoteName(m_myBookmarkTabName),
                                    dao::Database::quoteName(QStringLiteral("bookID"))),
                           key);
        }
    }
    if (t)
        t->commit();
}

bool ctreebook::deleteNRRecWithBT(qint32 id)
{
    try {
        // A category with children deleted alone would leave them unreachable.
        if (hasChildren(id))
            return false;
        deleteRecordRows(id);
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

bool ctreebook::deleteRecPid(qint32 id)
{
    // Children first: the content row (a protected category's password) goes only with the tree row.
    return deleteNRRecWithBT(id);
}

bool ctreebook::deletePathWalk(qint32 id, QSet<qint32> &seen)
{
    seen.insert(id);
    bool whole = true;
    for (const childRow &child : childRows(id)) {
        if (seen.contains(child.id))
            continue; // a parent loop in a damaged file
        if (isPath(child.id))
            whole = deletePathWalk(child.id, seen) && whole;
        else
            whole = deleteRecPid(child.id) && whole;
    }
    return deleteRecPid(id) && whole;
}

bool ctreebook::deletePath(qint32 id)
{
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        QSet<qint32> seen;
        const bool whole = deletePathWalk(id, seen);
        if (t)
            t->commit();
        return whole;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

bool ctreebook::deleteRec(qint32 pid, const QString &bt, const QString &gs)
{
    const qint32 id = findPidBT(pid, bt, gs);
    if (id <= 0)
        return false;
    return deleteNRRecWithBT(id);
}

qint32 ctreebook::changeToSubPath(qint32 id, const QString &bt)
{
    const qint32 found = findPidPath(id, bt);
    if (found > 0)
        return found;
    return insertPathBT(bt, id, 0);
}

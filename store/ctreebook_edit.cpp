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

void ctreebook::changeReadedWalk(qint32 id, bool readed)
{
    // Each category's own flag, then its items, then each child category's subtree in ascending id order.
    QSet<qint32> seen;
    std::vector<std::pair<qint32, int>> stack{{id, 0}};
    while (!stack.empty()) {
        const auto [cur, depth] = stack.back();
        stack.pop_back();
        if (seen.contains(cur))
            continue;
        seen.insert(cur);
        if (setFieldByID(m_myRS, cur, QStringLiteral("readed"), readed) &&
            !m_myRS.value(QStringLiteral("path")).toBool())
            continue;
        const QList<childRow> children = childRows(cur);
        QList<qint32> cats;
        for (const childRow &child : children) {
            if (child.path && child.id > 0)
                cats.append(child.id);
            else
                setFieldByID(m_myRS, child.id, QStringLiteral("readed"), readed);
        }
        if (cats.isEmpty())
            continue;
        if (depth >= maxTreeDepth) {
            reportTooDeep(cur);
            continue;
        }
        for (qsizetype i = cats.size(); i-- > 0;)
            stack.emplace_back(cats[i], depth + 1);
    }
}

bool ctreebook::changeReaded(qint32 id, bool readed)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lastError.clear();
    try {
        // One transaction: a whole subtree is marked at once, and quickly.
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        changeReadedWalk(id, readed);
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
        noteWriteError(e);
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

bool ctreebook::deletePathWalk(qint32 id)
{
    // Bottom-up with a stack of its own: every category is empty when its own rows go. A category whose
    // subtree could not be walked to its end keeps its rows, and so do the categories above it: deleting
    // them would cut the rest off the tree.
    struct frame
    {
        qint32 id;
        QList<childRow> children;
        qsizetype next = 0;
        bool whole = true;
        bool complete = true;
    };
    QSet<qint32> seen{id};
    std::vector<frame> stack;
    stack.push_back({id, childRows(id)});
    for (;;) {
        frame &top = stack.back();
        if (top.next < top.children.size()) {
            const qint32 child = top.children[top.next++].id;
            if (seen.contains(child))
                continue; // a parent loop in a damaged file
            seen.insert(child);
            if (!isPath(child)) {
                top.whole = deleteRecPid(child) && top.whole;
                continue;
            }
            if (static_cast<int>(stack.size()) > maxTreeDepth) {
                if (top.complete)
                    reportTooDeep(top.id);
                top.complete = false;
                continue;
            }
            stack.push_back({child, childRows(child)});
            continue;
        }
        const bool complete = top.complete;
        const bool whole = complete && deleteRecPid(top.id) && top.whole;
        stack.pop_back();
        if (stack.empty())
            return whole;
        stack.back().whole = whole && stack.back().whole;
        stack.back().complete = complete && stack.back().complete;
    }
}

bool ctreebook::deletePath(qint32 id)
{
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        const bool whole = deletePathWalk(id);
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

#include "store/libraryTreeEditor.h"

#include "store/ctreebook.h"
#include "store/libraryRecords.h"

#include "platform/db/Error.h"
#include "platform/db/Transaction.h"

#include <optional>

libraryTreeEditor::libraryTreeEditor(openLibrary &library) : m_lib(library)
{}

libraryTreeEditor::libraryTreeEditor(ctreebook &library) : libraryTreeEditor(library.openLib())
{}

namespace {
const QString kNotIntoItself = QStringLiteral("不能移动到自己或自己的子类");
const QString kNoSuchRecord = QStringLiteral("书项不存在");
const QString kHasChildren = QStringLiteral("书类下还有内容");
} // namespace

writeOutcome libraryTreeEditor::changePid(qint32 id, qint32 newPid)
{
    if (newPid <= 0 || newPid == id)
        return writeOutcome::refused(kNotIntoItself);
    try {
        // A missing parent, or one inside the record's own subtree, would cut the subtree off the tree.
        if (!openLibrary::seekID(m_lib.m_myRS, newPid))
            return writeOutcome::refused(kNoSuchRecord);
        const readResult<bool> inside = libraryRecords(m_lib).isMyChildResult(id, newPid);
        // A way up that could not be read may pass through id: nothing is moved.
        if (inside.isFailed()) {
            m_lib.m_lastError = inside.reason();
            return writeOutcome::of(0, true, inside.reason());
        }
        if (inside.value())
            return writeOutcome::refused(kNotIntoItself);
        if (!setFieldByID(m_lib.m_myRS, id, QStringLiteral("pid"), newPid))
            return writeOutcome::refused(kNoSuchRecord);
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(m_lib.m_myRS);
        return m_lib.failedWrite(e);
    }
}

QString libraryTreeEditor::changeReadedWalk(qint32 id, bool readed)
{
    // Each category's own flag, then its items, then each child category's subtree in ascending id order.
    // Its status line may let messages run, which may close the library or open another on this object: from
    // then on the ids walked name records of another file, and nothing more is marked.
    const quint64 opening = m_lib.generation();
    QSet<qint32> seen;
    std::vector<std::pair<qint32, int>> stack{{id, 0}};
    while (!stack.empty()) {
        const auto [cur, depth] = stack.back();
        stack.pop_back();
        if (seen.contains(cur))
            continue;
        seen.insert(cur);
        if (setFieldByID(m_lib.m_myRS, cur, QStringLiteral("readed"), readed) &&
            !m_lib.m_myRS.value(QStringLiteral("path")).toBool())
            continue;
        const QList<openLibrary::childRow> children = m_lib.childRows(cur);
        QList<qint32> cats;
        for (const openLibrary::childRow &child : children) {
            if (child.path && child.id > 0)
                cats.append(child.id);
            else
                setFieldByID(m_lib.m_myRS, child.id, QStringLiteral("readed"), readed);
        }
        if (cats.isEmpty())
            continue;
        if (depth >= ctreebook::maxTreeDepth) {
            m_lib.reportTooDeep(cur);
            if (QString why = m_lib.changedSince(opening); !why.isEmpty())
                return why;
            continue;
        }
        for (qsizetype i = cats.size(); i-- > 0;)
            stack.emplace_back(cats[i], depth + 1);
    }
    return QString();
}

writeOutcome libraryTreeEditor::changeReaded(qint32 id, bool readed)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lib.m_lastError.clear();
    try {
        // One transaction: a whole subtree is marked at once, and quickly.
        std::optional<dao::Transaction> t = openLibrary::transactionOn(m_lib.m_myDB);
        // Stopped, the walk's marks are rolled back with its transaction: all or nothing.
        if (const QString why = changeReadedWalk(id, readed); !why.isEmpty())
            return writeOutcome::of(0, true, why);
        if (t)
            t->commit();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(m_lib.m_myRS);
        return m_lib.failedWrite(e);
    }
}

writeOutcome libraryTreeEditor::changeAttr(qint32 id, qint32 mask, qint32 &stored)
{
    stored = 0;
    try {
        if (!openLibrary::seekID(m_lib.m_myRS, id))
            return writeOutcome::of(0, false);
        const qint32 attr = m_lib.m_myRS.value(QStringLiteral("attr")).toInt();
        const qint32 value = mask < 0 ? (attr & mask) : (attr | mask);
        m_lib.m_myRS.Edit();
        m_lib.m_myRS.setValue(QStringLiteral("attr"), value);
        m_lib.m_myRS.Update();
        stored = value;
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(m_lib.m_myRS);
        return m_lib.failedWrite(e);
    }
}

writeOutcome libraryTreeEditor::changeBT(qint32 id, const QString &bt)
{
    return changeField(m_lib.m_myRS, id, QStringLiteral("bt"), bt.left(m_lib.m_btSize));
}

writeOutcome libraryTreeEditor::changeSize(qint32 id, qint32 size)
{
    return changeField(m_lib.m_myRS, id, QStringLiteral("size"), size);
}

readResult<qint32> libraryTreeEditor::keptTotalResult(qint32 id)
{
    libraryRecords records(m_lib);
    const qint32 stored = records.sizeByid(id);
    if (stored != 0)
        return readResult<qint32>::of(stored);
    const readResult<qint32> total = records.sizePidResult(id, true);
    if (total.isFailed() || total.value() == 0)
        return total;
    if (!m_lib.m_myDB.isOpen()) {
        // Only a cache: a write that fails leaves the total to be worked out again, as the answer says.
        (void)changeSize(id, total.value());
        return total;
    }
    try {
        // Only a cache, kept when the library is free: another program's command writing it now goes on
        // undisturbed, and the total is worked out again next time.
        (void)m_lib.m_myDB.writeIfFree([&] { setFieldByID(m_lib.m_myRS, id, QStringLiteral("size"), total.value()); });
    } catch (const dao::Error &) {
        // Only a cache that could not be kept: the total read stands, and is worked out again next time.
        openLibrary::cancelPending(m_lib.m_myRS);
    }
    return total;
}

writeOutcome libraryTreeEditor::changeGS(qint32 id, const QString &gs)
{
    return changeField(m_lib.m_nrRS, id, QStringLiteral("gs"), gs.toLower());
}

bool libraryTreeEditor::setFieldByID(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value)
{
    if (!openLibrary::seekID(rs, id))
        return false;
    rs.Edit();
    rs.setValue(field, value);
    rs.Update();
    return true;
}

writeOutcome libraryTreeEditor::changeField(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value)
{
    try {
        return writeOutcome::of(setFieldByID(rs, id, field, value) ? 1 : 0, false);
    } catch (const dao::Error &e) {
        openLibrary::cancelPending(rs);
        return m_lib.failedWrite(e);
    }
}

void libraryTreeEditor::deleteRecordRows(qint32 id)
{
    std::optional<dao::Transaction> t = openLibrary::transactionOn(m_lib.m_myDB);
    if (openLibrary::seekID(m_lib.m_nrRS, id))
        m_lib.m_nrRS.Delete();
    if (openLibrary::seekID(m_lib.m_myRS, id))
        m_lib.m_myRS.Delete();
    // A later record may get this id again: it must not inherit the note, the bookmarks or the links.
    if (m_lib.m_myDB.isOpen()) {
        const QVariantList key{id};
        if (m_lib.m_noteOK) {
            const QString note = dao::Database::quoteName(m_lib.m_myNoteTabName);
            m_lib.m_myDB.Execute(
                QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(note, dao::Database::quoteName(QStringLiteral("id"))),
                key);
            for (const char *link : {"link1", "link2", "link3"}) {
                const QString column = dao::Database::quoteName(QString::fromLatin1(link));
                m_lib.m_myDB.Execute(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(note, column), key);
            }
        }
        if (m_lib.m_bookmarkOK) {
            m_lib.m_myDB.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                     .arg(dao::Database::quoteName(m_lib.m_myBookmarkTabName),
                                          dao::Database::quoteName(QStringLiteral("bookID"))),
                                 key);
        }
    }
    if (t)
        t->commit();
}

writeOutcome libraryTreeEditor::deleteNRRecWithBT(qint32 id)
{
    try {
        // A category with children deleted alone would leave them unreachable.
        if (m_lib.hasChildren(id))
            return writeOutcome::refused(kHasChildren);
        const bool existed = openLibrary::seekID(m_lib.m_myRS, id);
        deleteRecordRows(id);
        return writeOutcome::of(existed ? 1 : 0, false);
    } catch (const dao::Error &e) {
        return m_lib.failedWrite(e);
    }
}

writeOutcome libraryTreeEditor::deleteRecPid(qint32 id)
{
    // Children first: the content row (a protected category's password) goes only with the tree row.
    return deleteNRRecWithBT(id);
}

bool libraryTreeEditor::deletePathWalk(qint32 id, qint64 &deleted, QString &failure)
{
    const auto deleteOne = [&](qint32 record) {
        const writeOutcome one = deleteRecPid(record);
        deleted += one.count();
        if (!one.complete() && failure.isEmpty())
            failure = one.reason();
        return one.complete();
    };
    // Bottom-up with a stack of its own: every category is empty when its own rows go. A category whose
    // subtree could not be walked to its end keeps its rows, and so do the categories above it: deleting
    // them would cut the rest off the tree.
    struct frame
    {
        qint32 id;
        QList<openLibrary::childRow> children;
        qsizetype next = 0;
        bool whole = true;
        bool complete = true;
    };
    QSet<qint32> seen{id};
    std::vector<frame> stack;
    stack.push_back({id, m_lib.childRows(id)});
    for (;;) {
        frame &top = stack.back();
        if (top.next < top.children.size()) {
            const openLibrary::childRow &row = top.children[top.next++];
            const qint32 child = row.id;
            if (seen.contains(child))
                continue; // a parent loop in a damaged file
            seen.insert(child);
            // The kind comes with the list: a second read that failed would take a category for an item.
            if (!row.path) {
                top.whole = deleteOne(child) && top.whole;
                continue;
            }
            if (static_cast<int>(stack.size()) > ctreebook::maxTreeDepth) {
                if (top.complete)
                    m_lib.reportTooDeep(top.id);
                top.complete = false;
                continue;
            }
            stack.push_back({child, m_lib.childRows(child)});
            continue;
        }
        const bool complete = top.complete;
        const bool whole = complete && deleteOne(top.id) && top.whole;
        stack.pop_back();
        if (stack.empty())
            return whole;
        stack.back().whole = whole && stack.back().whole;
        stack.back().complete = complete && stack.back().complete;
    }
}

writeOutcome libraryTreeEditor::deletePath(qint32 id)
{
    qint64 deleted = 0;
    QString failure;
    try {
        std::optional<dao::Transaction> t = openLibrary::transactionOn(m_lib.m_myDB);
        const bool whole = deletePathWalk(id, deleted, failure);
        if (t)
            t->commit();
        // A subtree cut short by its depth or a loop names no failure of its own.
        return writeOutcome::of(deleted, !whole, failure.isEmpty() ? QStringLiteral("有记录没有删除") : failure);
    } catch (const dao::Error &e) {
        // The commit failed: none of the walk's deletes stayed, or, failed at its sync, all of them may have.
        return m_lib.failedWrite(e, deleted);
    }
}

writeOutcome libraryTreeEditor::deleteBelowRoot()
{
    qint64 deleted = 0;
    try {
        std::optional<dao::Transaction> t = openLibrary::transactionOn(m_lib.m_myDB);
        std::vector<qint32> children;
        const readResult<qint32> listed = libraryRecords(m_lib).getSubID(1, children);
        // Children that could not be listed were not deleted: no "done" for them.
        if (listed.isFailed())
            return writeOutcome::of(0, true, listed.reason());
        for (qint32 i = 1; i <= listed.value() && i < static_cast<qint32>(children.size()); ++i) {
            if (children[static_cast<size_t>(i)] <= 0)
                continue;
            const writeOutcome gone = deletePath(children[static_cast<size_t>(i)]);
            // All or nothing: the transaction is not committed, every delete of the run is undone.
            if (!gone.complete())
                return writeOutcome::of(0, true, gone.reason());
            deleted += gone.count();
        }
        if (t)
            t->commit();
        // The root's cached byte total is only shown; a failure to reset it loses nothing.
        (void)changeSize(1, 0);
        return writeOutcome::of(deleted, false);
    } catch (const dao::Error &e) {
        // The commit failed: none of the run's deletes stayed, or, failed at its sync, all of them may have.
        return m_lib.failedWrite(e, deleted);
    }
}

writeOutcome libraryTreeEditor::deleteRec(qint32 pid, const QString &bt, const QString &gs)
{
    const readResult<qint32> id = libraryRecords(m_lib).findPidBT(pid, bt, gs);
    if (id.isFailed())
        return writeOutcome::of(0, true, id.reason());
    if (id.value() <= 0)
        return writeOutcome::refused(kNoSuchRecord);
    return deleteNRRecWithBT(id.value());
}

writeOutcome libraryTreeEditor::changeToSubPath(qint32 id, const QString &bt, qint32 &subId)
{
    subId = 0;
    const readResult<qint32> found = libraryRecords(m_lib).findPidPath(id, bt);
    // Not made again when the look-up could not be read: it may be there.
    if (found.isFailed()) {
        m_lib.m_lastError = found.reason();
        return writeOutcome::of(0, true, found.reason());
    }
    if (found.value() > 0) {
        subId = found.value();
        return writeOutcome::of(0, false);
    }
    return m_lib.insertPathBTOutcome(bt, id, 0, subId);
}

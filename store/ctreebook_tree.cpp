#include "store/ctreebook.h"

#include "common/vbstring.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"

#include <QRandomGenerator>

#include <limits>

namespace {
const QString kPidIndex = QStringLiteral("pid");
const QString kTreePrimaryKey = QStringLiteral("primaryKey");
// Growing id lists are extended by this many elements at a time.
constexpr int listStep = 200;
// randomIdx gives up after this many draws without a match.
constexpr int maxDraws = 300;

// Appends to a growing list: once the count reaches the upper bound, 200 more elements are made.
void appendGrowing(std::vector<qint32> &ids, qint32 &count, qint32 id)
{
    ids[static_cast<size_t>(++count)] = id;
    if (count >= vb::ubound(ids))
        vb::redimPreserve(ids, vb::ubound(ids) + listStep);
}

void setComplete(bool *complete, bool value)
{
    if (complete)
        *complete = value;
}

qint32 clampToLong(qint64 v)
{
    return static_cast<qint32>(std::min<qint64>(v, std::numeric_limits<qint32>::max()));
}
} // namespace

void ctreebook::reportTooDeep(qint32 id)
{
    showProgress(
        QStringLiteral("书库已损坏: <%1> 以下的书类超过 %2 层, 更深的部分未处理").arg(BTByID(id)).arg(maxTreeDepth));
}

void ctreebook::forEachChild(qint32 pid, const std::function<void()> &visit)
{
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral("="), QVariantList{pid});
    if (m_myRS.NoMatch())
        return;
    while (!m_myRS.Eof()) {
        if (m_myRS.value(QStringLiteral("pid")).toInt() != pid)
            break;
        visit();
        m_myRS.MoveNext();
    }
}

QList<ctreebook::childRow> ctreebook::childRows(qint32 pid)
{
    QList<childRow> rows;
    forEachChild(pid, [&] {
        childRow row;
        row.id = m_myRS.value(QStringLiteral("id")).toInt();
        row.path = m_myRS.value(QStringLiteral("path")).toBool();
        row.size = m_myRS.value(QStringLiteral("size")).toInt();
        row.bt = m_myRS.value(QStringLiteral("bt")).toString();
        rows.append(row);
    });
    return rows;
}

bool ctreebook::hasChildren(qint32 pid)
{
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral("="), QVariantList{pid});
    return !m_myRS.NoMatch();
}

QString ctreebook::getPPathName(qint32 id, bool includeMe)
{
    QString text;
    try {
        qint32 current = includeMe ? id : pidByID(id);
        QSet<qint32> seen;
        while (current > 1 && !seen.contains(current)) {
            seen.insert(current);
            text = BTByID(current) + QLatin1Char('/') + text;
            current = pidByID(current);
        }
    } catch (...) {
        // A path that cannot be read answers what was read of it; nothing is written.
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

qint32 ctreebook::getParentIDs(qint32 id, std::vector<qint32> &ids)
{
    if (id <= 0)
        return 0;
    qint32 n = 0;
    qint32 current = id;
    QSet<qint32> seen;
    for (;;) {
        ++n;
        vb::redimPreserve(ids, n);
        ids[static_cast<size_t>(n)] = current;
        seen.insert(current);
        const qint32 next = pidByID(current);
        if (next <= 0 || seen.contains(next))
            break;
        current = next;
    }
    return n;
}

qint32 ctreebook::findChild(qint32 pid, const QString &bt, const QString &gs, bool items, bool cats)
{
    if (!m_openOK)
        return 0;
    try {
        for (const childRow &child : childRows(pid)) {
            if (child.bt != bt)
                continue;
            if (child.path) {
                if (cats)
                    return child.id;
                continue;
            }
            if (items && (gs.isEmpty() || gsByid(child.id) == gs))
                return child.id;
        }
    } catch (const dao::Error &) {
        // A reader: not found, as its callers expect on an engine error.
    }
    return 0;
}

qint32 ctreebook::findPidBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findChild(pid, bt, gs, true, true);
}

qint32 ctreebook::findNrBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findChild(pid, bt, gs, true, false);
}

qint32 ctreebook::findPidPath(qint32 pid, const QString &bt)
{
    return findChild(pid, bt, QString(), false, true);
}

qint32 ctreebook::findbtlx2(qint32 pid, const QString &bt)
{
    if (!m_openOK)
        return 0;
    try {
        m_myRS.setIndex(kPidIndex);
        m_myRS.Seek(QStringLiteral(">="), QVariantList{pid});
        if (m_myRS.NoMatch())
            return 0;
        for (; !m_myRS.Eof(); m_myRS.MoveNext()) {
            if (m_myRS.value(QStringLiteral("bt")).toString() == bt)
                return m_myRS.value(QStringLiteral("id")).toInt();
        }
    } catch (const dao::Error &) {
        // A reader: not found, as its callers expect on an engine error.
    }
    return 0;
}

qint32 ctreebook::getIDByPath(const QString &path)
{
    if (path.isEmpty())
        return 0;
    try {
        qint32 current = 0;
        for (const QString &part : path.split(QLatin1Char('/'))) {
            // From the previous part's own children on: a strict ">" would skip them.
            m_myRS.setIndex(kPidIndex);
            m_myRS.Seek(QStringLiteral(">="), QVariantList{current});
            if (m_myRS.NoMatch())
                return 0;
            qint32 found = 0;
            for (; !m_myRS.Eof(); m_myRS.MoveNext()) {
                if (m_myRS.value(QStringLiteral("bt")).toString() == part) {
                    found = m_myRS.value(QStringLiteral("id")).toInt();
                    break;
                }
            }
            if (found == 0)
                return 0;
            current = found;
        }
        return current;
    } catch (const dao::Error &) {
        return 0;
    }
}

bool ctreebook::btExist(qint32 pid, const QString &bt, const QString &gs)
{
    return findPidBT(pid, bt, gs) > 0;
}

bool ctreebook::pathExist(qint32 pid, const QString &bt)
{
    return findPidPath(pid, bt) > 0;
}

qint32 ctreebook::getSubID(qint32 pid, std::vector<qint32> &ids)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    try {
        for (const childRow &child : childRows(pid))
            appendGrowing(ids, count, child.id);
    } catch (const dao::Error &) {
        return 0;
    }
    return count;
}

qint32 ctreebook::getLXSubID(qint32 pid, std::vector<qint32> &ids, bool *complete)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    setComplete(complete, true);
    try {
        for (const childRow &child : childRows(pid)) {
            if (child.path && child.id > 0)
                appendGrowing(ids, count, child.id);
        }
    } catch (const dao::Error &) {
        setComplete(complete, false);
        return 0;
    }
    return count;
}

qint32 ctreebook::getNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs, bool *complete)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    setComplete(complete, true);
    try {
        for (const childRow &child : childRows(pid)) {
            if (child.path)
                continue;
            if (!gs.isEmpty()) {
                // A format that cannot be read leaves the item out, and the list is not whole.
                const std::optional<QString> format = readFormat(m_nrRS, child.id);
                if (!format) {
                    setComplete(complete, false);
                    continue;
                }
                if (!m_cFilePath.gsIsLiked(*format, gs))
                    continue;
            }
            appendGrowing(ids, count, child.id);
        }
    } catch (const dao::Error &) {
        setComplete(complete, false);
        return 0;
    }
    return count;
}

qint32 ctreebook::getAllSubID(qint32 pid, std::vector<qint32> &catIds, std::vector<qint32> &itemIds, qint32 &nCats,
                              qint32 &nItems, bool *complete)
{
    vb::redim(catIds, listStep);
    vb::redim(itemIds, listStep);
    nCats = 0;
    nItems = 0;
    setComplete(complete, true);
    try {
        for (const childRow &child : childRows(pid)) {
            if (child.path && child.id > 0)
                appendGrowing(catIds, nCats, child.id);
            else
                appendGrowing(itemIds, nItems, child.id);
        }
    } catch (const dao::Error &) {
        setComplete(complete, false);
        return 0;
    }
    return nCats;
}

void ctreebook::getAllNRSubIDWalk(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    // Pre-order with a stack of its own: a category's items, then each child category's subtree in turn.
    QSet<qint32> seen;
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        QList<qint32> items, cats;
        for (const childRow &child : childRows(id)) {
            if (child.path) {
                if (child.id > 0)
                    cats.append(child.id);
            } else if (gs.isEmpty() || m_cFilePath.gsIsLiked(gsByid(child.id), gs)) {
                items.append(child.id);
            }
        }
        if (!items.isEmpty()) {
            const int base = vb::ubound(ids);
            const int upper = base + static_cast<int>(items.size());
            if (base > 0)
                vb::redimPreserve(ids, upper);
            else
                vb::redim(ids, upper);
            for (int i = 0; i < items.size(); ++i)
                ids[static_cast<size_t>(base + 1 + i)] = items[i];
        }
        if (cats.isEmpty())
            continue;
        if (depth >= maxTreeDepth) {
            reportTooDeep(id);
            continue;
        }
        for (qsizetype i = cats.size(); i-- > 0;)
            stack.emplace_back(cats[i], depth + 1);
    }
}

qint32 ctreebook::getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    try {
        getAllNRSubIDWalk(pid, ids, gs);
    } catch (const dao::Error &) {
        // A reader: the ids listed before the error are answered.
    }
    return vb::ubound(ids);
}

qint32 ctreebook::getAllNRID(std::vector<qint32> &ids, const QString &gs, bool *complete)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    setComplete(complete, true);
    try {
        // Read the rows first: the tests below move the tree cursor.
        QList<QPair<qint32, QString>> rows;
        if (m_myDB.isOpen()) {
            rows = contentIdsAndFormats(complete);
        } else {
            m_nrRS.setIndex(kTreePrimaryKey);
            m_nrRS.MoveFirst();
            for (; !m_nrRS.Eof(); m_nrRS.MoveNext()) {
                const QVariant format = m_nrRS.value(QStringLiteral("gs"));
                rows.append({m_nrRS.value(QStringLiteral("id")).toInt(),
                             format.isNull() ? QString() : format.toString().trimmed().toLower()});
            }
        }
        for (const auto &row : std::as_const(rows)) {
            // A category's row holds its password, not content.
            if (row.first <= 0 || isPath(row.first))
                continue;
            if (gs.isEmpty() || m_cFilePath.gsIsLiked(row.second, gs))
                appendGrowing(ids, count, row.first);
        }
    } catch (const dao::Error &) {
        setComplete(complete, false);
    }
    return count;
}

QList<QPair<qint32, QString>> ctreebook::contentIdsAndFormats(bool *complete)
{
    const QString nr = dao::Database::quoteName(m_myNRTabName);
    const auto formatOf = [](const QVariant &v) { return v.isNull() ? QString() : v.toString().trimmed().toLower(); };
    QList<QPair<qint32, QString>> rows;
    // Through the facts index: one read of it, no content page touched.
    if (!m_contentIndex.isEmpty()) {
        try {
            dao::Snapshot s =
                m_myDB.OpenRecordset(QStringLiteral("SELECT [id], [gs] FROM %1 INDEXED BY %2 ORDER BY [id]")
                                         .arg(nr, dao::Database::quoteName(m_contentIndex)));
            for (s.MoveFirst(); !s.Eof(); s.MoveNext())
                rows.append({static_cast<qint32>(s.value(0).toLongLong()), formatOf(s.value(1))});
            return rows;
        } catch (const dao::Error &) {
            // The index could not be read: the list is read without it below.
        }
    }
    // Otherwise the ids alone (they need no row's payload), then each format on its own, so a damaged row
    // costs only itself.
    QList<qint64> ids;
    {
        dao::Snapshot s = m_myDB.OpenRecordset(QStringLiteral("SELECT [id] FROM %1 NOT INDEXED ORDER BY [id]").arg(nr));
        for (s.MoveFirst(); !s.Eof(); s.MoveNext())
            ids.append(s.value(0).toLongLong());
    }
    for (const qint64 id : std::as_const(ids)) {
        if (id <= 0 || id > std::numeric_limits<qint32>::max())
            continue;
        const std::optional<QString> format = readFormat(m_nrRS, static_cast<qint32>(id));
        if (!format) {
            setComplete(complete, false);
            showProgress(QStringLiteral("内容记录已损坏, 无法读取: id %1").arg(id));
            continue;
        }
        rows.append({static_cast<qint32>(id), *format});
    }
    return rows;
}

std::optional<QString> ctreebook::readFormat(dao::Recordset &rs, qint32 id)
{
    try {
        if (!seekID(rs, id))
            return QString();
        const QVariant v = rs.value(QStringLiteral("gs"));
        return v.isNull() ? QString() : vb::Trim(v.toString()).toLower();
    } catch (const dao::Error &) {
        return std::nullopt;
    }
}

void ctreebook::forEachChildBelow(qint32 pid, bool doSubs, const std::function<void(const childRow &)> &visit)
{
    QSet<qint32> seen{pid};
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        QList<qint32> cats;
        for (const childRow &child : childRows(id)) {
            visit(child);
            if (child.path)
                cats.append(child.id);
        }
        if (!doSubs)
            break;
        bool deeper = false;
        for (const qint32 cat : std::as_const(cats)) {
            if (cat <= 0 || seen.contains(cat))
                continue;
            if (depth >= maxTreeDepth) {
                deeper = true;
                continue;
            }
            seen.insert(cat);
            stack.emplace_back(cat, depth + 1);
        }
        if (deeper)
            reportTooDeep(id);
    }
}

qint64 ctreebook::sizePidWalk(qint32 pid, bool doSubs)
{
    qint64 total = 0;
    forEachChildBelow(pid, doSubs, [&total](const childRow &child) {
        if (!child.path)
            total += child.size;
    });
    return total;
}

qint32 ctreebook::sizePid(qint32 pid, bool doSubs)
{
    if (pid <= 0)
        return 0;
    try {
        if (!isPath(pid))
            return sizeByid(pid);
        return clampToLong(sizePidWalk(pid, doSubs));
    } catch (const dao::Error &) {
        return 0;
    }
}

qint64 ctreebook::countPidWalk(qint32 pid, bool doSubs, bool onlyItems)
{
    qint64 n = 0;
    forEachChildBelow(pid, doSubs, [&n, onlyItems](const childRow &child) {
        if (!onlyItems || !child.path)
            ++n;
    });
    return n;
}

qint32 ctreebook::countPid(qint32 pid, bool doSubs, bool onlyItems)
{
    if (pid <= 0)
        return 0;
    try {
        if (!isPath(pid))
            return 0;
        return clampToLong(countPidWalk(pid, doSubs, onlyItems));
    } catch (const dao::Error &) {
        return -1;
    }
}

qint32 ctreebook::treeRecCount()
{
    try {
        if (m_myRS.isNull())
            return 0;
        return clampToLong(m_myRS.RecordCount());
    } catch (const dao::Error &) {
        return 0;
    }
}

bool ctreebook::isMyBrother(qint32 myId, qint32 otherId)
{
    return pidByID(myId) == pidByID(otherId);
}

bool ctreebook::isMyChild(qint32 myId, qint32 otherId)
{
    qint32 current = otherId;
    QSet<qint32> seen;
    while (current > 0 && !seen.contains(current)) {
        if (current == myId)
            return true;
        seen.insert(current);
        current = pidByID(current);
    }
    return false;
}

qint32 ctreebook::randomIdx(const QString &gs, const std::function<bool(qint32)> &accept)
{
    if (!m_openOK || m_nrRS.isNull())
        return 0;
    try {
        const qint64 n = m_nrRS.RecordCount();
        if (n <= 0)
            return 0;
        const QString sql =
            QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1 LIMIT 1 OFFSET ?")
                .arg(dao::Database::quoteName(QStringLiteral("id")), dao::Database::quoteName(QStringLiteral("gs")),
                     dao::Database::quoteName(m_myNRTabName));
        for (int draw = 0; draw < maxDraws; ++draw) {
            const qint64 r = static_cast<qint64>(QRandomGenerator::global()->bounded(double(n)));
            qint32 id = 0;
            QString format;
            if (m_myDB.isOpen()) {
                dao::Snapshot row = m_myDB.OpenRecordset(sql, {r});
                if (row.Eof())
                    continue;
                id = static_cast<qint32>(row.value(0).toLongLong());
                format = row.value(1).toString();
            } else {
                m_nrRS.setIndex(kTreePrimaryKey);
                m_nrRS.MoveFirst();
                for (qint64 i = 0; i < r && !m_nrRS.Eof(); ++i)
                    m_nrRS.MoveNext();
                if (m_nrRS.Eof())
                    continue;
                id = m_nrRS.value(QStringLiteral("id")).toInt();
                format = m_nrRS.value(QStringLiteral("gs")).toString();
            }
            // A category's row holds its password, never an item to show.
            if (isPath(id))
                continue;
            if ((gs.isEmpty() || format == gs) && (!accept || accept(id)))
                return id;
        }
    } catch (const dao::Error &) {
        // A reader: not found, as its callers expect on an engine error.
    }
    return 0;
}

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

readResult<QString> ctreebook::getPPathNameResult(qint32 id, bool includeMe)
{
    QString text;
    QString failure;
    qint32 current = id;
    if (!includeMe) {
        const readResult<qint32> up = pidByIDResult(id);
        if (up.isFailed())
            return readResult<QString>::failed(up.reason());
        if (up.isNotThere())
            return readResult<QString>::none();
        current = up.value();
    } else if (id > 1) {
        const readResult<qint32> me = pidByIDResult(id);
        if (me.isFailed())
            return readResult<QString>::failed(me.reason());
        if (me.isNotThere())
            return readResult<QString>::none();
    }
    QSet<qint32> seen;
    while (current > 1 && !seen.contains(current)) {
        seen.insert(current);
        const readResult<QString> title = BTByIDResult(current);
        const readResult<qint32> up =
            title.isFailed() ? readResult<qint32>::failed(title.reason()) : pidByIDResult(current);
        if (up.isFailed()) {
            failure = up.reason();
            break;
        }
        text = title.value() + QLatin1Char('/') + text;
        current = up.value();
    }
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    // What was read of a path that could not be read whole is kept: the plain form answers it.
    return failure.isEmpty() ? readResult<QString>::of(text) : readResult<QString>::failed(failure, text);
}

QString ctreebook::getPPathName(qint32 id, bool includeMe)
{
    return getPPathNameResult(id, includeMe).value();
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

readResult<qint32> ctreebook::findChildResult(qint32 pid, const QString &bt, const QString &gs, bool items, bool cats)
{
    if (!m_openOK)
        return readResult<qint32>::none(0);
    try {
        for (const childRow &child : childRows(pid)) {
            if (child.bt != bt)
                continue;
            if (child.path) {
                if (cats)
                    return readResult<qint32>::of(child.id);
                continue;
            }
            if (!items)
                continue;
            if (gs.isEmpty())
                return readResult<qint32>::of(child.id);
            // A format that cannot be read is no "other format": the child may be the one looked for.
            const readResult<QString> format = gsByIDResult(child.id);
            if (format.isFailed())
                return readResult<qint32>::failed(format.reason(), 0);
            if (format.value() == gs)
                return readResult<qint32>::of(child.id);
        }
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
    return readResult<qint32>::none(0);
}

readResult<qint32> ctreebook::findPidBTResult(qint32 pid, const QString &bt, const QString &gs)
{
    return findChildResult(pid, bt, gs, true, true);
}

readResult<qint32> ctreebook::findNrBTResult(qint32 pid, const QString &bt, const QString &gs)
{
    return findChildResult(pid, bt, gs, true, false);
}

readResult<qint32> ctreebook::findPidPathResult(qint32 pid, const QString &bt)
{
    return findChildResult(pid, bt, QString(), false, true);
}

qint32 ctreebook::findPidBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findPidBTResult(pid, bt, gs).value();
}

qint32 ctreebook::findNrBT(qint32 pid, const QString &bt, const QString &gs)
{
    return findNrBTResult(pid, bt, gs).value();
}

qint32 ctreebook::findPidPath(qint32 pid, const QString &bt)
{
    return findPidPathResult(pid, bt).value();
}

qint32 ctreebook::titleFrom(qint32 from, const QString &bt)
{
    m_myRS.setIndex(kPidIndex);
    m_myRS.Seek(QStringLiteral(">="), QVariantList{from});
    if (m_myRS.NoMatch())
        return 0;
    for (; !m_myRS.Eof(); m_myRS.MoveNext()) {
        if (m_myRS.value(QStringLiteral("bt")).toString() == bt)
            return m_myRS.value(QStringLiteral("id")).toInt();
    }
    return 0;
}

readResult<qint32> ctreebook::findbtlx2Result(qint32 pid, const QString &bt)
{
    if (!m_openOK)
        return readResult<qint32>::none(0);
    try {
        const qint32 id = titleFrom(pid, bt);
        return id == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(id);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::findbtlx2(qint32 pid, const QString &bt)
{
    return findbtlx2Result(pid, bt).value();
}

readResult<qint32> ctreebook::getIDByPathResult(const QString &path)
{
    if (path.isEmpty() || !m_openOK)
        return readResult<qint32>::none(0);
    try {
        qint32 current = 0;
        for (const QString &part : path.split(QLatin1Char('/'))) {
            // From the previous part's own children on: a strict ">" would skip them.
            current = titleFrom(current, part);
            if (current == 0)
                return readResult<qint32>::none(0);
        }
        return readResult<qint32>::of(current);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::getIDByPath(const QString &path)
{
    return getIDByPathResult(path).value();
}

bool ctreebook::btExist(qint32 pid, const QString &bt, const QString &gs)
{
    return findPidBT(pid, bt, gs) > 0;
}

bool ctreebook::pathExist(qint32 pid, const QString &bt)
{
    return findPidPath(pid, bt) > 0;
}

readResult<qint32> ctreebook::getSubIDResult(qint32 pid, std::vector<qint32> &ids)
{
    vb::redim(ids, listStep);
    qint32 count = 0;
    try {
        for (const childRow &child : childRows(pid))
            appendGrowing(ids, count, child.id);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        // The children read before the failure stay in the list, but the plain answer counts none of them.
        return readResult<qint32>::failed(e, 0);
    }
    return count == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(count);
}

qint32 ctreebook::getSubID(qint32 pid, std::vector<qint32> &ids)
{
    return getSubIDResult(pid, ids).value();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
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

readResult<qint32> ctreebook::getAllNRSubIDResult(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    try {
        getAllNRSubIDWalk(pid, ids, gs);
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, vb::ubound(ids));
    }
    const qint32 upper = vb::ubound(ids);
    return upper > 0 ? readResult<qint32>::of(upper) : readResult<qint32>::none(upper);
}

qint32 ctreebook::getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    // The ids listed before an engine error are answered; the whole result tells that the list stopped short.
    return getAllNRSubIDResult(pid, ids, gs).value();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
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

readResult<qint32> ctreebook::sizePidResult(qint32 pid, bool doSubs)
{
    if (pid <= 0)
        return readResult<qint32>::none(0);
    try {
        const readResult<QVariant> category = fieldResultByID(m_myRS, pid, QStringLiteral("path"));
        if (category.isFailed())
            return readResult<qint32>::failed(category.reason(), 0);
        if (category.isNotThere())
            return readResult<qint32>::none(0);
        if (!category.value().toBool()) {
            const readResult<QVariant> size = fieldResultByID(m_myRS, pid, QStringLiteral("size"));
            if (size.isFailed())
                return readResult<qint32>::failed(size.reason(), 0);
            return readResult<qint32>::of(size.value().toInt());
        }
        return readResult<qint32>::of(clampToLong(sizePidWalk(pid, doSubs)));
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::sizePid(qint32 pid, bool doSubs)
{
    return sizePidResult(pid, doSubs).value();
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
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return -1;
    }
}

readResult<qint32> ctreebook::treeRecCountResult()
{
    try {
        if (m_myRS.isNull())
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(clampToLong(m_myRS.RecordCount()));
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

qint32 ctreebook::treeRecCount()
{
    return treeRecCountResult().value();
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
        // A draw only picks a picture to decorate with: one that cannot be read leaves the plain background.
    }
    return 0;
}

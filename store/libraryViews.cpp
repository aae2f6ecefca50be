#include "store/libraryViews.h"

#include "common/vbstring.h"
#include "store/ctreebook.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "store/libraryTreeEditor.h"

#include "common/vbnum.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace {
const QString kViewsPidIndex = QStringLiteral("pid");
const QString kFolderImage = QStringLiteral("path");
// What a list's type column says of a category (an item's says its format).
const QString kCategoryType = QStringLiteral("书类");
const QString kLibraryImage = QStringLiteral("blib");
const QString kTopTag = QStringLiteral("zlx");
const QString kCategoryTag = QStringLiteral("lx");
const QString kItemTag = QStringLiteral("nr");
// listLX indents each level by this many blanks, up to 32 levels (256 blanks); deeper lines keep that indent.
constexpr qint32 listIndentStep = 8;
constexpr qint32 maxListIndent = 32 * listIndentStep;

// The id a node or row key stands for: the value of its leading digits ("12id" gives 12).
qint32 keyValue(const QString &key)
{
    const double v = vb::Val(key);
    if (!(v > 0) || v > 2147483647.0)
        return 0;
    return static_cast<qint32>(v);
}

// The wall-clock date and time a stored date stands for: days since 1899-12-30, the fraction being the time
// of day (counting forward from midnight before 1899-12-30 too). Read straight from the number, without a
// round trip through the time zone, which costs more than the rest of a list row.
std::pair<QDate, QTime> storedDateParts(double days)
{
    const QDate epoch(1899, 12, 30);
    if (!std::isfinite(days) || days > 2958465.0 || days < -657434.0)
        return {epoch, QTime(0, 0)};
    constexpr qint64 msPerDay = 86400000;
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * double(msPerDay));
    qint64 dayCount = static_cast<qint64>(whole);
    if (ms >= msPerDay) {
        ms -= msPerDay;
        dayCount += days >= 0 ? 1 : -1;
    }
    return {epoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms))};
}

// Year, month, day and hour without a leading zero, the minute with two digits as a clock writes it:
// 2006/3/5 9:07 (9:7 would read as a time it is not). stored is the field as read: a number from a query, a date
// from the tree cursor; a missing date is the zero date.
QString listDate(const QVariant &stored)
{
    QDate d;
    QTime t;
    if (stored.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = stored.toDateTime();
        d = dt.date();
        t = dt.time();
    } else {
        std::tie(d, t) = storedDateParts(stored.isNull() ? 0.0 : stored.toDouble());
    }
    QString text;
    text.reserve(16);
    text += QString::number(d.year()) + QLatin1Char('/') + QString::number(d.month()) + QLatin1Char('/') +
            QString::number(d.day()) + QLatin1Char(' ') + QString::number(t.hour()) + QLatin1Char(':') +
            QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
    return text;
}

const QString kCrLf = QStringLiteral("\r\n");

// A Long as a listing shows it: a value that is not a whole 32-bit number is damage and shows as 0.
qint32 storedLongOrZero(const QVariant &v)
{
    if (v.typeId() != QMetaType::LongLong)
        return 0;
    const qlonglong n = v.toLongLong();
    return n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max() ? 0
                                                                                            : static_cast<qint32>(n);
}

// One read transaction around a whole filling: its many small reads share one lock of the file, and the
// rows shown all come from one state of it. Null when there is no database to hold one on.
std::unique_ptr<dao::Transaction> readScope(const dao::Database &db)
{
    if (db.isNull() || !db.isOpen())
        return nullptr;
    return std::make_unique<dao::Transaction>(db, dao::Transaction::Use::read);
}

void finish(std::unique_ptr<dao::Transaction> &scope)
{
    if (scope)
        scope->commit();
}
} // namespace

libraryViews::libraryViews(openLibrary &library) : m_lib(library)
{}

libraryViews::libraryViews(ctreebook &library) : libraryViews(library.openLib())
{}

QString libraryViews::recordKey(qint32 id)
{
    return QString::number(id) + QStringLiteral("id");
}

qint32 libraryViews::clzlxCOLOR() const
{
    return m_lib.m_clzlxCOLOR;
}

void libraryViews::setClzlxCOLOR(qint32 c)
{
    m_lib.m_clzlxCOLOR = c;
}

qint32 libraryViews::cllxCOLOR() const
{
    return m_lib.m_cllxCOLOR;
}

void libraryViews::setCllxCOLOR(qint32 c)
{
    m_lib.m_cllxCOLOR = c;
}

qint32 libraryViews::clnrCOLOR() const
{
    return m_lib.m_clnrCOLOR;
}

void libraryViews::setClnrCOLOR(qint32 c)
{
    m_lib.m_clnrCOLOR = c;
}

qint32 libraryViews::readedCOLOR() const
{
    return m_lib.m_readedCOLOR;
}

void libraryViews::setReadedCOLOR(qint32 c)
{
    m_lib.m_readedCOLOR = c;
}

QList<libraryViews::viewRow> libraryViews::viewRows(qint32 pid)
{
    // Cursors handed in from elsewhere (myRS and nrRS set) are read as they are.
    const bool ownCursors = !m_lib.m_myRS.isNull() && !m_lib.m_nrRS.isNull() &&
                            m_lib.m_myRS.Name().compare(m_lib.m_myTabName, Qt::CaseInsensitive) == 0 &&
                            m_lib.m_nrRS.Name().compare(m_lib.m_myNRTabName, Qt::CaseInsensitive) == 0;
    if (m_lib.m_myDB.isNull() || !m_lib.m_myDB.isOpen() || !ownCursors)
        return viewRowsByCursor(pid);
    QList<viewRow> rows;
    try {
        // One query for the whole category: a seek per record costs more than the widgets it fills. The
        // content facts come from their index, so no item's content is read (nor can a damaged content page
        // fail the category).
        dao::Snapshot rs = m_lib.m_myDB.OpenRecordset(
            QStringLiteral("SELECT t.[id], t.[path], t.[readed], t.[size], t.[dt], t.[bt], n.[gs], n.[size], n.[zed] "
                           "FROM %1 AS t LEFT JOIN %2 AS n%3 ON n.[id] = t.[id] WHERE t.[pid] = ? ORDER BY t.[id]")
                .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName),
                     m_lib.m_contentIndex.isEmpty()
                         ? QString()
                         : QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(m_lib.m_contentIndex)),
            {pid});
        rows.reserve(rs.RecordCount());
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            viewRow row;
            row.id = static_cast<qint32>(rs.value(0).toLongLong());
            row.path = rs.value(1).toLongLong() != 0;
            row.readed = rs.value(2).toLongLong() != 0;
            row.size = storedLongOrZero(rs.value(3));
            row.dt = rs.value(4);
            row.bt = rs.value(5).toString();
            row.gs = vb::Trim(rs.value(6).toString()).toLower();
            row.contentSize = storedLongOrZero(rs.value(7));
            row.zed = rs.value(8).toLongLong() != 0;
            rows.append(row);
        }
    } catch (const dao::Error &) {
        // The whole-category query failed: read record by record, which reports each damaged record itself.
        rows = viewRowsOneByOne(pid);
    }
    // The tree cursor is left on the parent index, as a walk of it would leave it.
    m_lib.m_myRS.setIndex(kViewsPidIndex);
    return rows;
}

QList<libraryViews::viewRow> libraryViews::viewRowsOneByOne(qint32 pid)
{
    const QString tree = dao::Database::quoteName(m_lib.m_myTabName);
    const QString nr = dao::Database::quoteName(m_lib.m_myNRTabName);
    // The ids from the parent index alone, else from the table; either may hold the damaged page.
    QList<qint32> ids;
    const QString pidIndex = m_lib.m_myDB.sqliteIndexName(m_lib.m_myTabName, kViewsPidIndex);
    QStringList sources;
    if (!pidIndex.isEmpty())
        sources << QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(pidIndex);
    sources << QStringLiteral(" NOT INDEXED");
    for (qsizetype k = 0; k < sources.size(); ++k) {
        try {
            dao::Snapshot s = m_lib.m_myDB.OpenRecordset(
                QStringLiteral("SELECT [id] FROM %1%2 WHERE [pid] = ? ORDER BY [id]").arg(tree, sources[k]), {pid});
            ids.clear();
            for (s.MoveFirst(); !s.Eof(); s.MoveNext())
                ids.append(static_cast<qint32>(s.value(0).toLongLong()));
            break;
        } catch (const dao::Error &) {
            // The next source may read past the damage; the last one's failure goes up to the caller's report.
            if (k == sources.size() - 1)
                throw;
        }
    }
    QStringList contentSources;
    if (!m_lib.m_contentIndex.isEmpty())
        contentSources << QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(m_lib.m_contentIndex);
    contentSources << QStringLiteral(" NOT INDEXED");
    QList<viewRow> rows;
    rows.reserve(ids.size());
    for (const qint32 id : std::as_const(ids)) {
        viewRow row;
        row.id = id;
        try {
            dao::Snapshot t = m_lib.m_myDB.OpenRecordset(
                QStringLiteral("SELECT [path], [readed], [size], [dt], [bt] FROM %1 WHERE [id] = ?").arg(tree), {id});
            if (!t.Eof()) {
                row.path = t.value(0).toLongLong() != 0;
                row.readed = t.value(1).toLongLong() != 0;
                row.size = storedLongOrZero(t.value(2));
                row.dt = t.value(3);
                row.bt = t.value(4).toString();
            }
        } catch (const dao::Error &e) {
            // A disk that failed the read is no damage of the record: the whole list fails with its reason.
            if (e.code() == dao::ErrorCode::DiskIO)
                throw;
            // Reported below as a damaged record.
            row.damaged = true;
        }
        bool contentRead = false;
        for (const QString &from : std::as_const(contentSources)) {
            try {
                dao::Snapshot c = m_lib.m_myDB.OpenRecordset(
                    QStringLiteral("SELECT [gs], [size], [zed] FROM %1%2 WHERE [id] = ?").arg(nr, from), {id});
                if (!c.Eof()) {
                    row.gs = vb::Trim(c.value(0).toString()).toLower();
                    row.contentSize = storedLongOrZero(c.value(1));
                    row.zed = c.value(2).toLongLong() != 0;
                }
                contentRead = true;
                break;
            } catch (const dao::Error &e) {
                if (e.code() == dao::ErrorCode::DiskIO)
                    throw;
                // The next source is tried; when none reads the row, it is reported below as damaged.
            }
        }
        if (!contentRead)
            row.damaged = true;
        if (row.damaged) {
            // Shown as an item, so nobody opens it as a category; its title says what happened.
            row.path = false;
            if (row.bt.isEmpty())
                row.bt = QStringLiteral("(已损坏的记录 %1)").arg(id);
            m_lib.showNotice(QStringLiteral("记录已损坏, 无法完整读取: <%1> (id %2)").arg(row.bt).arg(id));
        }
        rows.append(row);
    }
    return rows;
}

QList<libraryViews::viewRow> libraryViews::viewRowsByCursor(qint32 pid)
{
    QList<viewRow> rows;
    m_lib.forEachChild(pid, [&] {
        viewRow row;
        row.id = m_lib.m_myRS.value(QStringLiteral("id")).toInt();
        row.path = m_lib.m_myRS.value(QStringLiteral("path")).toBool();
        row.readed = m_lib.m_myRS.value(QStringLiteral("readed")).toBool();
        row.size = m_lib.m_myRS.value(QStringLiteral("size")).toInt();
        row.dt = m_lib.m_myRS.value(QStringLiteral("dt"));
        row.bt = m_lib.m_myRS.value(QStringLiteral("bt")).toString();
        rows.append(row);
    });
    for (viewRow &row : rows) {
        if (openLibrary::seekID(m_lib.m_nrRS, row.id)) {
            row.gs = vb::Trim(m_lib.m_nrRS.value(QStringLiteral("gs")).toString()).toLower();
            row.contentSize = m_lib.m_nrRS.value(QStringLiteral("size")).toInt();
            row.zed = m_lib.m_nrRS.value(QStringLiteral("zed")).toBool();
        }
    }
    return rows;
}

readResult<qint32> libraryViews::book2TVWzlx(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    try {
        treeView.clear();
        if (m_lib.m_myRS.isNull())
            return readResult<qint32>::none(0);
        const QList<viewRow> rows = viewRows(pid);
        qint32 added = 0;
        for (const viewRow &row : rows) {
            viewsinks::TreeNode node;
            node.key = recordKey(row.id);
            node.text = row.bt;
            node.image = m_lib.iconIndex(kLibraryImage, 0, QString());
            node.tag = !row.path ? kItemTag : (pid == 0 ? kTopTag : kCategoryTag);
            node.bold = true;
            node.backColour = backColour;
            node.foreColour = row.readed ? m_lib.m_readedCOLOR : ctreebook::topUnreadColour;
            if (!treeView.addNode(QString(), node))
                return readResult<qint32>::failed(QStringLiteral("不能显示<%1>").arg(row.bt), added);
            ++added;
        }
        return added > 0 ? readResult<qint32>::of(added) : readResult<qint32>::none(0);
    } catch (const dao::Error &e) {
        return readResult<qint32>::failed(e, 0);
    } catch (const std::exception &e) {
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
}

readResult<qint32> libraryViews::zlxTVW(viewsinks::TreeSink &treeView, qint32 pid, qint32 backColour)
{
    try {
        treeView.setTreeStyle();
    } catch (const std::exception &e) {
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
    return book2TVWzlx(treeView, pid, backColour);
}

readResult<qint32> libraryViews::book2TVWsub(viewsinks::TreeSink &treeView, const QString &parentKey, bool doFiles,
                                             qint32 backColour)
{
    try {
        if (m_lib.m_myRS.isNull())
            return readResult<qint32>::none(0);
        const qint32 p = keyValue(parentKey);
        // The rows are read first: adding a node may let the window run.
        const QList<viewRow> rows = viewRows(p);
        treeView.reserve(int(rows.size()));
        // A format's image key does not change while one node is filled: each is looked up once.
        QHash<QString, QString> images;
        qint32 added = 0;
        for (const viewRow &row : rows) {
            if (!row.path && !doFiles)
                continue;
            QString image;
            if (!row.path) {
                auto it = images.constFind(row.gs);
                if (it == images.constEnd())
                    it = images.insert(row.gs, m_lib.iconIndex(row.gs, 0, QString()));
                image = *it;
            }
            if (p > 0 && row.id > 0 &&
                addNodeWithImage(treeView, row.id, row.path, parentKey, p, row.bt, row.readed, backColour, image))
                ++added;
        }
        return added > 0 ? readResult<qint32>::of(added) : readResult<qint32>::none(0);
    } catch (const dao::Error &e) {
        return readResult<qint32>::failed(e, 0);
    } catch (const std::exception &e) {
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
}

bool libraryViews::addNode(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                           const QString &title, bool readed, qint32 backColour)
{
    try {
        const qint32 p = keyValue(parentKey);
        if (id <= 0 || p <= 0)
            return false;
        // A category whose children were never added gets them all first: a node with one child counts as
        // opened, and the new one alone would hide the others until the category is read again. A category
        // closed by its password, or one that cannot be read, is left unopened: its next open asks or says why,
        // and shows the new record with the others.
        bool filled = false;
        if (treeView.isUnopenedCategory(parentKey)) {
            const readResult<bool> closed = libraryLocks(m_lib).isBelowLockedCategory(p);
            if (closed.isFailed() || closed.value())
                return false;
            const readResult<qint32> children = book2TVWsub(treeView, parentKey, true, backColour);
            if (children.isFailed())
                return false;
            filled = true;
        }
        // Already there when the fill read it: the record was committed before its node is added.
        return addNodeWithImage(treeView, id, isCategory, parentKey, p, title, readed, backColour,
                                isCategory ? QString()
                                           : m_lib.iconIndex(libraryRecords(m_lib).gsByid(id), 0, QString())) ||
               filled;
    } catch (...) {
        return false;
    }
}

bool libraryViews::addNodeWithImage(viewsinks::TreeSink &treeView, qint32 id, bool isCategory, const QString &parentKey,
                                    qint32 p, const QString &title, bool readed, qint32 backColour,
                                    const QString &itemImage)
{
    try {
        viewsinks::TreeNode node;
        node.key = recordKey(id);
        node.text = title;
        node.backColour = backColour;
        if (isCategory) {
            node.image = kFolderImage;
            node.tag = kCategoryTag;
            node.bold = true;
            node.foreColour = readed ? m_lib.m_readedCOLOR : (p == 1 ? m_lib.m_clzlxCOLOR : m_lib.m_cllxCOLOR);
        } else {
            node.image = itemImage;
            node.tag = kItemTag;
            node.bold = false;
            node.foreColour = readed ? m_lib.m_readedCOLOR : m_lib.m_clnrCOLOR;
        }
        return treeView.addNode(parentKey, node);
    } catch (...) {
        return false;
    }
}

void libraryViews::gotoSelectedID(viewsinks::TreeSink &treeView, qint32 id)
{
    (void)gotoSelectedIDResult(treeView, id);
}

readResult<qint32> libraryViews::gotoSelectedIDResult(viewsinks::TreeSink &treeView, qint32 id)
{
    // Parent links come from the file: a chain that comes back to an id it passed is cut there. A link that
    // cannot be read selects nothing: a part of the way is no way.
    std::vector<qint32> chain;
    const readResult<qint32> read = libraryRecords(m_lib).getParentIDsResult(id, chain);
    if (!read.ok())
        return read;
    try {
        for (qint32 i = read.value(); i >= 1; --i) {
            QString key = recordKey(chain[static_cast<size_t>(i)]);
            bool handled = false;
            m_lib.changeSelectID(treeView.view(), key, handled);
        }
    } catch (...) {
        // Showing the selection only; nothing is written.
    }
    return read;
}

readResult<qint32> libraryViews::fillList(qint32 pid, viewsinks::ListSink &listView, bool keep, bool itemsOnly)
{
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        if (!itemsOnly)
            listView.setEnabled(false);
        if (!keep)
            listView.clear();
        auto scope = readScope(m_lib.m_myDB);
        const QList<viewRow> rows = viewRows(pid);
        listView.reserve(int(rows.size()));
        // A format's icon keys do not change while one list is filled: each is looked up once.
        QHash<QString, std::pair<QString, QString>> iconKeys;
        qint32 added = 0;
        for (const viewRow &row : rows) {
            if (itemsOnly && row.path)
                continue;
            viewsinks::ListRow item;
            item.key = recordKey(row.id);
            item.text = row.bt;
            item.toolTip = row.bt;
            qint32 size = 0;
            QString gs;
            bool zed = false;
            if (row.path) {
                item.tag = kCategoryTag;
                size = row.size;
                if (size == 0) {
                    // A category's total is worked out once and kept; later lists show the stored value.
                    size = libraryRecords(m_lib).sizePid(row.id, true);
                    // Only a cache: a failed write leaves 0 stored, and the next list works the total out again.
                    if (size != 0)
                        (void)libraryTreeEditor(m_lib).changeSize(row.id, size);
                }
                // A category has a content row only when it holds its password.
                zed = row.zed;
                gs = kCategoryType;
                item.smallIcon = kFolderImage;
                item.largeIcon = kFolderImage;
            } else {
                item.tag = kItemTag;
                gs = row.gs;
                size = row.contentSize;
                zed = row.zed;
                auto icons = iconKeys.constFind(gs);
                if (icons == iconKeys.constEnd())
                    icons = iconKeys.insert(gs, {m_lib.iconIndex(gs, m_lib.m_imgSmallSize, QString()),
                                                 m_lib.iconIndex(gs, m_lib.m_imgNormalSize, QString())});
                item.smallIcon = icons->first;
                item.largeIcon = icons->second;
            }
            item.subItems << m_lib.m_cFilePath.lenKstr(size, true) << gs << listDate(row.dt);
            if (!itemsOnly)
                item.subItems << (zed ? QStringLiteral("是") : QStringLiteral("否"));
            if (!listView.addRow(item)) {
                finish(scope);
                listView.setEnabled(true);
                return readResult<qint32>::failed(QStringLiteral("不能显示<%1>").arg(row.bt), 0);
            }
            ++added;
        }
        finish(scope);
        listView.setTag(QString::number(pid));
        listView.setEnabled(true);
        return added > 0 ? readResult<qint32>::of(added) : readResult<qint32>::none(0);
    } catch (const dao::Error &e) {
        enableAfterFailedFill(listView);
        return readResult<qint32>::failed(e, 0);
    } catch (const std::exception &e) {
        enableAfterFailedFill(listView);
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
}

void libraryViews::enableAfterFailedFill(viewsinks::ListSink &listView)
{
    try {
        listView.setEnabled(true);
    } catch (const std::exception &) {
        // Only re-enables the view after a failed fill, whose failure the caller reports; nothing is written.
    }
}

readResult<qint32> libraryViews::btToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return fillList(pid, listView, keep, false);
}

readResult<qint32> libraryViews::FilesToListView(qint32 pid, viewsinks::ListSink &listView, bool keep)
{
    return fillList(pid, listView, keep, true);
}

void libraryViews::listLXWalk(qint32 id, qint32 indent, QString &text)
{
    // Each category's line, its children's lines one step further in, then each child category's block in
    // turn. Indents stop growing at maxListIndent blanks, so a deep tree cannot make the text explode: a
    // block deeper than that keeps the last indent. A damaged file may link a category back to one of its
    // ancestors: each block is written once.
    const auto blanks = [](qint32 n) { return QString(std::clamp(n, 0, maxListIndent), QLatin1Char(' ')); };
    QSet<qint32> seen{id};
    struct pending
    {
        qint32 id;
        qint32 indent;
        int depth;
    };
    std::vector<pending> stack{{id, indent, 0}};
    while (!stack.empty()) {
        const pending cur = stack.back();
        stack.pop_back();
        text += blanks(cur.indent) + libraryRecords(m_lib).getBTByID(cur.id) + kCrLf;
        const QList<viewRow> rows = viewRows(cur.id);
        const qint32 childIndent = std::min(cur.indent, maxListIndent) + listIndentStep;
        const QString childBlanks = blanks(childIndent);
        for (const viewRow &row : rows)
            text += childBlanks + row.bt + kCrLf;
        bool deeper = false;
        const qsizetype before = static_cast<qsizetype>(stack.size());
        for (const viewRow &row : rows) {
            if (!row.path || seen.contains(row.id))
                continue;
            if (cur.depth >= ctreebook::maxTreeDepth) {
                deeper = true;
                continue;
            }
            seen.insert(row.id);
            stack.push_back({row.id, childIndent, cur.depth + 1});
        }
        // Pushed in id order; the first child category is written first.
        std::reverse(stack.begin() + before, stack.end());
        if (deeper)
            m_lib.reportTooDeep(cur.id);
    }
}

readResult<QString> libraryViews::listLX(qint32 id, qint32 indent)
{
    QString text;
    try {
        if (m_lib.m_myRS.isNull())
            return readResult<QString>::failed(QStringLiteral("书库未打开"));
        auto scope = readScope(m_lib.m_myDB);
        listLXWalk(id, indent, text);
        finish(scope);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QString>::failed(e, text);
    } catch (...) {
        // A listing cut short by anything else (memory) is no whole outline either; nothing is written.
        return readResult<QString>::failed(QStringLiteral("列表没有完成"), text);
    }
    return readResult<QString>::of(text);
}

readResult<qint32> libraryViews::lxToCombo2(viewsinks::ComboSink &comboBox)
{
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        dao::Snapshot rs =
            m_lib.m_myDB.OpenRecordset(QStringLiteral("SELECT [id], [bt], [pid], [attr] FROM %1 WHERE [path]=True")
                                           .arg(dao::Database::quoteName(m_lib.m_myTabName)));
        struct category
        {
            qint32 id, pid;
            QString bt;
            bool closed;
        };
        QList<category> rows;
        QHash<qint32, qsizetype> at;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const auto id = static_cast<qint32>(rs.value(0).toLongLong());
            const auto attr = static_cast<qint32>(rs.value(3).toLongLong());
            // A category whose password change is in doubt is closed whatever its flag reads.
            const bool closed = ((attr & ctreebook::passwdAttr) != 0 &&
                                 !m_lib.m_passwdCheckCache.contains(libraryRecords::KeyById(id))) ||
                                m_lib.m_passwdInDoubt.contains(id);
            at.insert(id, rows.size());
            rows.append({id, static_cast<qint32>(rs.value(2).toLongLong()), rs.value(1).toString(), closed});
        }
        // As in the tree, a category still closed in this run is listed, and nothing inside it is.
        const auto insideClosed = [&](const category &c) {
            QSet<qint32> seen{c.id};
            for (qint32 up = c.pid; up > 0 && !seen.contains(up);) {
                seen.insert(up);
                const auto found = at.constFind(up);
                if (found == at.constEnd())
                    return false;
                const category &parent = rows[*found];
                if (parent.closed)
                    return true;
                up = parent.pid;
            }
            return false;
        };
        QList<const category *> listed;
        bool any = false;
        for (const category &c : rows) {
            if (c.pid < 1)
                continue;
            any = true;
            if (!insideClosed(c))
                listed.append(&c);
        }
        // Inside a closed root only the whole library is offered: choosing it asks the root's password.
        if (!any)
            return readResult<qint32>::none(0);
        comboBox.clear();
        for (const category *c : listed)
            comboBox.addItem(c->bt, c->id);
        comboBox.addItem(QStringLiteral("全部内容"), qint32(0));
        const qint32 n = comboBox.count();
        if (n > 0)
            comboBox.selectFirst();
        return n > 0 ? readResult<qint32>::of(n) : readResult<qint32>::none(0);
    } catch (const dao::Error &e) {
        // The box keeps what it held; the caller says why the categories are not listed.
        return readResult<qint32>::failed(e, 0);
    } catch (const std::exception &e) {
        // A box that refuses an entry (no memory) keeps what it took; nothing is written.
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
}

readResult<qint32> libraryViews::lxToCombo(qint32 pid, viewsinks::ComboSink &comboBox)
{
    if (!m_lib.m_openOK)
        return readResult<qint32>::none(0);
    try {
        const QList<viewRow> rows = viewRows(pid);
        comboBox.clear();
        for (const viewRow &row : rows)
            comboBox.addItem(row.bt);
        const qint32 n = comboBox.count();
        if (n > 0)
            comboBox.selectFirst();
        return n > 0 ? readResult<qint32>::of(n) : readResult<qint32>::none(0);
    } catch (const dao::Error &e) {
        return readResult<qint32>::failed(e, 0);
    } catch (const std::exception &e) {
        // A box that refuses an entry (no memory) keeps what it took; nothing is written.
        return readResult<qint32>::failed(QString::fromLocal8Bit(e.what()), 0);
    }
}

bool libraryViews::showpic(qint32 id, viewsinks::PictureSink &pictureBox, qint32 backColour, qint32 stretchMode)
{
    try {
        QByteArray bytes;
        if (libraryRecords(m_lib).getNR(id, bytes) <= 0 || bytes.isEmpty())
            return false;
        const QSize inner = pictureBox.innerSize();
        switch (stretchMode) {
        case 1:
            pictureBox.setPicture(bytes, inner.width(), inner.height(), backColour, true);
            break;
        case 2:
            pictureBox.setPicture(bytes, inner.width(), inner.height(), backColour, false);
            break;
        case 3:
            pictureBox.setPicture(bytes, -1, -1, backColour, false);
            break;
        case 4:
            pictureBox.setPicture(bytes, -1, -1, backColour, true);
            break;
        default:
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool libraryViews::loadImg(qint32 id, viewsinks::PictureSink &pictureBox)
{
    try {
        QByteArray bytes;
        if (libraryRecords(m_lib).getNR(id, bytes) <= 0 || bytes.isEmpty())
            return false;
        return pictureBox.loadImage(bytes);
    } catch (...) {
        return false;
    }
}

#include "store/ctreebook.h"

#include "common/vbstring.h"
#include "platform/codepage.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Statement.h"
#include "platform/db/jetlike.h"
#include "store/contentCodec.h"
#include "store/orderedWork.h"
#include "store/storedform.h"
#include "store/storehooks.h"

#include <QElapsedTimer>

#include <string.h>

#include <algorithm>
#include <memory>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kFolderImage = QStringLiteral("path");

// The key's bytes anywhere in the content, compared byte for byte (glibc's memmem is the fastest scan here).
bool containsBytes(const QByteArray &content, const QByteArray &key)
{
    if (key.isEmpty())
        return true;
    return ::memmem(content.constData(), size_t(content.size()), key.constData(), size_t(key.size())) != nullptr;
}

// A child row of the content search: tree row and format together.
struct searchChild
{
    qint32 id = 0;
    bool path = false;
    QString bt; // trimmed
    QString gs; // of the content row, trimmed and lower-cased; "" without one
};

// One item's content row on its way through a worker, and the verdict it comes back with.
struct contentJob
{
    QByteArray stored;
    qint64 size = 0;
    qint32 crc = 0;
    bool zed = false;
    bool damaged = false;
    bool hit = false;
};

// A title or pinyin key as the LIKE pattern of its query: contained anywhere, its wildcards kept.
QString containsPattern(const QString &key)
{
    return QLatin1Char('*') + key + QLatin1Char('*');
}
} // namespace

void ctreebook::prepareSearchList(viewsinks::ListSink &listView, bool forCategories)
{
    listView.clear();
    const int width = listView.viewWidth();
    listView.setReportColumns(
        {forCategories ? QStringLiteral("书类名") : QStringLiteral("标题"), QStringLiteral("父类")},
        {width / 3, (width + width) / 3});
    listView.setTag(QStringLiteral("search"));
}

void ctreebook::titleHits(const QString &key, bool forCategories, const std::function<void(const searchHit &)> &each)
{
    // A plain key is matched in the engine on the stored text, NUL characters included, which finds the same
    // titles as the Jet matcher without decoding each one; a key with wildcards, or with letters whose case
    // only the Jet matcher folds, goes through jet_like.
    const QString pattern = containsPattern(key);
    const QString literal = dao::containsLiteral(pattern);
    const QString match =
        literal.isNull() ? QStringLiteral("jet_like(t.[bt], ?)") : QStringLiteral("contains_text(t.[bt], ?)");
    // The format comes along so that a hit's icon needs no look-up of its own.
    const QString sql = QStringLiteral("SELECT t.[id], t.[bt], t.[pid], n.[gs] FROM %1 AS t LEFT JOIN %2 AS n "
                                       "ON n.[id] = t.[id] WHERE t.[path] %3 0 AND %4 ORDER BY t.[id]")
                            .arg(dao::Database::quoteName(m_myTabName), dao::Database::quoteName(m_myNRTabName),
                                 forCategories ? QStringLiteral("<>") : QStringLiteral("="), match);
    // Read row by row: a search with many hits keeps no copy of them.
    dao::Statement s(dao::Connection::require(m_myDB.connection()), sql);
    s.bindAll({literal.isNull() ? pattern : literal});
    searchHit hit;
    while (s.step()) {
        hit.id = s.column(0).toInt();
        hit.pid = s.column(2).toInt();
        hit.bt = s.column(1).toString();
        hit.gs = m_cFilePath.convTx(s.column(3)).toLower();
        each(hit);
    }
}

bool ctreebook::searchMayShow(qint32 pid, QHash<qint32, bool> &cache)
{
    const auto known = cache.constFind(pid);
    if (known != cache.constEnd())
        return *known;
    const bool may = lockedCategoriesAbove(pid).isEmpty();
    cache.insert(pid, may);
    return may;
}

bool ctreebook::addSearchRow(viewsinks::ListSink &listView, qint32 id, bool isCategory, const QString &title,
                             const QString &pathText, const std::optional<QString> &format)
{
    viewsinks::ListRow row;
    row.key = recordKey(id);
    row.text = title;
    row.tag = QString::number(id);
    row.subItems << pathText;
    if (isCategory) {
        row.smallIcon = row.largeIcon = kFolderImage;
    } else {
        const QString gs = format ? *format : gsByid(id);
        row.smallIcon = iconIndex(gs, m_imgSmallSize, QString());
        row.largeIcon = iconIndex(gs, m_imgNormalSize, QString());
    }
    return listView.addRow(row);
}

qint32 ctreebook::searchKeyToLVW(const QString &key, viewsinks::ListSink &listView, bool forCategories)
{
    qint32 count = 0;
    try {
        prepareSearchList(listView, forCategories);
        if (!m_openOK || !m_myDB.isOpen())
            return 0;
        // One transaction for the query and the look-ups of every hit, instead of one per look-up; it writes
        // nothing and is released at the end.
        dao::Transaction reading(m_myDB);
        QHash<qint32, bool> mayShow;
        QHash<qint32, QString> parentPaths;
        titleHits(key, forCategories, [&](const searchHit &hit) {
            if (!searchMayShow(hit.pid, mayShow))
                return;
            auto path = parentPaths.constFind(hit.pid);
            if (path == parentPaths.constEnd())
                path = parentPaths.insert(hit.pid, getPPathName(hit.pid, true));
            if (addSearchRow(listView, hit.id, forCategories, hit.bt, *path, hit.gs))
                ++count;
        });
        reading.commit();
    } catch (const dao::Error &e) {
        m_lastError = e.description();
    } catch (...) {
    }
    return count;
}

qint32 ctreebook::searchPYCodeToLVW(const QString &key, viewsinks::ListSink &listView)
{
    qint32 count = 0;
    try {
        prepareSearchList(listView, false);
        if (!m_openOK || !m_myDB.isOpen() || !m_noteOK)
            return 0;
        // A note row whose record is gone names nothing that could be shown.
        const QString sql =
            QStringLiteral("SELECT n.[id], t.[pid], t.[path] FROM %1 AS n JOIN %2 AS t ON t.[id] = n.[id] "
                           "WHERE jet_like(n.[pycode], ?) ORDER BY n.[id]")
                .arg(dao::Database::quoteName(m_myNoteTabName), dao::Database::quoteName(m_myTabName));
        dao::Snapshot s = m_myDB.OpenRecordset(sql, {containsPattern(key)});
        QList<searchHit> hits;
        QList<bool> categories;
        for (; !s.Eof(); s.MoveNext()) {
            hits.append({s.value(0).toInt(), s.value(1).toInt(), QString(), QString()});
            categories.append(s.value(2).toLongLong() != 0);
        }
        QHash<qint32, bool> mayShow;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const searchHit &hit = hits[i];
            if (!searchMayShow(hit.pid, mayShow))
                continue;
            if (addSearchRow(listView, hit.id, categories[i], BTByID(hit.id), getPPathName(hit.id, false)))
                ++count;
        }
    } catch (const dao::Error &e) {
        m_lastError = e.description();
    } catch (...) {
    }
    return count;
}

qint32 ctreebook::searchKeyToLVWNR(const QString &key, viewsinks::ListSink &listView, qint32 pid, const QString &gs)
{
    if (pid == 0)
        return 0;
    try {
        prepareSearchList(listView, false);
    } catch (...) {
        return 0;
    }
    qint32 count = 0;
    return searchKeyToLVWNR2(key, listView, pid, gs, count);
}

qint32 ctreebook::searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid, const QString &gs,
                                    qint32 &count)
{
    if (!m_openOK)
        return count;
    try {
        // Nothing below a category that is still closed in this run is looked at.
        if (isBelowLockedCategory(pid))
            return count;
        // One transaction for the whole walk instead of one per look-up. The search writes nothing; it is
        // released, not rolled back, so that nothing a listener of showmsg wrote meanwhile is undone.
        std::optional<dao::Transaction> reading;
        if (m_myDB.isOpen())
            reading.emplace(m_myDB);
        m_searchStop = false;
        searchContentWalk(platform::toAnsi(key), listView, pid, gs, count, reading);
        if (reading)
            reading->commit();
    } catch (const dao::Error &e) {
        m_lastError = e.description();
    } catch (...) {
    }
    return count;
}

void ctreebook::searchContentWalk(const QByteArray &keyBytes, viewsinks::ListSink &listView, qint32 pid,
                                  const QString &gs, qint32 &count, std::optional<dao::Transaction> &reading)
{
    // Cursors handed in from elsewhere are read through the cursors, as every other reader does; so is a
    // category the engine cannot list (a damaged page), one row at a time.
    const bool ownCursors = !m_myRS.isNull() && !m_nrRS.isNull() && !m_myDB.isNull() && m_myDB.isOpen() &&
                            m_myRS.Name().compare(m_myTabName, Qt::CaseInsensitive) == 0 &&
                            m_nrRS.Name().compare(m_myNRTabName, Qt::CaseInsensitive) == 0;
    // Tree rows and formats of a whole category in one query; the formats come from their index, so no
    // content page is touched before the content is wanted.
    const QString childQuery =
        QStringLiteral("SELECT t.[id], t.[path], t.[bt], n.[gs] FROM %1 AS t LEFT JOIN %2 AS n%3 "
                       "ON n.[id] = t.[id] WHERE t.[pid] = ? ORDER BY t.[id]")
            .arg(dao::Database::quoteName(m_myTabName), dao::Database::quoteName(m_myNRTabName),
                 m_contentIndex.isEmpty() ? QString()
                                          : QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(m_contentIndex));
    const QString contentQuery = QStringLiteral("SELECT [size], [zed], [crc], [nr] FROM %1 WHERE [id] = ?")
                                     .arg(dao::Database::quoteName(m_myNRTabName));
    const auto childrenOf = [&](qint32 cat) -> std::optional<QList<searchChild>> {
        if (!ownCursors)
            return std::nullopt;
        try {
            dao::Snapshot rs = m_myDB.OpenRecordset(childQuery, {cat});
            QList<searchChild> rows;
            rows.reserve(rs.RecordCount());
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                searchChild row;
                row.id = static_cast<qint32>(rs.value(0).toLongLong());
                row.path = rs.value(1).toLongLong() != 0;
                row.bt = vb::Trim(rs.value(2).toString());
                const QVariant format = rs.value(3);
                row.gs = format.isNull() ? QString() : vb::Trim(format.toString()).toLower();
                rows.append(row);
            }
            return rows;
        } catch (const dao::Error &) {
            return std::nullopt;
        }
    };

    // Rows are read here, through the one connection; inflating and matching run on the workers, and each
    // item's outcome comes back here in the order the items were read.
    orderedWork::Pool pool;
    // Window messages run between items, outside any statement and transaction, since a handler may write,
    // close the library or ask to stop. Items still with the workers then are dropped: the hits listed are
    // the first ones in the search's order.
    const int interval = storehooks::pumpInterval();
    QElapsedTimer sincePump;
    sincePump.start();
    const auto mayGoOn = [&] {
        if (!m_searchStop && sincePump.elapsed() < interval)
            return true;
        if (!m_searchStop) {
            if (reading) {
                reading->commit();
                reading.reset();
            }
            storehooks::pump();
            sincePump.restart();
            if (!m_searchStop && m_openOK && m_myDB.isOpen()) {
                reading.emplace(m_myDB);
                return true;
            }
        }
        m_searchStop = true;
        return false;
    };
    const auto searchItem = [&](const searchChild &item, const std::shared_ptr<std::optional<QString>> &pathText) {
        if (!mayGoOn())
            return;
        auto j = std::make_shared<contentJob>();
        try {
            dao::Snapshot s = m_myDB.OpenRecordset(contentQuery, {item.id});
            if (s.Eof())
                return; // no content row: nothing to find, nothing to report
            const QVariant size = s.value(0);
            j->size = size.isNull() ? 0 : size.toLongLong();
            j->zed = s.value(1).toBool();
            const QVariant crc = s.value(2);
            j->crc = crc.isNull() ? 0 : static_cast<qint32>(crc.toLongLong());
            // The size is checked before the stored bytes are taken: a damaged size must not decide anything.
            if (!storedform::isSaneSize(j->size))
                j->damaged = true;
            else
                j->stored = s.value(3).toByteArray();
        } catch (const dao::Error &e) {
            m_lastError = e.description();
            return;
        }
        const qint64 bytes = j->stored.size() + (j->damaged ? 0 : j->size);
        pool.submit(
            bytes,
            [j, &keyBytes](CompressZIt &zip) {
                if (j->damaged)
                    return;
                QByteArray plain;
                if (contentCodec::decode(j->stored, j->zed, j->size, j->crc, zip, plain) !=
                    contentCodec::ReadResult::ok)
                    j->damaged = true;
                else
                    j->hit = !plain.isEmpty() && containsBytes(plain, keyBytes);
                j->stored = QByteArray();
            },
            [this, j, id = item.id, bt = item.bt, format = item.gs, pathText, &listView, &count] {
                if (j->damaged) {
                    reportDamaged(id);
                    return;
                }
                if (!j->hit)
                    return;
                if (!*pathText)
                    *pathText = getPPathName(id, false);
                if (addSearchRow(listView, id, false, bt, **pathText, format))
                    ++count;
            });
    };

    // Pre-order with a stack of its own: a category's items, then each child category's subtree in turn.
    // Only categories that are not locked are entered, so nothing above a category on the stack is locked
    // and each child needs only its own look.
    QSet<qint32> seen{pid};
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty() && !m_searchStop) {
        const auto [cat, depth] = stack.back();
        stack.pop_back();
        // Every item here has cat as its parent: one path for all of their rows.
        auto pathText = std::make_shared<std::optional<QString>>();
        std::vector<qint32> cats;
        qint32 m = 0;
        if (const std::optional<QList<searchChild>> children = childrenOf(cat)) {
            cats.assign(1, 0); // counted from 1, as the list readers give them
            for (const searchChild &child : *children) {
                if (child.path) {
                    if (child.id > 0)
                        cats.push_back(child.id);
                    continue;
                }
                if (gs.isEmpty() || m_cFilePath.gsIsLiked(child.gs, gs))
                    searchItem(child, pathText);
            }
            m = static_cast<qint32>(cats.size()) - 1;
        } else {
            std::vector<qint32> ids;
            const qint32 n = getNRSubID(cat, ids, gs);
            for (qint32 i = 1; i <= n && mayGoOn(); ++i) {
                const qint32 id = ids[static_cast<size_t>(i)];
                QByteArray content;
                // getNR reports a damaged item itself and hands out nothing of it; the search goes on.
                getNR(id, content);
                if (content.isEmpty() || !containsBytes(content, keyBytes))
                    continue;
                if (!*pathText)
                    *pathText = getPPathName(id, false);
                if (addSearchRow(listView, id, false, BTByID(id), **pathText))
                    ++count;
            }
            m = getLXSubID(cat, cats);
        }
        const size_t before = stack.size();
        bool deeper = false;
        for (qint32 i = 1; i <= m; ++i) {
            const qint32 child = cats[static_cast<size_t>(i)];
            // Parent links come from the file: a category met twice is searched once.
            if (seen.contains(child) || isLockedCategory(child))
                continue;
            if (depth >= maxTreeDepth) {
                deeper = true;
                continue;
            }
            seen.insert(child);
            stack.emplace_back(child, depth + 1);
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
        if (m_searchStop)
            break;
        if (deeper) {
            // Its message follows those of the items read before it.
            pool.finish();
            reportTooDeep(cat);
        }
    }
    // Once stopped, what the workers still hold is dropped with the pool.
    if (!m_searchStop)
        pool.finish();
}

QString ctreebook::searchReport(const QString &key, bool forCategories)
{
    if (!m_openOK || !m_myDB.isOpen())
        return QString();
    try {
        QString report =
            forCategories ? QString(15, QLatin1Char(' ')) + QStringLiteral("父目录") + QString(40, QLatin1Char(' ')) +
                                QStringLiteral("类型名") + kCrLf + QString(66, QLatin1Char('-')) + kCrLf
                          : QString(12, QLatin1Char(' ')) + QStringLiteral("父目录") + QString(32, QLatin1Char(' ')) +
                                QStringLiteral("标题名") + kCrLf + QString(57, QLatin1Char('-')) + kCrLf;
        QHash<qint32, bool> mayShow;
        titleHits(key, forCategories, [&](const searchHit &hit) {
            if (searchMayShow(hit.pid, mayShow))
                report += getPPathName(hit.pid, true) + QString(13, QLatin1Char(' ')) + hit.bt + kCrLf;
        });
        return report;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
    } catch (...) {
    }
    return QString();
}

QString ctreebook::searchKeyPath(const QString &key)
{
    return searchReport(key, true);
}

QString ctreebook::searchKeyNR(const QString &key)
{
    return searchReport(key, false);
}

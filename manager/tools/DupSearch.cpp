#include "manager/tools/DupSearch.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/ctreebook.h"
#include "store/libformat.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
void say(const DupSearchHooks &hooks, const QString &text, int panel)
{
    if (hooks.status)
        hooks.status(text, panel);
}

QString percent(qint64 done, qint64 total)
{
    return QString::number(std::llround(double(done) * 100.0 / double(std::max<qint64>(total, 1))));
}

qint32 toLong(const QVariant &v)
{
    return v.isNull() ? 0 : qint32(v.toLongLong());
}

bool byCrc(const DupItem &a, const DupItem &b)
{
    return a.crc < b.crc;
}
} // namespace

namespace DupSearch {

qint32 getAllNRInfo(ctreebook &book, qint16 k, std::vector<DupItem> &items, const DupSearchHooks &hooks)
{
    try {
        dao::Database db = book.myDB();
        if (db.isNull() || !db.isOpen())
            throw dao::Error(dao::ErrorCode::Engine, QStringLiteral("书库未打开"));
        const QString table = book.myNRTabName();
        // CRC and size are read through the content table's index of per-item facts when the file has it, so
        // the content pages are never touched.
        const QString index = db.sqliteIndexName(table, libformat::kContentIndex);
        QString sql = QStringLiteral("select [id], [size], [gs], [crc], [zed] from ") + dao::Database::quoteName(table);
        if (!index.isEmpty())
            sql += QStringLiteral(" indexed by ") + dao::Database::quoteName(index);
        sql += QStringLiteral(" where [size]>0 order by [crc], [size], [id];");
        dao::Snapshot rs = db.OpenRecordset(sql);
        const qint64 n = rs.RecordCount();
        if (n == 0)
            throw dao::Error(dao::ErrorCode::Engine, QStringLiteral("没有大小大于0的内容记录"));
        const size_t first = items.size();
        items.reserve(first + size_t(n));
        qint64 i = 0;
        // A library holds few formats: the records share one string per format.
        QHash<QString, QString> formats;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            ++i;
            DupItem item;
            item.id = toLong(rs.value(0));
            item.size = toLong(rs.value(1));
            const QString gs = rs.value(2).toString().trimmed();
            auto known = formats.constFind(gs);
            if (known == formats.constEnd())
                known = formats.insert(gs, gs);
            item.gs = *known;
            item.crc = toLong(rs.value(3));
            item.zed = rs.value(4).toLongLong() != 0;
            item.libNo = k;
            items.push_back(std::move(item));
            if (i % 100 == 0)
                say(hooks, QStringLiteral("正在读入数据 ......已完成 ") + percent(i, n) + QStringLiteral("%。"), 1);
        }
        rs.Close();
        // A stored value outside 32 bits or a Null reads as its 32-bit form or 0: keep the block in that order.
        std::stable_sort(items.begin() + qsizetype(first), items.end(), [](const DupItem &a, const DupItem &b) {
            return a.crc != b.crc ? a.crc < b.crc : a.size < b.size;
        });
        return qint32(i);
    } catch (const dao::Error &e) {
        say(hooks, QStringLiteral("getAllNRInfo: ") + e.description(), 2);
    } catch (const std::exception &e) {
        say(hooks, QStringLiteral("getAllNRInfo: ") + QString::fromLocal8Bit(e.what()), 2);
    }
    return 0;
}

qint32 findSames(const QStringList &paths, DupLibraries &libs, DupResult &result, const DupSearchHooks &hooks)
{
    const qint32 n = qint32(paths.size());
    libs.assign(size_t(n), nullptr);
    for (qint32 k = 1; k <= n; ++k) {
        const QString &path = paths[k - 1];
        bool listed = false;
        for (qint32 j = 1; j < k && !listed; ++j)
            listed = ctreebook::isSameFile(paths[j - 1], path);
        if (listed) {
            // The same file twice would pair every item with itself.
            say(hooks, QStringLiteral("findSames: ") + path, 2);
            continue;
        }
        auto book = std::make_shared<ctreebook>();
        book->setMyDBName(path);
        QObject::connect(book.get(), &ctreebook::showmsg,
                         [status = hooks.status](qintptr &, const QString &text, bool &handled) {
                             if (status)
                                 status(text, 1);
                             handled = true;
                         });
        if (!book->Initialize()) {
            // As a library that cannot be read at all ends the search: no partial result is shown.
            say(hooks,
                QStringLiteral("findSames: ") + (book->lastError().isEmpty()
                                                     ? QStringLiteral("不能打开书库<") + path + QStringLiteral(">")
                                                     : book->lastError()),
                2);
            result.items.clear();
            return 0;
        }
        if (hooks.libraryPassword && !hooks.libraryPassword(*book)) {
            say(hooks, QStringLiteral("口令不正确或操作取消!"), 2);
            book->closeDB();
            continue;
        }
        libs[size_t(k - 1)] = book;
        say(hooks, QStringLiteral("正在取得<") + path + QStringLiteral("> 的数据 ......"), 1);
        getAllNRInfo(*book, qint16(k), result.items, hooks);
    }
    return n;
}

void mergeByCrc(std::vector<DupItem> &items, const DupSearchHooks &hooks)
{
    say(hooks, QStringLiteral("正在重排数据......."), 1);
    // Each library's block is ordered already and the blocks lie in library order: take the head of lowest
    // CRC each time, the lower library on a tie, so the user sees how far a long merge has come.
    std::vector<size_t> pos, end;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || items[i].libNo != items[i - 1].libNo) {
            if (!pos.empty())
                end.push_back(i);
            pos.push_back(i);
        }
    }
    end.push_back(items.size());
    const qint64 total = qint64(items.size());
    std::vector<DupItem> merged;
    merged.reserve(items.size());
    for (;;) {
        size_t best = pos.size();
        for (size_t k = 0; k < pos.size(); ++k)
            if (pos[k] < end[k] && (best == pos.size() || byCrc(items[pos[k]], items[pos[best]])))
                best = k;
        if (best == pos.size())
            break;
        merged.push_back(std::move(items[pos[best]++]));
        if (merged.size() % 200 == 0)
            say(hooks,
                QStringLiteral("正在重排数据 ......已完成 ") + percent(qint64(merged.size()), total) +
                    QStringLiteral("%。"),
                1);
    }
    items = std::move(merged);
}

qint32 groupEqualCrc(const std::vector<DupItem> &items, std::vector<DupGroup> &groups, const DupSearchHooks &hooks)
{
    say(hooks, QStringLiteral("正在转换数据 ......"), 1);
    groups.clear();
    const qint64 total = qint64(items.size());
    for (qint64 j = 0; j < total; ++j) {
        if (!groups.empty() && items[size_t(j)].crc == items[size_t(groups.back().orig)].crc)
            ++groups.back().dupCount;
        else
            groups.push_back(DupGroup{qint32(j), 0});
        if ((j + 1) % 300 == 0)
            say(hooks, QStringLiteral("正在转换数据 ......已完成 ") + percent(j + 1, total) + QStringLiteral("%。"), 1);
    }
    return qint32(groups.size());
}

void fillTitles(DupResult &result, const DupLibraries &libs)
{
    // The records in groups with duplicates, by library; one query per library finds their tree rows.
    std::vector<std::vector<size_t>> wanted(libs.size());
    for (const DupGroup &g : result.groups) {
        if (g.dupCount <= 0 || g.orig < 0)
            continue;
        for (qint32 i = g.orig; i <= g.orig + g.dupCount && i < qint32(result.items.size()); ++i) {
            const qint16 k = result.items[size_t(i)].libNo;
            if (dupLibrary(libs, k))
                wanted[size_t(k - 1)].push_back(size_t(i));
        }
    }
    for (size_t k = 0; k < libs.size(); ++k) {
        if (wanted[k].empty())
            continue;
        ctreebook &book = *libs[k];
        QByteArray ids = "[";
        for (size_t at : wanted[k])
            ids += QByteArray::number(result.items[at].id) + ',';
        ids[ids.size() - 1] = ']';
        QHash<qint32, QPair<qint32, QString>> rows;
        try {
            dao::Snapshot rs = book.myDB().OpenRecordset(
                QStringLiteral("select [id], [pid], [bt] from ") + dao::Database::quoteName(book.myTabName()) +
                    QStringLiteral(" where [id] in (select value from json_each(?))"),
                {QString::fromLatin1(ids)});
            rows.reserve(qsizetype(rs.RecordCount()));
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                rows.insert(toLong(rs.value(0)), {toLong(rs.value(1)), rs.value(2).toString()});
        } catch (const std::exception &) {
            // Looked up one by one instead.
            for (size_t at : wanted[k]) {
                DupItem &item = result.items[at];
                item.pid = book.pidByID(item.id);
                item.bt = book.BTByID(item.id);
            }
            continue;
        }
        for (size_t at : wanted[k]) {
            DupItem &item = result.items[at];
            const auto it = rows.constFind(item.id);
            item.pid = it == rows.constEnd() ? 0 : it->first;
            item.bt = it == rows.constEnd() ? QString() : it->second;
        }
    }
}

void search(const QStringList &paths, DupLibraries &libs, DupResult &result, const DupSearchHooks &hooks)
{
    result.clear();
    findSames(paths, libs, result, hooks);
    mergeByCrc(result.items, hooks);
    groupEqualCrc(result.items, result.groups, hooks);
    fillTitles(result, libs);
}
} // namespace DupSearch

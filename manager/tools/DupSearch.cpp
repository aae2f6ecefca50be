#include "manager/tools/DupSearch.h"

#include "store/contentFactsReader.h"
#include "store/ctreebook.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {
void searchSay(const DupSearchHooks &hooks, const QString &text, int panel)
{
    if (hooks.status)
        hooks.status(text, panel);
}

QString percent(qint64 done, qint64 total)
{
    return QString::number(std::llround(double(done) * 100.0 / double(std::max<qint64>(total, 1))));
}

bool byCrc(const DupItem &a, const DupItem &b)
{
    return a.crc < b.crc;
}
} // namespace

namespace DupSearch {

qint32 getAllNRInfo(ctreebook &book, qint16 k, std::vector<DupItem> &items, const DupSearchHooks &hooks)
{
    const size_t first = items.size();
    // A library holds few formats: the records share one string per format.
    QHash<QString, QString> formats;
    const readResult<qint64> read = contentFactsReader(book).readAll(
        [&](contentFact &&f) {
            DupItem item;
            item.id = f.id;
            item.size = f.size;
            auto known = formats.constFind(f.gs);
            if (known == formats.constEnd())
                known = formats.insert(f.gs, f.gs);
            item.gs = *known;
            item.crc = f.crc;
            item.zed = f.zed;
            item.libNo = k;
            items.push_back(std::move(item));
        },
        [&](qint64 done, qint64 total) {
            searchSay(hooks,
                      QStringLiteral("正在读入数据 ......已完成 ") + percent(done, total) + QStringLiteral("%。"), 1);
        });
    if (!read.ok()) {
        // A library read in part is left out whole: its pairs would look complete.
        items.resize(first);
        searchSay(hooks,
                  QStringLiteral("getAllNRInfo: ") +
                      (read.isFailed() ? read.reason() : QStringLiteral("没有大小大于0的内容记录")),
                  2);
        return 0;
    }
    // A stored value outside 32 bits or a Null reads as its 32-bit form or 0: keep the block in that order.
    std::stable_sort(items.begin() + qsizetype(first), items.end(), [](const DupItem &a, const DupItem &b) {
        return a.crc != b.crc ? a.crc < b.crc : a.size < b.size;
    });
    return qint32(read.value());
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
            searchSay(hooks, QStringLiteral("findSames: ") + path, 2);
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
            searchSay(hooks,
                      QStringLiteral("findSames: ") +
                          (book->lastError().isEmpty() ? QStringLiteral("不能打开书库<") + path + QStringLiteral(">")
                                                       : book->lastError()),
                      2);
            result.items.clear();
            return 0;
        }
        if (const ModPublic::PasswordStep step =
                hooks.libraryPassword ? hooks.libraryPassword(*book) : ModPublic::PasswordStep::open();
            !step) {
            searchSay(hooks, step.statusText(), 2);
            book->closeDB();
            continue;
        }
        libs[size_t(k - 1)] = book;
        searchSay(hooks, QStringLiteral("正在取得<") + path + QStringLiteral("> 的数据 ......"), 1);
        getAllNRInfo(*book, qint16(k), result.items, hooks);
    }
    return n;
}

void mergeByCrc(std::vector<DupItem> &items, const DupSearchHooks &hooks)
{
    searchSay(hooks, QStringLiteral("正在重排数据......."), 1);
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
            searchSay(hooks,
                      QStringLiteral("正在重排数据 ......已完成 ") + percent(qint64(merged.size()), total) +
                          QStringLiteral("%。"),
                      1);
    }
    items = std::move(merged);
}

qint32 groupEqualCrc(const std::vector<DupItem> &items, std::vector<DupGroup> &groups, const DupSearchHooks &hooks)
{
    searchSay(hooks, QStringLiteral("正在转换数据 ......"), 1);
    groups.clear();
    const qint64 total = qint64(items.size());
    for (qint64 j = 0; j < total; ++j) {
        if (!groups.empty() && items[size_t(j)].crc == items[size_t(groups.back().orig)].crc)
            ++groups.back().dupCount;
        else
            groups.push_back(DupGroup{qint32(j), 0});
        if ((j + 1) % 300 == 0)
            searchSay(hooks,
                      QStringLiteral("正在转换数据 ......已完成 ") + percent(j + 1, total) + QStringLiteral("%。"), 1);
    }
    return qint32(groups.size());
}

void fillTitles(DupResult &result, const DupLibraries &libs, const DupSearchHooks &hooks)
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
        QList<qint32> ids;
        ids.reserve(qsizetype(wanted[k].size()));
        for (size_t at : wanted[k])
            ids << result.items[at].id;
        const auto found = contentFactsReader(book).titles(ids);
        if (found.isFailed()) {
            // Looked up one by one instead; the library object reports what it cannot read there.
            searchSay(hooks, QStringLiteral("fillTitles: ") + found.reason(), 2);
            // An item whose row cannot be read here keeps no place (pid 0), as one that is gone: the list then
            // shows it without a category, and no rule that needs its category takes it.
            for (size_t at : wanted[k]) {
                DupItem &item = result.items[at];
                const readResult<qint32> pid = book.pidByIDResult(item.id);
                const readResult<QString> bt = pid.ok() ? book.BTByIDResult(item.id) : readResult<QString>::none();
                item.pid = bt.ok() ? pid.value() : 0;
                item.bt = bt.partialValue();
            }
            continue;
        }
        const QHash<qint32, QPair<qint32, QString>> &rows = found.value();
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
    fillTitles(result, libs, hooks);
}
} // namespace DupSearch

#pragma once
// Searches of an open library: items or categories by title, records by pinyin code, and items by content,
// listed into a view or written as a plain-text report.
//
// Title and pinyin keys are matched as "*key*" by the LIKE of the library queries (dao::jetLike: "*", "?",
// "#" and "[…]" keep their meaning; the key is a bound value, so quotes are plain characters). Content keys
// are compared as ANSI bytes, case and all, with each item's decoded content: the whole of every item is
// read, inflated and checked; an item without readable content is no hit, a damaged item is no hit and is
// reported through the library's showmsg and named in the search's outcome. A read the disk fails ends the
// content search with the hits listed before it, and the outcome says why. Records below a protected category whose
// password was not given since the library was opened are left out. Hits are rows keyed ctreebook::recordKey(id),
// tagged with the id, sub-item 1 the parent category's path; the list is set up as a report and tagged "search". Errors
// go to the library's lastError(); no exception leaves a public member.
#include "platform/db/Transaction.h"
#include "store/readResult.h"
#include "store/viewsinks.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class ctreebook;
class openLibrary;

// What a content search came to (a window must look at it: [[nodiscard]]): the rows it listed, the items it met
// damaged, and why it ended before the end.
struct [[nodiscard]] contentSearchOutcome
{
    qint32 hits = 0;
    QStringList damaged; // titles of the items whose content is damaged, in the search's order
    QString unfinished; // the reason the search stopped short of the end ("磁盘读写错误"); "" when it went through
                        // or the user stopped it

    bool complete() const { return damaged.isEmpty() && unfinished.isEmpty(); }
    // What a window says after its count: the damaged items named, then that the search did not finish and why;
    // "" when complete.
    QString note() const;
};

class librarySearch
{
public:
    // library must outlive the search object.
    explicit librarySearch(openLibrary &library);
    explicit librarySearch(ctreebook &library);

    // Every search answers the number of rows listed, none for no hits, or that it could not read all it had
    // to look at (a record, its lock, its path), with the reason; the rows listed before stay. A failure is
    // never "0 found".
    // Items (or, forCategories, categories) whose title contains key.
    [[nodiscard]] readResult<qint32> searchKeyToLVW(const QString &key, viewsinks::ListSink &listView,
                                                    bool forCategories);
    // Records whose pinyin code contains key.
    [[nodiscard]] readResult<qint32> searchPYCodeToLVW(const QString &key, viewsinks::ListSink &listView);
    // Items below category pid whose format passes the filter gs and whose content holds key, pre-order
    // (pid's items, then each child category's subtree). pid 0 answers none and leaves the list alone. A
    // damaged item fails the answer too (contentSearchOutcome::note says which).
    [[nodiscard]] readResult<qint32> searchKeyToLVWNR(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                      const QString &gs);
    // The same, with what it could not read: the windows and the benchmark call this one.
    [[nodiscard]] contentSearchOutcome searchKeyToLVWNROutcome(const QString &key, viewsinks::ListSink &listView,
                                                               qint32 pid, const QString &gs);
    // One category of the content search, appending to a list already set up; count is the number of rows
    // listed so far and is answered. Window messages run every storehooks::pumpInterval() ms; the library's
    // stopSearch ends the search there with the hits listed so far.
    [[nodiscard]] readResult<qint32> searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                       const QString &gs, qint32 &count);
    // The same, the damaged items and the reason of a search that did not finish added to told.
    qint32 searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid, const QString &gs,
                             qint32 &count, contentSearchOutcome &told);
    // Plain-text reports of the categories (searchKeyPath) or items (searchKeyNR) whose title contains key:
    // a head line, a dashed line, then "<parent path>             <title>" per hit; lines end in CR LF. A
    // failure holds the report made before it.
    [[nodiscard]] readResult<QString> searchKeyPath(const QString &key);
    [[nodiscard]] readResult<QString> searchKeyNR(const QString &key);

private:
    struct searchHit
    {
        qint32 id = 0;
        qint32 pid = 0;
        QString bt;
        QString gs; // the content row's format, lower-cased ("" without one)
    };

    openLibrary &m_lib;
    // The opening of the library the content search started on: once it changed, nothing more is listed.
    quint64 m_searchGeneration = 0;

    // Empties listView and sets it up for hits (column titles, widths, report view, tag "search").
    void prepareSearchList(viewsinks::ListSink &listView, bool forCategories);
    // Hands each record of the given kind whose title matches "*key*" to each, ascending id, as the engine
    // finds it. Throws dao::Error.
    void titleHits(const QString &key, bool forCategories, const std::function<void(const searchHit &)> &each);
    // False for a record whose parent pid lies below (or is) a protected category not opened in this run;
    // the answers for parents are remembered in cache for one search.
    // A lock that cannot be read hides the hit and keeps its reason in failure (the first only).
    bool searchMayShow(qint32 pid, QHash<qint32, bool> &cache, QString &failure);
    // Adds the hit row for id at the end of listView; pathText is its sub-item 1, format (read when not
    // given) picks an item's icons.
    bool addSearchRow(viewsinks::ListSink &listView, qint32 id, bool isCategory, const QString &title,
                      const QString &pathText, const std::optional<QString> &format = std::nullopt);
    // pid is not locked and lies below no locked category.
    // reading is the walk's read transaction: ended while window messages run, begun again after them.
    // A read that fails ends the walk, its reason in told.unfinished; damaged items are named in told.damaged.
    void searchContentWalk(const QByteArray &keyBytes, viewsinks::ListSink &listView, qint32 pid, const QString &gs,
                           qint32 &count, std::optional<dao::Transaction> &reading, contentSearchOutcome &told);
    readResult<QString> searchReport(const QString &key, bool forCategories);
};

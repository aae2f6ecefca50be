#pragma once
// The readers of an open library's records: one record's fields, its content, and the tree around it.
//
// Children are visited in ascending id order. Id lists are 1-based (vbarray.h); a growing list starts with
// upper bound 200 and grows by 200, the elements after the last id being 0. Parent links come from the file
// and are not trusted: upward walks stop at a repeated id, downward walks visit a record once and go no deeper
// than ctreebook::maxTreeDepth. Format tests: "exact" compares gs with the stored lower-cased format; a
// "filter" is "" (every item), a file-type class number or a format (clsFilePath::gsIsLiked).
//
// The plain forms answer their default (0, "", False) for nothing there and for a failure alike; the …Result
// forms tell the two apart, with the reason the user is told. An engine error's text is also kept in the
// library's lastError(). Content that is damaged is reported through the library's showmsg and never handed
// out. No exception leaves a public member.
#include "platform/db/Connection.h"
#include "store/contentCodec.h"
#include "store/readResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class ctreebook;
class openLibrary;
namespace dao {
class Recordset;
} // namespace dao

class libraryRecords
{
public:
    // Where readStoredRow finds a content row read in part.
    struct StoredRowPlace
    {
        dao::Connection::FileIdentity file;
        QString table;
        qint32 id = 0;
    };

    // library must outlive the object. Holds nothing but the reference: one may be made for each call.
    explicit libraryRecords(openLibrary &library);
    explicit libraryRecords(ctreebook &library);

    // ---- one record's fields ----

    // The title, trimmed ("" for none).
    ZELVANE_PLAIN_READER QString BTByID(qint32 id);
    // The title as stored, untrimmed.
    ZELVANE_PLAIN_READER QString getBTByID(qint32 id);
    ZELVANE_PLAIN_READER qint32 pidByID(qint32 id);
    // The zero date for none.
    ZELVANE_PLAIN_READER QDateTime dateByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 sizeByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 attrByid(qint32 id);
    ZELVANE_PLAIN_READER bool pathByid(qint32 id);
    ZELVANE_PLAIN_READER bool isPath(qint32 id);
    // The content row's format, trimmed and lower-cased.
    ZELVANE_PLAIN_READER QString gsByid(qint32 id);
    ZELVANE_PLAIN_READER qint32 sizeByidNR(qint32 id);
    // True when the content row's CRC is not 0.
    ZELVANE_PLAIN_READER bool crcByid(qint32 id);
    // The titles of the categories above id, nearest first, joined by "/", ending with the root's.
    ZELVANE_PLAIN_READER QString lxnameByid(qint32 id);
    // The check-cache key of a category: "k<id>".
    static QString KeyById(qint32 id);
    // The same readers in the whole shape: the value, no such record, or the library could not be read.
    readResult<qint32> pidByIDResult(qint32 id);
    readResult<qint32> attrByIDResult(qint32 id);
    // isPath in the whole shape ("not there": no such record).
    readResult<bool> isPathResult(qint32 id);
    // BTByID and gsByid in the whole shape (gsByid's "not there": the record has no content row).
    readResult<QString> BTByIDResult(qint32 id);
    // The title as a message only shows it: "" when there is no such record, and the read's cause when the title
    // could not be read ("记录 12 (标题不能读取: 磁盘读写错误)"), never an empty name for a failed read.
    QString shownBT(qint32 id);
    readResult<QString> gsByIDResult(qint32 id);
    // sizeByid and sizeByidNR in the whole shape (sizeByidNR's "not there": no content row).
    readResult<qint32> sizeByIDResult(qint32 id);
    readResult<qint32> sizeByIDNRResult(qint32 id);
    // lxnameByid in the whole shape: "not there" for no such record or the root; a failure's value is the part
    // read before it.
    readResult<QString> lxnameByIDResult(qint32 id);

    // ---- content ----

    // nr.size with the plain content of id in bytes; 0 when there is no content row, no library or the
    // content is damaged.
    ZELVANE_PLAIN_READER qint32 getNR(qint32 id, QByteArray &bytes);
    // As getNR, also nr.gs, nr.crc and the tree row's pid, dt and readed (read even when there is no
    // content row). -1 when no library is open, id has no content row or its content is damaged.
    ZELVANE_PLAIN_READER qint32 getNRfull(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                          qint32 &pid, qint32 &crc);
    // getNR and getNRfull in the whole shape: content that is damaged or cannot be read is a failure with
    // its reason; an item without a content row is not there.
    readResult<qint32> getNRResult(qint32 id, QByteArray &bytes);
    readResult<qint32> getNRfullResult(qint32 id, QByteArray &bytes, QString &gs, bool &readed, QDateTime &dt,
                                       qint32 &pid, qint32 &crc);
    // The content row of item id as it is stored, not yet inflated nor checked (contentCodec::decode or
    // contentCodec::Reader undo it), with nr.gs. False when there is no such row or its size is not sane.
    bool getNRStored(qint32 id, contentCodec::StoredContent &row, QString &gs);
    // As getNRStored, but row.bytes holds only the first `count` stored bytes when the rest can be read
    // later with readStoredRow (whole tells which; a row this connection is still writing is read whole, as
    // no other connection sees it yet). `rest` is where readStoredRow finds the row.
    bool getNRStart(qint32 id, qint64 count, contentCodec::StoredContent &row, QString &gs, bool &whole,
                    StoredRowPlace &rest);
    // The whole stored row at `place`, read on a read-only connection of its own: from any thread. False, with
    // the reason in `why`, when it cannot be read.
    static bool readStoredRow(const StoredRowPlace &place, contentCodec::StoredContent &row, QString &why);
    // As getNR for the content row the content recordset stands on.
    ZELVANE_PLAIN_READER qint32 getCurrNR(QByteArray &bytes);
    ZELVANE_PLAIN_READER bool zedByID(qint32 id);
    // Loads id's content row into the library's content-record buffer; False when no library is open, id has
    // no row or a value does not convert.
    bool getRecByID2(qint32 id);

    // ---- the tree ----

    // The titles of the ancestors below the root, top-down, joined by "/" (and the record's own when
    // includeMe).
    ZELVANE_PLAIN_READER QString getPPathName(qint32 id, bool includeMe);
    // The same in the whole shape: no such record, or a failure whose value is what was read of the path.
    readResult<QString> getPPathNameResult(qint32 id, bool includeMe);
    // ids(1..n) = id, its parent, … up to the top; n (exact list). 0 for id <= 0 (ids untouched).
    ZELVANE_PLAIN_READER qint32 getParentIDs(qint32 id, std::vector<qint32> &ids);
    // The same in the whole shape: none for id <= 0; a failure when a parent link cannot be read, whose value is
    // the length of the chain read up to there (ids holds it): never taken for the top.
    [[nodiscard]] readResult<qint32> getParentIDsResult(qint32 id, std::vector<qint32> &ids);
    // The look-ups answer the id, none, or that the library could not be read (value 0); a failure is never
    // "not there". A child whose format cannot be read fails the look-up: it may be the one looked for.
    // The first child of pid with that title that is a category, or an item whose format is gs exactly
    // (any format when gs is "").
    [[nodiscard]] readResult<qint32> findPidBT(qint32 pid, const QString &bt, const QString &gs);
    // The same among child items only.
    [[nodiscard]] readResult<qint32> findNrBT(qint32 pid, const QString &bt, const QString &gs);
    // The first child category of pid with that title.
    [[nodiscard]] readResult<qint32> findPidPath(qint32 pid, const QString &bt);
    // The first row from pid onwards in (pid, id) order with that title, across parents.
    [[nodiscard]] readResult<qint32> findbtlx2(qint32 pid, const QString &bt);
    // The record named by a "/"-separated path of titles: each part is the first row with that title from
    // the previous part's children onwards in (pid, id) order, across parents. None when a part is not found.
    [[nodiscard]] readResult<qint32> getIDByPath(const QString &path);
    // findPidBT and findPidPath as yes or no: true, false (not there), or a failure (value false).
    [[nodiscard]] readResult<bool> btExist(qint32 pid, const QString &bt, const QString &gs);
    [[nodiscard]] readResult<bool> pathExist(qint32 pid, const QString &bt);
    // Children lists (growing lists): all children; child categories; child items passing the filter gs. Each
    // answers the count, none (no such children), or that the library could not be read: then the list holds
    // what was read before the failure and the value is its count. For getNRSubID an item whose format cannot
    // be read fails the list (it may pass the filter). The answer must be looked at: a failure is no empty list.
    [[nodiscard]] readResult<qint32> getSubID(qint32 pid, std::vector<qint32> &ids);
    [[nodiscard]] readResult<qint32> getLXSubID(qint32 pid, std::vector<qint32> &ids);
    [[nodiscard]] readResult<qint32> getNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs);
    // Children split into categories and the rest; the value is nCats (none: no children at all).
    [[nodiscard]] readResult<qint32> getAllSubID(qint32 pid, std::vector<qint32> &catIds, std::vector<qint32> &itemIds,
                                                 qint32 &nCats, qint32 &nItems);
    // Appends the items of pid's whole subtree that pass the filter, pre-order; the new upper bound of ids. A
    // failure keeps the ids listed before it, and its value is their bound.
    [[nodiscard]] readResult<qint32> getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs);
    // Every item with a content row that passes the filter, ascending id (growing list); the count.
    // Categories' rows (a protected category's password) are passed over. A content row that cannot be read
    // is reported through showmsg and left out, the others are listed, and the answer is a failure with the
    // first reason.
    [[nodiscard]] readResult<qint32> getAllNRID(std::vector<qint32> &ids, const QString &gs);
    // Byte total of the items directly under pid (and, with doSubs, below it); an item answers its size.
    ZELVANE_PLAIN_READER qint32 sizePid(qint32 pid, bool doSubs);
    readResult<qint32> sizePidResult(qint32 pid, bool doSubs);
    // Number of records below category pid (only items when onlyItems); none for an item or an empty
    // category; a failure (value -1) when a record on the way cannot be read.
    [[nodiscard]] readResult<qint32> countPid(qint32 pid, bool doSubs, bool onlyItems);
    ZELVANE_PLAIN_READER qint32 treeRecCount();
    readResult<qint32> treeRecCountResult();
    // Both records have the same parent id (0 for a missing record).
    ZELVANE_PLAIN_READER bool isMyBrother(qint32 myId, qint32 otherId);
    // The same in the whole shape: a parent that cannot be read fails the answer (value false).
    readResult<bool> isMyBrotherResult(qint32 myId, qint32 otherId);
    // myId is otherId or one of its ancestors.
    ZELVANE_PLAIN_READER bool isMyChild(qint32 myId, qint32 otherId);
    // The same in the whole shape: a parent link on the way up that cannot be read fails the answer (value
    // false): the way up may pass through myId.
    readResult<bool> isMyChildResult(qint32 myId, qint32 otherId);
    // A random item with a content row whose format is gs exactly (any format for ""); none when 300 draws
    // found none, a failure when a draw could not be read. A draw that accept refuses counts as a miss.
    [[nodiscard]] readResult<qint32> randomIdx(const QString &gs, const std::function<bool(qint32)> &accept = {});

private:
    openLibrary &m_lib;

    // What the user is told about item id's damaged content.
    QString damagedReason(qint32 id);
    // Puts the content cursor on id's row and loads it into the content-record buffer; false when no library
    // is open, there is no such row, the load fails or the engine fails (text in lastError()).
    bool loadContentByID(qint32 id);
    readResult<qint32> findChildResult(qint32 pid, const QString &bt, const QString &gs, bool items, bool cats);
    // The first row from `from` onwards in (pid, id) order titled bt: its id, or 0. Throws dao::Error.
    qint32 titleFrom(qint32 from, const QString &bt);
    // Visits every child of pid (whether it is a category, and its size), and with doSubs every record below
    // it (each category once, at most maxTreeDepth levels down; a deeper chain is reported). The order of the
    // visits is not defined. Throws dao::Error.
    void forEachChildBelow(qint32 pid, bool doSubs, const std::function<void(bool path, qint32 size)> &visit);
    qint64 sizePidWalk(qint32 pid, bool doSubs);
    qint64 countPidWalk(qint32 pid, bool doSubs, bool onlyItems);
    // "" when the walk went through, else why an item's format could not be read. Throws dao::Error.
    QString getAllNRSubIDWalk(qint32 pid, std::vector<qint32> &ids, const QString &gs);
    // Every content row's id and lower-cased format, ascending id; a row that cannot be read is left out,
    // reported, and its reason kept in failure (the first only). Throws dao::Error when not even the ids can
    // be read.
    QList<QPair<qint32, QString>> contentIdsAndFormats(QString &failure);
    // The lower-cased format of id's row of rs ("" without one); nullopt, with the reason in why, when the
    // engine fails.
    std::optional<QString> readFormat(dao::Recordset &rs, qint32 id, QString &why);
};

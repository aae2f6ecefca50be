#pragma once
// Copies records between open libraries: a subtree under a category of another (or the same) library, a
// whole library's top-level records into another, or a whole library file into a new one; and the tree-record
// buffer the copies carry a row in.
//
// Rows travel in their stored form: nothing is decoded or recompressed, and the stored crc stays valid
// because the scramble depends on the content alone. A subtree copy gives the records new ids in pre-order
// from the target's first free id (a record, then its items, then its subcategories), cuts titles to the
// target's title width, brings a note along with its links set to 0 and no pinyin code, and a protected
// category's password row with the category. A record whose own row cannot be written is reported and left
// out with everything below it. Copying into the copied subtree itself, or a whole library onto its own file,
// is refused.
//
// The copier works on the library it was made for (the source). Each copy answers what it stored (its
// writeOutcome) and also keeps it in that library (lastWrite(), lastCopyTopId(), lastError()) for the readers
// that come later. Progress lines go out through the library's showmsg. No exception leaves a public member.
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "store/writeOutcome.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

class QFile;
class ctreebook;
class openLibrary;
namespace dao {
class Error;
} // namespace dao

class libraryCopier
{
public:
    // library must outlive the copier.
    explicit libraryCopier(openLibrary &library);
    explicit libraryCopier(ctreebook &library);

    // Copies srcID with everything below it under desid of desCB. Raises "共导入 n 条记录。". topId, when
    // given, gets the id srcID was given in the target (0 when it was not stored).
    writeOutcome pasteLXToOutcome(qint32 srcID, qint32 desid, ctreebook &desCB, qint32 *topId = nullptr);
    // Copies every child of this library's root under desCB's root.
    writeOutcome mergeBookToOutcome(ctreebook &desCB);
    // Both count the records committed to the target's file, never more: a write or batch commit that fails
    // (a full disk) stops the copy, what its batch held is rolled back and not counted, and the outcome says
    // "stored in part" or "nothing stored" with the reason. A refusal stores nothing and says why.
    // The same, answering only the number of tree rows written (0 on failure or refusal).
    qint32 pasteLXTo(qint32 srcID, qint32 desid, ctreebook &desCB);
    qint32 mergeBookTo(ctreebook &desCB);

    // True when desCB holds under desID, as read back from its file, a whole copy of srcID's subtree: the same
    // kinds of records in the same places, each item's content decoding to the very bytes of the source's.
    // A move deletes its source only after this.
    bool copyReadsBack(qint32 srcID, ctreebook &desCB, qint32 desID);
    // The subtree copy itself: srcID under desid of the target whose recordsets are given; maxid is the id
    // counter of the whole walk (0 on the first call). The number of tree rows written.
    qint32 saveToDBLX(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS, dao::Recordset &desNoteRS,
                      qint32 desid, qint32 &maxid);
    // Copies srcID's note row to the row desid of desNoteRS, links set to 0; False when srcID has none.
    bool saveToDBNote(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid);
    // Makes dbName (created when missing) a copy of this library: its tree, content, note and bookmark rows
    // under their own ids, and its library type. A copy log goes beside dbName. True only when every row
    // was copied; False (nothing replaced) for this library's own file.
    bool dupicateDB(const QString &dbName, const QString &treetab, const QString &nrtab);
    // The same, answering the tree rows copied and, when not all, why.
    writeOutcome dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab);

    // Tree-record buffer: one tree row, kept until the next load.
    bool getRecByID(qint32 id);
    // Loads the tree recordset's current row; True past the last row (nothing loaded); False when a value
    // does not convert.
    bool getCurrRec();
    // The same for the content recordset into the library's content-record buffer.
    bool getCurrRec2();
    // Loads the child of pid that findPidBT finds; False when none.
    bool getRec(qint32 pid, const QString &bt, const QString &gs);
    // Writes the tree-record buffer into rs (a tree recordset of this or another library), under the
    // buffer's id (0: the highest id of rs + 1, kept in the buffer); the title is cut to rs's title width.
    bool saveRec(dao::Recordset &rs);
    // Writes the library's content-record buffer into rs under the buffer's id.
    bool saveRec2(dao::Recordset &rs);
    // Copies every tree row (…2: content row) into rs under its own id, one log line each; False when any
    // row could not be copied (the walk still copies the others).
    bool saveAllRecToRS(dao::Recordset &rs, QFile *fd);
    bool saveAllRecToRS2(dao::Recordset &rs, QFile *fd);
    qint32 getSize(qint32 id);
    qint32 getNRSize(qint32 id);
    // Fields of the content row the content recordset stands on; "" / 0 past the last row.
    QString getCurr格式();
    qint32 getCurrCRC();
    qint32 getCurr长度();

    // The same file: the same canonical path or the same inode.
    static bool isSameFile(const QString &a, const QString &b);

private:
    openLibrary &m_lib;

    struct treeRecord
    {
        qint32 id = 0;
        qint32 pid = 0;
        QString bt;
        bool path = false;
        qint32 size = 0;
        qint32 attr = 0; // 32 bits: attributes of files and the password mark both fit
        bool readed = false;
        QVariant dt; // as stored: an OLE day number
    };
    treeRecord m_treeRec;
    // Loads the tree recordset's current row into m_treeRec. Throws dao::Error.
    bool loadCurrRec();
    // The larger of the highest ids of the two tables (1 for an empty one). Throws dao::Error.
    static qint32 nextFreeIdIn(dao::Recordset &treeRS, dao::Recordset &nrRS);
    static bool saveNoteRec(dao::Recordset &noteRS, qint32 id, qint32 link1, qint32 link2, qint32 link3,
                            const QByteArray &fileNote, qint32 fileNoteLen, const QString &gs, const QString &textNote);
    // Copies the rows of table fromTable of the database attached to db as schema `from` into table toTable
    // of db, in one statement: the columns both have, values as stored, ids kept. `where` (SQL over the
    // source's columns, no data in it) picks the rows; empty: every row. The number of rows copied. Throws
    // dao::Error.
    static qint64 copyTableRows(dao::Database &db, const QString &from, const QString &fromTable,
                                const QString &toTable, const QString &where);
    // Cuts the copied titles of target's tree table that are wider than its title field. Throws dao::Error.
    static bool cutTitlesToWidth(openLibrary &target);
    // Writes one log line per id of the table, in id order: the prefix, then the id.
    static void logTableIds(dao::Database &db, const QString &table, const QString &prefix, QFile *fd);
    static void clearTable(dao::Recordset &rs);
    // The walk of saveAllRecToRS and saveAllRecToRS2: calls copyRow(id) for every row of src in primary-key
    // order, letting window messages run every so often. copyRow may move the cursor: the walk goes on from
    // the id. False when any copyRow answered false, the engine failed or the library was closed meanwhile.
    bool copyEveryRow(dao::Recordset &src, const std::function<bool(const QVariant &id)> &copyRow);
    static void printLog(QFile *fd, const QString &text);
    static QString nzTrim(const QVariant &value);
    // The whole-library copy's steps. A name beside target that nothing has: the copy is built there.
    static QString freeWorkName(const QString &target);
    // Makes `to` a copy of the library file `from` (its tables treeName and nrName checked by opening it);
    // nothing stored, with the reason, when it cannot be read or written.
    writeOutcome copyLibraryFile(const QString &from, const QString &to, const QString &treeName,
                                 const QString &nrName);
    // Opens the copy log "<base>.txt", or "<base> (2).txt" and so on when that name is taken: always a new
    // file, never one reached through a link. The log stays closed when none can be made: then the reason.
    QString openCopyLog(const QString &base, QFile &log);
    // srcID's subtree lies in desCB's file, and desid is srcID or below it.
    bool isCopyIntoItself(qint32 srcID, qint32 desid, ctreebook &desCB);
    // During a subtree copy: the target's database (its record writes go in one savepoint each), the step
    // of its write batch, and the records copied so far.
    dao::Database m_copyTargetDB;
    // Counts one more record into the open batch; false when a due commit failed (the copy stops).
    std::function<bool()> m_copyBatchStep;
    QSet<qint32> m_copyVisited;
    bool m_copyFailed = false;  // a record was not stored
    bool m_copyStopped = false; // the target takes no more writes (a full disk): the walk ends
    // Ends a copy or merge: its outcome (kept as the library's lastWrite too) and the closing status line from
    // the records committed.
    writeOutcome finishCopy(qint32 committed);
    // A copy refused before it wrote: nothing stored, for that reason.
    writeOutcome refuseCopy(const QString &reason);
};

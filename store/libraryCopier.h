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
// out with everything below it; children that cannot be listed are left out too, and the copy is not whole.
// Copying into the copied subtree itself, or a whole library onto its own file, is refused.
//
// The copier works on the library it was made for (the source). Each copy answers what it stored (its
// writeOutcome) and also keeps it in that library (lastWrite(), lastCopyTopId(), lastError()) for the readers
// that come later. Progress lines go out through the library's showmsg. No exception leaves a public member.
#include "platform/db/Database.h"
#include "platform/db/HeldFiles.h"
#include "platform/db/Recordset.h"
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class ctreebook;
class runStop;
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
    // "stored in part" or "nothing stored" with the reason. A batch whose commit failed at its sync is not
    // counted either but may be in the file: the outcome's inDoubt() holds its records. A refusal stores
    // nothing and says why.
    // The same, answering only the number of tree rows written (0 on failure or refusal).
    qint32 pasteLXTo(qint32 srcID, qint32 desid, ctreebook &desCB);
    qint32 mergeBookTo(ctreebook &desCB);

    // True when desCB holds under desID, as read back from its file, a whole copy of srcID's subtree: the same
    // kinds of records in the same places, each item's content decoding to the very bytes of the source's.
    // A move deletes its source only after this.
    ZELVANE_PLAIN_READER bool copyReadsBack(qint32 srcID, ctreebook &desCB, qint32 desID);
    // The same in the whole shape: true (whole), false (the copy differs), or a failure (value false) when a
    // read on either side failed, with its reason: neither a match nor a difference.
    [[nodiscard]] readResult<bool> copyReadsBackResult(qint32 srcID, ctreebook &desCB, qint32 desID);
    // The subtree copy itself: srcID under desid of the target whose recordsets are given; maxid is the id
    // counter of the whole walk (0 on the first call). The number of tree rows written.
    qint32 saveToDBLX(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS, dao::Recordset &desNoteRS,
                      qint32 desid, qint32 &maxid);
    // Copies srcID's note row to the row desid of desNoteRS, links set to 0; False when srcID has none.
    bool saveToDBNote(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid);
    // Makes dbName (created when missing) a copy of this library: its tree, content, note and bookmark rows
    // under their own ids, and its library type. A copy log goes beside dbName. True only when every row
    // was copied; False (nothing replaced) for this library's own file, and once this library was closed or
    // another opened on its object meanwhile (the reason in lastError()).
    bool dupicateDB(const QString &dbName, const QString &treetab, const QString &nrtab);
    // The same, answering the tree rows copied and, when not all, why.
    writeOutcome dupicateDBOutcome(const QString &dbName, const QString &treetab, const QString &nrtab);

    // What that copy takes from this library, read here (its type on the library's own connection): its file,
    // its tables and its type. The copy itself reads the file on a connection of its own, so a worker may make it
    // while this library stays with its thread.
    struct duplicateSource
    {
        QString file;
        QString tree;
        QString nr;
        QString note;     // "" when it has no note table
        QString bookmark; // "" when it has no bookmark table
        qint32 type = 0;
        QString targetTree; // the copy's table names: the given ones, else this library's
        QString targetNr;
    };
    // Nothing, with why in `why`, when the library is not open or its type cannot be read.
    std::optional<duplicateSource> duplicateSourceOf(const QString &treetab, const QString &nrtab, QString *why);
    // How the copy goes on: its lines (`say`, `pump` letting messages run after one), why it must stop ("" while
    // it goes on, asked between its steps), `stop` deciding right before the copy takes its name, and the
    // reservation of the name the run holds.
    struct duplicateSteps
    {
        std::function<void(const QString &)> say;
        std::function<void()> pump;
        std::function<QString()> stopWhy;
        runStop *stop = nullptr;
        std::shared_ptr<dao::HeldFiles::Making> making;
    };
    // The copy of `source` into dbName on connections of its own: what dupicateDBOutcome answers, the reason also
    // in `lastError`. A stop before the name was taken leaves nothing (the run's work file and log removed).
    static writeOutcome duplicateInto(const duplicateSource &source, const QString &dbName, const duplicateSteps &steps,
                                      QString *lastError);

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
    static writeOutcome copyLibraryFile(const QString &from, const QString &to, const QString &treeName,
                                        const QString &nrName);
    // Opens the copy log "<base>.txt", or "<base> (2).txt" and so on when that name is taken: always a new
    // file, never one reached through a link. The log stays closed when none can be made: then the reason.
    static QString openCopyLog(const QString &base, QFile &log, QString &made);
    // srcID's subtree lies in desCB's file, and desid is srcID or below it.
    readResult<bool> isCopyIntoItself(qint32 srcID, qint32 desid, ctreebook &desCB);

    // One write or read of a record's rows: done, or not with the engine's error (its text and number; "" and
    // 0 when nothing failed in the engine, as for a row that is not there).
    struct rowAnswer
    {
        bool ok = true;
        QString error;
        int code = 0;
        bool mayBeStored = false; // a commit of the record's own that failed at its sync
        static rowAnswer failed(const dao::Error &e);
    };
    // What a subtree copy, or one step of it, wrote: the tree rows written into the target's open batch,
    // whether a record was left out, whether the target takes no more writes (the walk ends there), the reason
    // of the last failure in the user's words with its engine number, and the id the copied top record was
    // given (0 none).
    struct copyResult
    {
        qint32 written = 0;
        // Records whose commit failed at its sync (see dao::Error::mayBeStored): not counted, perhaps stored.
        qint32 inDoubt = 0;
        bool failed = false;
        bool stopped = false;
        QString reason;
        int code = 0;
        qint32 topId = 0;
        // A record left out (a value error) or, when `stops`, the end of the copy.
        static copyResult failure(const QString &reason, int code, bool stops);
        // Adds what a later step did: counts add up, a failure's reason replaces the earlier one.
        void add(const copyResult &later);
    };
    // One subtree copy's context: the target's database (each record's writes go in one savepoint; closed:
    // none), the step of its write batch (counts one more record; false, with the commit's error, when a due
    // commit failed), and the source records met so far.
    struct copyRun
    {
        dao::Database target;
        std::function<bool(QString &why)> batchStep;
        // False, with the reason, once either library was closed or reopened since the run began.
        std::function<bool(QString &why)> librariesHold;
        QSet<qint32> visited;
    };
    rowAnswer loadRecordByID(qint32 id);
    rowAnswer writeTreeRow(dao::Recordset &rs);
    rowAnswer writeContentRow(dao::Recordset &rs);
    // srcID's note row to desid of desNoteRS; not ok without an error when srcID has none.
    rowAnswer writeNoteRow(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid);
    // The tree record loaded in the buffer, as newId, with its note and, when withContent, its content row,
    // all in one savepoint of the run's target.
    rowAnswer writeRecordRows(qint32 srcID, qint32 newId, bool withContent, dao::Recordset &desTreeRS,
                              dao::Recordset &desNrRS, dao::Recordset &desNoteRS, const copyRun &run);
    // The walk of saveToDBLX within a run.
    copyResult copySubtree(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS, dao::Recordset &desNoteRS,
                           qint32 desid, qint32 &maxid, copyRun &run);
    // Keeps a failed step's error in the library for the callers that read lastError().
    void keepError(const rowAnswer &a);
    // Copies each of srcIDs with its subtree under desid of desCB, committing in batches of records, until the
    // target takes no more writes: what the walks wrote, and in `committed` the records committed.
    copyResult copyInBatches(const std::vector<qint32> &srcIDs, qint32 desid, ctreebook &desCB, qint32 &committed);
    // Ends a copy or merge: its outcome (kept as the library's lastWrite, its reason as lastError, too) and the
    // closing status line from the records committed.
    writeOutcome finishCopy(const copyResult &run, qint32 committed);
    // A copy refused before it wrote: nothing stored, for that reason.
    writeOutcome refuseCopy(const QString &reason);
};

#pragma once
// Edits of an open library's tree: moving, marking, renaming and deleting records.
//
// Deleting a record removes, in one transaction, its tree and content rows, its note row and bookmarks, and
// every link of other notes to it, so an id handed out again inherits nothing. A category that still has
// children is never deleted on its own. Each edit answers what it stored: all, or nothing (or, for a
// subtree, a part) with the reason the user is told; a refusal (nothing to do, a category with children) is
// "nothing stored" without stopping a run of edits (not interrupted), an engine error stops it. Engine errors
// are also kept in the library's lastError(); no exception leaves a public member.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QString>
#include <QVariant>

class ctreebook;
class openLibrary;
namespace dao {
class Recordset;
} // namespace dao

class libraryTreeEditor
{
public:
    // library must outlive the editor.
    explicit libraryTreeEditor(openLibrary &library);
    explicit libraryTreeEditor(ctreebook &library);

    // Moves id under newPid (1 record). Nothing changes for newPid <= 0, a missing id or newPid, newPid equal
    // to id or lying in id's own subtree.
    writeOutcome changePid(qint32 id, qint32 newPid);
    // Sets the read flag of id and of every record below it, in one transaction: all or nothing.
    writeOutcome changeReaded(qint32 id, bool readed);
    // attr And mask for a negative mask, attr Or mask otherwise; stored gets the stored value (0 when id is
    // missing: complete with 0 records).
    writeOutcome changeAttr(qint32 id, qint32 mask, qint32 &stored);
    // Stores the title cut to the title width; complete with 0 records when id is missing.
    writeOutcome changeBT(qint32 id, const QString &bt);
    // Stores tree.size (a category's cached byte total); complete with 0 records when id is missing.
    writeOutcome changeSize(qint32 id, qint32 size);
    // A category's byte total as its lines show it: the stored one, else worked out below it and kept (only a
    // cache: a write that fails leaves it to be worked out again). Failed, and nothing kept, when it cannot be
    // read: never a 0 that stands for a total not read.
    readResult<qint32> keptTotalResult(qint32 id);
    // Stores the lower-cased format; complete with 0 records when id has no content row; nothing stored
    // (not interrupted) when it is too long.
    writeOutcome changeGS(qint32 id, const QString &gs);
    // The child category of id with that title (to subId), made when missing (1 record); subId 0 on failure,
    // and nothing made when the look-up cannot be read.
    writeOutcome changeToSubPath(qint32 id, const QString &bt, qint32 &subId);
    // Deletes record id; complete with 0 records when it did not exist. Nothing deleted when it has children.
    writeOutcome deleteNRRecWithBT(qint32 id);
    writeOutcome deleteRecPid(qint32 id);
    // Deletes id with its whole subtree, bottom-up; the records deleted, in part when something could not be.
    writeOutcome deletePath(qint32 id);
    // Deletes everything below the root in one transaction: all of it, or nothing when a child cannot be
    // listed or deleted; the records deleted.
    writeOutcome deleteBelowRoot();
    // Deletes the child of pid that findPidBT finds; nothing when there is none or it has children.
    writeOutcome deleteRec(qint32 pid, const QString &bt, const QString &gs);

private:
    openLibrary &m_lib;

    // Removes id's tree, content, note and bookmark rows and the links to it, in one transaction. Throws.
    void deleteRecordRows(qint32 id);
    // Empty when walked whole; else why it stopped (the library closed or replaced at its status line).
    QString changeReadedWalk(qint32 id, bool readed);
    // Stores value in one field of id's row of rs; false when there is no such row. Throws dao::Error.
    static bool setFieldByID(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value);
    // The one-field edits: complete also when id is missing (0 records); on an engine error nothing stored,
    // with its text (also in lastError()).
    writeOutcome changeField(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value);
    // The walk of deletePath: false when something stayed; deleted counts the records removed, failure gets
    // the first reason.
    bool deletePathWalk(qint32 id, qint64 &deleted, QString &failure);
};

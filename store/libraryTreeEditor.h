#pragma once
// Edits of an open library's tree: moving, marking, renaming and deleting records.
//
// Deleting a record removes, in one transaction, its tree and content rows, its note row and bookmarks, and
// every link of other notes to it, so an id handed out again inherits nothing. A category that still has
// children is never deleted on its own. Engine errors are kept in the library's lastError(); no exception
// leaves a public member.
#include <QString>
#include <QVariant>

class ctreebook;
namespace dao {
class Recordset;
} // namespace dao

class libraryTreeEditor
{
public:
    // library must outlive the editor.
    explicit libraryTreeEditor(ctreebook &library);

    // Moves id under newPid. False (nothing changes) for newPid <= 0, a missing id or newPid, newPid equal to
    // id or lying in id's own subtree.
    bool changePid(qint32 id, qint32 newPid);
    // Sets the read flag of id and of every record below it.
    bool changeReaded(qint32 id, bool readed);
    // attr And mask for a negative mask, attr Or mask otherwise; the stored value, 0 when id is missing.
    qint32 changeAttr(qint32 id, qint32 mask);
    // Stores the title cut to the title width; True also when id is missing.
    bool changeBT(qint32 id, const QString &bt);
    // Stores tree.size (a category's cached byte total); True also when id is missing.
    bool changeSize(qint32 id, qint32 size);
    // Stores the lower-cased format; True also when id has no content row; False when it is too long.
    bool changeGS(qint32 id, const QString &gs);
    // The child category of id with that title, made when missing; 0 on failure.
    qint32 changeToSubPath(qint32 id, const QString &bt);
    // Deletes record id; True also when it did not exist. False (nothing deleted) when it has children.
    bool deleteNRRecWithBT(qint32 id);
    bool deleteRecPid(qint32 id);
    // Deletes id with its whole subtree, bottom-up; False when something could not be deleted.
    bool deletePath(qint32 id);
    // Deletes the child of pid that findPidBT finds; False when there is none or it has children.
    bool deleteRec(qint32 pid, const QString &bt, const QString &gs);

private:
    ctreebook &m_lib;

    // Removes id's tree, content, note and bookmark rows and the links to it, in one transaction. Throws.
    void deleteRecordRows(qint32 id);
    void changeReadedWalk(qint32 id, bool readed);
    // Stores value in one field of id's row of rs; false when there is no such row. Throws dao::Error.
    static bool setFieldByID(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value);
    // The one-field edits: True also when id is missing; False (text in lastError()) on an engine error.
    bool changeField(dao::Recordset &rs, qint32 id, const QString &field, const QVariant &value);
    bool deletePathWalk(qint32 id);
};

/*
 * Hands record reads, size and checksum queries, and copies between libraries to one libraryCopier
 * owned by this object, so state the copier keeps carries over from one call to the next.
 * isSameFile and dropWorkFile are static calls and touch neither the copier nor this object's
 * library.
 */
#include "store/ctreebook.h"

#include "store/libraryCopier.h"

libraryCopier &ctreebook::copier()
{
    // One copier for the object's lifetime: the tree-record buffer and a walk's visited records live on
    // between calls, as they did when they were the object's own.
    if (!m_copier)
        m_copier = std::make_unique<libraryCopier>(*this);
    return *m_copier;
}

bool ctreebook::getRecByID(qint32 id)
{
    return copier().getRecByID(id);
}

bool ctreebook::getCurrRec()
{
    return copier().getCurrRec();
}

bool ctreebook::getCurrRec2()
{
    return copier().getCurrRec2();
}

bool ctreebook::getRec(qint32 pid, const QString &bt, const QString &gs)
{
    return copier().getRec(pid, bt, gs);
}

bool ctreebook::saveRec(dao::Recordset &rs)
{
    return copier().saveRec(rs);
}

bool ctreebook::saveRec2(dao::Recordset &rs)
{
    return copier().saveRec2(rs);
}

qint32 ctreebook::getSize(qint32 id)
{
    return copier().getSize(id);
}

qint32 ctreebook::getNRSize(qint32 id)
{
    return copier().getNRSize(id);
}

QString ctreebook::getCurr格式()
{
    // getCurr格式, getCurrCRC and getCurr长度 go through the same copier as getRec and getRecByID, so
    // they see whatever those calls left in its record buffer.
    return copier().getCurr格式();
}

qint32 ctreebook::getCurrCRC()
{
    return copier().getCurrCRC();
}

qint32 ctreebook::getCurr长度()
{
    return copier().getCurr长度();
}

bool ctreebook::isSameFile(const QString &a, const QString &b)
{
    return libraryCopier::isSameFile(a, b);
}

void ctreebook::dropWorkFile(const QString &work)
{
    openLibrary::dropWorkFile(work);
}

bool ctreebook::saveToDBNote(qint32 srcID, dao::Recordset &desNoteRS, qint32 desid)
{
    return copier().saveToDBNote(srcID, desNoteRS, desid);
}

qint32 ctreebook::saveToDBLX(qint32 srcID, dao::Recordset &desTreeRS, dao::Recordset &desNrRS,
                             dao::Recordset &desNoteRS, qint32 desid, qint32 &maxid)
{
    return copier().saveToDBLX(srcID, desTreeRS, desNrRS, desNoteRS, desid, maxid);
}

qint32 ctreebook::pasteLXTo(qint32 srcID, qint32 desid, ctreebook &desCB)
{
    // pasteLXTo, mergeBookTo and copyReadsBack take another ctreebook as the destination, and this
    // object's copier does the work against it.
    return copier().pasteLXTo(srcID, desid, desCB);
}

qint32 ctreebook::mergeBookTo(ctreebook &desCB)
{
    return copier().mergeBookTo(desCB);
}

bool ctreebook::copyReadsBack(qint32 srcID, ctreebook &desCB, qint32 desID)
{
    return copier().copyReadsBack(srcID, desCB, desID);
}

bool ctreebook::saveAllRecToRS(dao::Recordset &rs, QFile *fd)
{
    return copier().saveAllRecToRS(rs, fd);
}

bool ctreebook::saveAllRecToRS2(dao::Recordset &rs, QFile *fd)
{
    return copier().saveAllRecToRS2(rs, fd);
}

bool ctreebook::dupicateDB(const QString &dbName, const QString &treetab, const QString &nrtab)
{
    return copier().dupicateDB(dbName, treetab, nrtab);
}

/*
 * Answers tree questions about the book's records by building a libraryRecords over this book for
 * each call and returning its answer unchanged: ancestor paths, children by kind, sizes, counts,
 * kinship and random picks. The ...Result forms and their plain twins each call the libraryRecords
 * method of the same name. They agree only as far as libraryRecords makes them agree. Vectors and
 * counters passed by reference are filled by libraryRecords, not here.
 */
#include "store/ctreebook.h"

#include "store/libraryRecords.h"

readResult<QString> ctreebook::getPPathNameResult(qint32 id, bool includeMe)
{
    return libraryRecords(*this).getPPathNameResult(id, includeMe);
}

QString ctreebook::getPPathName(qint32 id, bool includeMe)
{
    return libraryRecords(*this).getPPathName(id, includeMe);
}

// ids goes straight through by reference. What it holds on return, and whether it is cleared
// first, is decided by libraryRecords::getParentIDs.
qint32 ctreebook::getParentIDs(qint32 id, std::vector<qint32> &ids)
{
    return libraryRecords(*this).getParentIDs(id, ids);
}

readResult<qint32> ctreebook::findPidBT(qint32 pid, const QString &bt, const QString &gs)
{
    return libraryRecords(*this).findPidBT(pid, bt, gs);
}

readResult<qint32> ctreebook::findNrBT(qint32 pid, const QString &bt, const QString &gs)
{
    return libraryRecords(*this).findNrBT(pid, bt, gs);
}

readResult<qint32> ctreebook::findPidPath(qint32 pid, const QString &bt)
{
    return libraryRecords(*this).findPidPath(pid, bt);
}

readResult<qint32> ctreebook::findbtlx2(qint32 pid, const QString &bt)
{
    return libraryRecords(*this).findbtlx2(pid, bt);
}

readResult<qint32> ctreebook::getIDByPath(const QString &path)
{
    return libraryRecords(*this).getIDByPath(path);
}

readResult<bool> ctreebook::btExist(qint32 pid, const QString &bt, const QString &gs)
{
    return libraryRecords(*this).btExist(pid, bt, gs);
}

readResult<bool> ctreebook::pathExist(qint32 pid, const QString &bt)
{
    return libraryRecords(*this).pathExist(pid, bt);
}

readResult<qint32> ctreebook::getSubID(qint32 pid, std::vector<qint32> &ids)
{
    return libraryRecords(*this).getSubID(pid, ids);
}

readResult<qint32> ctreebook::getLXSubID(qint32 pid, std::vector<qint32> &ids)
{
    return libraryRecords(*this).getLXSubID(pid, ids);
}

readResult<qint32> ctreebook::getNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    return libraryRecords(*this).getNRSubID(pid, ids, gs);
}

// catIds, itemIds, nCats and nItems are all passed through by reference, and
// libraryRecords::getAllSubID fills all four.
readResult<qint32> ctreebook::getAllSubID(qint32 pid, std::vector<qint32> &catIds, std::vector<qint32> &itemIds,
                                          qint32 &nCats, qint32 &nItems)
{
    return libraryRecords(*this).getAllSubID(pid, catIds, itemIds, nCats, nItems);
}

readResult<qint32> ctreebook::getAllNRSubID(qint32 pid, std::vector<qint32> &ids, const QString &gs)
{
    return libraryRecords(*this).getAllNRSubID(pid, ids, gs);
}

readResult<qint32> ctreebook::getAllNRID(std::vector<qint32> &ids, const QString &gs)
{
    return libraryRecords(*this).getAllNRID(ids, gs);
}

// doSubs goes through untouched. The plain sizePid below calls libraryRecords::sizePid rather than
// unwrapping this result.
readResult<qint32> ctreebook::sizePidResult(qint32 pid, bool doSubs)
{
    return libraryRecords(*this).sizePidResult(pid, doSubs);
}

qint32 ctreebook::sizePid(qint32 pid, bool doSubs)
{
    return libraryRecords(*this).sizePid(pid, doSubs);
}

readResult<qint32> ctreebook::countPid(qint32 pid, bool doSubs, bool onlyItems)
{
    return libraryRecords(*this).countPid(pid, doSubs, onlyItems);
}

readResult<qint32> ctreebook::treeRecCountResult()
{
    return libraryRecords(*this).treeRecCountResult();
}

qint32 ctreebook::treeRecCount()
{
    return libraryRecords(*this).treeRecCount();
}

// The bool forms here and the readResult<bool> forms below each call their own libraryRecords
// method, never one another.
bool ctreebook::isMyBrother(qint32 myId, qint32 otherId)
{
    return libraryRecords(*this).isMyBrother(myId, otherId);
}

bool ctreebook::isMyChild(qint32 myId, qint32 otherId)
{
    return libraryRecords(*this).isMyChild(myId, otherId);
}

readResult<bool> ctreebook::isMyBrotherResult(qint32 myId, qint32 otherId)
{
    return libraryRecords(*this).isMyBrotherResult(myId, otherId);
}

readResult<bool> ctreebook::isMyChildResult(qint32 myId, qint32 otherId)
{
    return libraryRecords(*this).isMyChildResult(myId, otherId);
}

// gs and accept go through unchanged to libraryRecords::randomIdx. The libraryRecords built for
// the call lives only until this statement ends.
readResult<qint32> ctreebook::randomIdx(const QString &gs, const std::function<bool(qint32)> &accept)
{
    return libraryRecords(*this).randomIdx(gs, accept);
}

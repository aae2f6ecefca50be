/*
 * Routes tree edits through a libraryTreeEditor made over this object for the call. These edits
 * include reparenting, BT and gs changes, attribute, size and read-flag changes, and deletions.
 * The bool forms report complete() of the editor's writeOutcome, and the *Outcome forms return
 * that writeOutcome whole.
 */
#include "store/ctreebook.h"

#include "store/libraryTreeEditor.h"

bool ctreebook::changePid(qint32 id, qint32 newPid)
{
    return libraryTreeEditor(*this).changePid(id, newPid).complete();
}

bool ctreebook::changeReaded(qint32 id, bool readed)
{
    return libraryTreeEditor(*this).changeReaded(id, readed).complete();
}

qint32 ctreebook::changeAttr(qint32 id, qint32 mask)
{
    // stored starts at 0 and the editor's outcome is dropped, so 0 comes back whenever the editor
    // writes nothing to it. Callers who must tell a failure from a stored 0 use changeAttrOutcome.
    qint32 stored = 0;
    libraryTreeEditor(*this).changeAttr(id, mask, stored);
    return stored;
}

bool ctreebook::changeBT(qint32 id, const QString &bt)
{
    return libraryTreeEditor(*this).changeBT(id, bt).complete();
}

bool ctreebook::changeSize(qint32 id, qint32 size)
{
    return libraryTreeEditor(*this).changeSize(id, size).complete();
}

bool ctreebook::changeGS(qint32 id, const QString &gs)
{
    return libraryTreeEditor(*this).changeGS(id, gs).complete();
}

qint32 ctreebook::changeToSubPath(qint32 id, const QString &bt)
{
    // The new sub-path id follows the same pattern: it is 0 unless the editor sets subId, and
    // changeToSubPathOutcome gives the outcome as well.
    qint32 subId = 0;
    libraryTreeEditor(*this).changeToSubPath(id, bt, subId);
    return subId;
}

bool ctreebook::deleteNRRecWithBT(qint32 id)
{
    return libraryTreeEditor(*this).deleteNRRecWithBT(id).complete();
}

bool ctreebook::deleteRecPid(qint32 id)
{
    return libraryTreeEditor(*this).deleteRecPid(id).complete();
}

bool ctreebook::deletePath(qint32 id)
{
    return libraryTreeEditor(*this).deletePath(id).complete();
}

bool ctreebook::deleteRec(qint32 pid, const QString &bt, const QString &gs)
{
    // deleteRec names its target by pid, bt and gs instead of by id.
    return libraryTreeEditor(*this).deleteRec(pid, bt, gs).complete();
}

writeOutcome ctreebook::changePidOutcome(qint32 id, qint32 newPid)
{
    return libraryTreeEditor(*this).changePid(id, newPid);
}

writeOutcome ctreebook::changeBTOutcome(qint32 id, const QString &bt)
{
    return libraryTreeEditor(*this).changeBT(id, bt);
}

writeOutcome ctreebook::changeGSOutcome(qint32 id, const QString &gs)
{
    return libraryTreeEditor(*this).changeGS(id, gs);
}

writeOutcome ctreebook::deleteNRRecWithBTOutcome(qint32 id)
{
    return libraryTreeEditor(*this).deleteNRRecWithBT(id);
}

writeOutcome ctreebook::deletePathOutcome(qint32 id)
{
    return libraryTreeEditor(*this).deletePath(id);
}

writeOutcome ctreebook::deleteBelowRootOutcome()
{
    return libraryTreeEditor(*this).deleteBelowRoot();
}

writeOutcome ctreebook::changeAttrOutcome(qint32 id, qint32 mask, qint32 &stored)
{
    return libraryTreeEditor(*this).changeAttr(id, mask, stored);
}

writeOutcome ctreebook::changeToSubPathOutcome(qint32 id, const QString &bt, qint32 &subId)
{
    return libraryTreeEditor(*this).changeToSubPath(id, bt, subId);
}

writeOutcome ctreebook::changeReadedOutcome(qint32 id, bool readed)
{
    return libraryTreeEditor(*this).changeReaded(id, readed);
}

writeOutcome ctreebook::changeSizeOutcome(qint32 id, qint32 size)
{
    return libraryTreeEditor(*this).changeSize(id, size);
}

/*
 * Routes category password reads, writes and checks, along with lock queries, to a libraryLocks
 * made over this object for the call.
 */
#include "store/ctreebook.h"

#include "store/libraryLocks.h"

QString ctreebook::getPasswd(qint32 &id, bool forceGet)
{
    // getPasswd, getPasswdResult and putPasswd take id by reference, so libraryLocks can hand back
    // a different id from the one passed in.
    return libraryLocks(*this).getPasswd(id, forceGet);
}

readResult<QString> ctreebook::getPasswdResult(qint32 &id, bool forceGet)
{
    return libraryLocks(*this).getPasswdResult(id, forceGet);
}

readResult<QList<qint32>> ctreebook::categoriesWithItemContent()
{
    return libraryLocks(*this).categoriesWithItemContent();
}

bool ctreebook::putPasswd(const QString &pwd, qint32 &id)
{
    return libraryLocks(*this).putPasswd(pwd, id);
}

bool ctreebook::verifyPasswd(qint32 id, const QString &pwd)
{
    return libraryLocks(*this).verifyPasswd(id, pwd);
}

void ctreebook::setPasswdCheckOK(qint32 id)
{
    // A fresh libraryLocks is made for each call, so nothing it holds in its own members survives
    // into the next call.
    libraryLocks(*this).setPasswdCheckOK(id);
}

bool ctreebook::unpasswordedAllPath()
{
    return libraryLocks(*this).unpasswordedAllPath();
}

readResult<QList<qint32>> ctreebook::lockedCategoriesAboveResult(qint32 id)
{
    return libraryLocks(*this).lockedCategoriesAboveResult(id);
}

readResult<bool> ctreebook::isBelowProtectedCategory(qint32 id)
{
    return libraryLocks(*this).isBelowProtectedCategory(id);
}

readResult<bool> ctreebook::isBelowLockedCategory(qint32 id)
{
    return libraryLocks(*this).isBelowLockedCategory(id);
}

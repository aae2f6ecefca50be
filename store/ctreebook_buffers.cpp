/*
 * Hands getRecByID2 to a libraryRecords made over this object for the one call and returns its
 * bool.
 */
#include "store/ctreebook.h"

#include "store/libraryRecords.h"

bool ctreebook::getRecByID2(qint32 id)
{
    return libraryRecords(*this).getRecByID2(id);
}

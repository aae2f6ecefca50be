/*
 * Forwards each book search to a librarySearch built over this book for that one call and returns
 * its result unchanged. No state is kept between calls, so the searches may be called in any
 * order.
 */
#include "store/ctreebook.h"

#include "store/librarySearch.h"

readResult<qint32> ctreebook::searchKeyToLVW(const QString &key, viewsinks::ListSink &listView, bool forCategories)
{
    return librarySearch(*this).searchKeyToLVW(key, listView, forCategories);
}

readResult<qint32> ctreebook::searchPYCodeToLVW(const QString &key, viewsinks::ListSink &listView)
{
    return librarySearch(*this).searchPYCodeToLVW(key, listView);
}

readResult<qint32> ctreebook::searchKeyToLVWNR(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                               const QString &gs)
{
    return librarySearch(*this).searchKeyToLVWNR(key, listView, pid, gs);
}

// count is passed by reference straight through to librarySearch::searchKeyToLVWNR2, which fills
// it. Nothing here reads it.
readResult<qint32> ctreebook::searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                const QString &gs, qint32 &count)
{
    return librarySearch(*this).searchKeyToLVWNR2(key, listView, pid, gs, count);
}

readResult<QString> ctreebook::searchKeyPath(const QString &key)
{
    return librarySearch(*this).searchKeyPath(key);
}

readResult<QString> ctreebook::searchKeyNR(const QString &key)
{
    return librarySearch(*this).searchKeyNR(key);
}

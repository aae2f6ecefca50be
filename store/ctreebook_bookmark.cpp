/*
 * Forwards bookmark adds, renames, deletes and lookups to a libraryBookmarks made over this object
 * for the call. Writes report complete() of the bookmark outcome, while the plain lookups return
 * the partialValue() of the matching readResult and drop its status.
 */
#include "store/ctreebook.h"

#include "store/libraryBookmarks.h"

bool ctreebook::addBookmark(qint32 bookId, qint32 pos, const QString &name, bool update)
{
    return libraryBookmarks(*this).addBookmarkOutcome(bookId, pos, name, update).complete();
}

bool ctreebook::renameBookmark(const QString &oldName, const QString &newName)
{
    return libraryBookmarks(*this).renameBookmarkOutcome(oldName, newName).complete();
}

bool ctreebook::delBookmark(const QString &name)
{
    return libraryBookmarks(*this).delBookmarkOutcome(name).complete();
}

readResult<qint32> ctreebook::IDByBookmarkResult(const QString &name)
{
    return libraryBookmarks(*this).IDByBookmarkResult(name);
}

qint32 ctreebook::IDByBookmark(const QString &name)
{
    return IDByBookmarkResult(name).partialValue();
}

readResult<qint32> ctreebook::posByBookmarkResult(const QString &name)
{
    return libraryBookmarks(*this).posByBookmarkResult(name);
}

qint32 ctreebook::posByBookmark(const QString &name)
{
    return posByBookmarkResult(name).partialValue();
}

// bookmarkToLVW fills the given list sink and returns a readResult; it has no plain counterpart.
readResult<qint32> ctreebook::bookmarkToLVW(viewsinks::ListSink &listView)
{
    return libraryBookmarks(*this).bookmarkToLVW(listView);
}

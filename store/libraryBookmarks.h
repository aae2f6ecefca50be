#pragma once
// Bookmarks of an open library: named reading positions (item id and position).
//
// Names are stored trimmed and cut to 20 characters, unique without regard to case; a name is looked up
// trimmed. Without a bookmark table every writer stores nothing and every reader finds nothing. A writer that
// fails says why; an engine error's text is also kept in the library's lastError(). No exception leaves a
// public member.
#include "store/readResult.h"
#include "store/writeOutcome.h"

#include <QString>

class ctreebook;
class openLibrary;
namespace dao {
class Error;
class Recordset;
} // namespace dao
namespace viewsinks {
class ListSink;
} // namespace viewsinks

class libraryBookmarks
{
public:
    // library must outlive the bookmarks object.
    explicit libraryBookmarks(openLibrary &library);
    explicit libraryBookmarks(ctreebook &library);

    // Adds the bookmark, or with update overwrites the one of that name; nothing stored when the name is taken
    // and update is false, or the name is empty.
    writeOutcome addBookmarkOutcome(qint32 bookId, qint32 pos, const QString &name, bool update);
    // Nothing stored when oldName is missing, or newName is empty, longer than 20 characters or another's name.
    writeOutcome renameBookmarkOutcome(const QString &oldName, const QString &newName);
    // Nothing removed when there is no bookmark of that name.
    writeOutcome delBookmarkOutcome(const QString &name);

    // The item and the position of the bookmark of that name; not there (0) when there is none.
    readResult<qint32> IDByBookmarkResult(const QString &name);
    readResult<qint32> posByBookmarkResult(const QString &name);
    // Lists every bookmark in name order (key "<bookmark id>id", text the name, tag the item id, then the
    // item's path with its title and the position); the list's tag becomes "bookmark". The rows listed; a
    // failure (its value the rows listed) when the bookmarks could not all be read: the marks read before the
    // failure stay listed.
    [[nodiscard]] readResult<qint32> bookmarkToLVW(viewsinks::ListSink &listView);

private:
    openLibrary &m_lib;

    // Puts the bookmark cursor on the bookmark of that name (as bookmarkName makes it); false when there is
    // none. Throws dao::Error.
    bool seekBookmark(const QString &name);
    // A write the engine refused: its text kept as the library's lastError(), the edit dropped, nothing stored.
    writeOutcome refusedWrite(const dao::Error &e, dao::Recordset &rs);
    // One field of the bookmark of that name.
    readResult<qint32> bookmarkField(const QString &name, const QString &field);
    // A name as it is stored and looked up: blanks at its ends removed.
    QString bookmarkName(const QString &name);
};

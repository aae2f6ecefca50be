#include "store/libraryBookmarks.h"

#include "store/ctreebook.h"
#include "store/libraryRecords.h"
#include "store/viewsinks.h"

#include "platform/db/Error.h"
#include "platform/db/Recordset.h"

#include <QList>

namespace {
const QString kNameIndex = QStringLiteral("bookmarkName");
const QString kNameField = QStringLiteral("bookmarkName");
// Width of bookmark.bookmarkName.
constexpr qsizetype kNameWidth = 20;
const QString kBookmarksUnavailable = QStringLiteral("书库没有书签表");
const QString kNoSuchBookmark = QStringLiteral("没有这个书签");
const QString kEmptyBookmarkName = QStringLiteral("书签名为空");
} // namespace

libraryBookmarks::libraryBookmarks(openLibrary &library) : m_lib(library)
{}

libraryBookmarks::libraryBookmarks(ctreebook &library) : libraryBookmarks(library.openLib())
{}

writeOutcome libraryBookmarks::refusedWrite(const dao::Error &e, dao::Recordset &rs)
{
    m_lib.m_lastError = e.description();
    openLibrary::cancelPending(rs);
    // Written outside a transaction, a row whose own commit failed at its sync (or whose read-back failed after
    // it) may stand.
    if (e.mayBeStored())
        return writeOutcome::unknown(1, storeFailureReason(e));
    return writeOutcome::of(0, true, storeFailureReason(e));
}

QString libraryBookmarks::bookmarkName(const QString &name)
{
    // The list shows names trimmed and hands them back so: a name must be stored and sought the same way.
    return m_lib.m_cFilePath.convTx(QVariant(name));
}

bool libraryBookmarks::seekBookmark(const QString &name)
{
    const QString key = bookmarkName(name);
    if (!m_lib.m_bookmarkOK || m_lib.m_bookmarkRS.isNull() || key.isEmpty())
        return false;
    m_lib.m_bookmarkRS.setIndex(kNameIndex);
    m_lib.m_bookmarkRS.Seek(QStringLiteral("="), key);
    return !m_lib.m_bookmarkRS.NoMatch();
}

writeOutcome libraryBookmarks::addBookmarkOutcome(qint32 bookId, qint32 pos, const QString &name, bool update)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lib.m_lastError.clear();
    if (!m_lib.m_bookmarkOK || m_lib.m_bookmarkRS.isNull())
        return writeOutcome::of(0, true, kBookmarksUnavailable);
    // Sought as it will be stored, so that a long name finds the bookmark it made before.
    const QString stored = bookmarkName(bookmarkName(name).left(kNameWidth));
    if (stored.isEmpty())
        return writeOutcome::of(0, true, kEmptyBookmarkName);
    dao::Recordset &rs = m_lib.m_bookmarkRS;
    try {
        if (seekBookmark(stored)) {
            if (!update)
                return writeOutcome::of(0, true, QStringLiteral("书签名已存在"));
            rs.Edit();
        } else {
            rs.AddNew();
            rs.setValue(kNameField, stored);
        }
        rs.setValue(QStringLiteral("bookID"), bookId);
        rs.setValue(QStringLiteral("bookPos"), pos);
        rs.Update();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        return refusedWrite(e, rs);
    }
}

writeOutcome libraryBookmarks::renameBookmarkOutcome(const QString &oldName, const QString &newName)
{
    m_lib.m_lastError.clear();
    const QString stored = bookmarkName(newName);
    if (stored.isEmpty())
        return writeOutcome::of(0, true, kEmptyBookmarkName);
    dao::Recordset &rs = m_lib.m_bookmarkRS;
    try {
        if (!seekBookmark(oldName))
            return writeOutcome::of(0, true, kNoSuchBookmark);
        // Not cut: a name longer than the field is refused rather than silently shortened.
        rs.Edit();
        rs.setValue(kNameField, stored);
        rs.Update();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        return refusedWrite(e, rs);
    }
}

writeOutcome libraryBookmarks::delBookmarkOutcome(const QString &name)
{
    m_lib.m_lastError.clear();
    try {
        if (!seekBookmark(name))
            return writeOutcome::of(0, true, kNoSuchBookmark);
        m_lib.m_bookmarkRS.Delete();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        return refusedWrite(e, m_lib.m_bookmarkRS);
    }
}

readResult<qint32> libraryBookmarks::bookmarkField(const QString &name, const QString &field)
{
    try {
        if (!seekBookmark(name))
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(m_lib.m_bookmarkRS.value(field).toInt());
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

readResult<qint32> libraryBookmarks::IDByBookmarkResult(const QString &name)
{
    return bookmarkField(name, QStringLiteral("bookID"));
}

readResult<qint32> libraryBookmarks::posByBookmarkResult(const QString &name)
{
    return bookmarkField(name, QStringLiteral("bookPos"));
}

readResult<qint32> libraryBookmarks::bookmarkToLVW(viewsinks::ListSink &listView)
{
    qint32 count = 0;
    try {
        listView.clear();
        listView.setTag(QStringLiteral("bookmark"));
    } catch (...) {
        // A view that cannot be cleared still takes the rows below; nothing is written.
    }
    if (!m_lib.m_bookmarkOK || m_lib.m_bookmarkRS.isNull())
        return readResult<qint32>::none(0);
    struct mark
    {
        qint32 id = 0;
        QString name;
        qint32 bookID = 0;
        qint32 bookPos = 0;
    };
    dao::Recordset &rs = m_lib.m_bookmarkRS;
    // Read in one walk of the name index first: filling the rows moves the tree and content cursors.
    QList<mark> marks;
    QString unreadable;
    try {
        rs.setIndex(kNameIndex);
        rs.MoveFirst();
        while (!rs.Eof()) {
            mark m;
            m.id = rs.value(QStringLiteral("id")).toInt();
            m.name = bookmarkName(rs.value(kNameField).toString());
            m.bookID = rs.value(QStringLiteral("bookID")).toInt();
            m.bookPos = rs.value(QStringLiteral("bookPos")).toInt();
            marks.append(m);
            rs.MoveNext();
        }
    } catch (const dao::Error &e) {
        // The marks read before the failure are still listed; the result says the list is not whole.
        m_lib.m_lastError = e.description();
        unreadable = storeFailureReason(e);
    }
    for (const mark &m : marks) {
        viewsinks::ListRow row;
        row.key = ctreebook::recordKey(m.id);
        row.text = m.name;
        row.toolTip = m.name;
        row.tag = QString::number(m.bookID);
        // Each part of the row is made on its own: a bookmark whose item is gone is still listed.
        try {
            row.subItems << libraryRecords(m_lib).getPPathName(m.bookID, true) << QString::number(m.bookPos);
            if (libraryRecords(m_lib).isPath(m.bookID)) {
                row.smallIcon = row.largeIcon = QStringLiteral("path");
            } else {
                const QString gs = libraryRecords(m_lib).gsByid(m.bookID);
                row.smallIcon = m_lib.iconIndex(gs, m_lib.m_imgSmallSize, QString());
                row.largeIcon = m_lib.iconIndex(gs, m_lib.m_imgNormalSize, QString());
            }
        } catch (...) {
            // A row without its icons is still listed; nothing is written.
        }
        try {
            if (listView.addRow(row))
                ++count;
        } catch (...) {
            // A view that refuses a row leaves it out of the count; nothing is written.
        }
    }
    if (!unreadable.isEmpty())
        return readResult<qint32>::failed(unreadable, count);
    return count > 0 ? readResult<qint32>::of(count) : readResult<qint32>::none(0);
}

#include "store/ctreebook.h"

#include "platform/db/Error.h"

namespace {
const QString kNameIndex = QStringLiteral("bookmarkName");
const QString kNameField = QStringLiteral("bookmarkName");
// Width of bookmark.bookmarkName.
constexpr qsizetype kNameWidth = 20;
} // namespace

QString ctreebook::bookmarkName(const QString &name)
{
    // The list shows names trimmed and hands them back so: a name must be stored and sought the same way.
    return m_cFilePath.convTx(QVariant(name));
}

bool ctreebook::seekBookmark(const QString &name)
{
    const QString key = bookmarkName(name);
    if (!m_bookmarkOK || m_bookmarkRS.isNull() || key.isEmpty())
        return false;
    m_bookmarkRS.setIndex(kNameIndex);
    m_bookmarkRS.Seek(QStringLiteral("="), key);
    return !m_bookmarkRS.NoMatch();
}

bool ctreebook::addBookmark(qint32 bookId, qint32 pos, const QString &name, bool update)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lastError.clear();
    if (!m_bookmarkOK || m_bookmarkRS.isNull())
        return false;
    // Sought as it will be stored, so that a long name finds the bookmark it made before.
    const QString stored = bookmarkName(bookmarkName(name).left(kNameWidth));
    if (stored.isEmpty())
        return false;
    try {
        if (seekBookmark(stored)) {
            if (!update)
                return false;
            m_bookmarkRS.Edit();
        } else {
            m_bookmarkRS.AddNew();
            m_bookmarkRS.setValue(kNameField, stored);
        }
        m_bookmarkRS.setValue(QStringLiteral("bookID"), bookId);
        m_bookmarkRS.setValue(QStringLiteral("bookPos"), pos);
        m_bookmarkRS.Update();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(m_bookmarkRS);
        return false;
    }
}

bool ctreebook::renameBookmark(const QString &oldName, const QString &newName)
{
    m_lastError.clear();
    const QString stored = bookmarkName(newName);
    if (stored.isEmpty())
        return false;
    try {
        if (!seekBookmark(oldName))
            return false;
        // Not cut: a name longer than the field is refused rather than silently shortened.
        m_bookmarkRS.Edit();
        m_bookmarkRS.setValue(kNameField, stored);
        m_bookmarkRS.Update();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        cancelPending(m_bookmarkRS);
        return false;
    }
}

bool ctreebook::delBookmark(const QString &name)
{
    m_lastError.clear();
    try {
        if (!seekBookmark(name))
            return false;
        m_bookmarkRS.Delete();
        return true;
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return false;
    }
}

readResult<qint32> ctreebook::bookmarkField(const QString &name, const QString &field)
{
    try {
        if (!seekBookmark(name))
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(m_bookmarkRS.value(field).toInt());
    } catch (const dao::Error &e) {
        m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

readResult<qint32> ctreebook::IDByBookmarkResult(const QString &name)
{
    return bookmarkField(name, QStringLiteral("bookID"));
}

qint32 ctreebook::IDByBookmark(const QString &name)
{
    return IDByBookmarkResult(name).value();
}

readResult<qint32> ctreebook::posByBookmarkResult(const QString &name)
{
    return bookmarkField(name, QStringLiteral("bookPos"));
}

qint32 ctreebook::posByBookmark(const QString &name)
{
    return posByBookmarkResult(name).value();
}

qint32 ctreebook::bookmarkToLVW(viewsinks::ListSink &listView)
{
    return bookmarkToLVWResult(listView).value();
}

readResult<qint32> ctreebook::bookmarkToLVWResult(viewsinks::ListSink &listView)
{
    qint32 count = 0;
    try {
        listView.clear();
        listView.setTag(QStringLiteral("bookmark"));
    } catch (...) {
        // A view that cannot be cleared still takes the rows below; nothing is written.
    }
    if (!m_bookmarkOK || m_bookmarkRS.isNull())
        return readResult<qint32>::none(0);
    struct mark
    {
        qint32 id = 0;
        QString name;
        qint32 bookID = 0;
        qint32 bookPos = 0;
    };
    // Read in one walk of the name index first: filling the rows moves the tree and content cursors.
    QList<mark> marks;
    QString unreadable;
    try {
        m_bookmarkRS.setIndex(kNameIndex);
        m_bookmarkRS.MoveFirst();
        while (!m_bookmarkRS.Eof()) {
            mark m;
            m.id = m_bookmarkRS.value(QStringLiteral("id")).toInt();
            m.name = bookmarkName(m_bookmarkRS.value(kNameField).toString());
            m.bookID = m_bookmarkRS.value(QStringLiteral("bookID")).toInt();
            m.bookPos = m_bookmarkRS.value(QStringLiteral("bookPos")).toInt();
            marks.append(m);
            m_bookmarkRS.MoveNext();
        }
    } catch (const dao::Error &e) {
        // The marks read before the failure are still listed; the result says the list is not whole.
        m_lastError = e.description();
        unreadable = storeFailureReason(e);
    }
    for (const mark &m : marks) {
        viewsinks::ListRow row;
        row.key = recordKey(m.id);
        row.text = m.name;
        row.toolTip = m.name;
        row.tag = QString::number(m.bookID);
        // Each part of the row is made on its own: a bookmark whose item is gone is still listed.
        try {
            row.subItems << getPPathName(m.bookID, true) << QString::number(m.bookPos);
            if (isPath(m.bookID)) {
                row.smallIcon = row.largeIcon = QStringLiteral("path");
            } else {
                const QString gs = gsByid(m.bookID);
                row.smallIcon = iconIndex(gs, m_imgSmallSize, QString());
                row.largeIcon = iconIndex(gs, m_imgNormalSize, QString());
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

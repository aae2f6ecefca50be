/*
 * Writes and reads a record's note row through the library's shared note cursor, which is usable
 * only while the library's note flag is set. Each insert member wraps the columns it sets in a
 * small function and hands it to writeNote. writeNote seeks or adds the row, runs that function
 * and stores the row. When an engine error interrupts it, writeNote drops the half-made edit and
 * keeps the error's text as the library's last error. Readers put the same cursor on the row with
 * seekNote and turn engine errors into failed results. Because the cursor is shared, each call
 * moves it for every other user of these notes.
 */
#include "store/libraryNotes.h"

#include "store/ctreebook.h"

#include "platform/db/Error.h"
#include "platform/db/Recordset.h"

#include <limits>

namespace {
// The column of link number n; "" for a number that names none.
QString notesLinkColumn(qint16 n)
{
    // Only 1, 2 and 3 name a column: n = 2 gives "link2", while 0 or 4 gives "", which every
    // caller treats as a refused number.
    if (n < 1 || n > 3)
        return QString();
    return QStringLiteral("link") + QString::number(n);
}

const QString kNotesUnavailable = QStringLiteral("书库没有注解表");
} // namespace

libraryNotes::libraryNotes(openLibrary &library) : m_lib(library)
{}

libraryNotes::libraryNotes(ctreebook &library) : libraryNotes(library.openLib())
{}

bool libraryNotes::seekNote(qint32 id)
{
    // The flag is tested first, and && stops there, so the cursor is never moved when there is no
    // note table.
    return m_lib.m_noteOK && openLibrary::seekID(m_lib.m_noteRS, id);
}

writeOutcome libraryNotes::writeNote(qint32 id, const std::function<void(dao::Recordset &)> &set)
{
    // Tested before the try, so no edit is started and nothing has to be cancelled.
    if (!m_lib.m_noteOK || m_lib.m_noteRS.isNull())
        return writeOutcome::of(0, true, kNotesUnavailable);
    QString reason;
    bool mayBeStored = false;
    try {
        // set() runs only after the cursor is editing or adding, so the columns it leaves alone
        // keep the row's stored values or their defaults.
        openLibrary::editOrAddByID(m_lib.m_noteRS, id);
        set(m_lib.m_noteRS);
        m_lib.m_noteRS.Update();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        // Reason and doubt are saved here so the outcome can be built after the pending edit is
        // dropped outside the catch.
        reason = storeFailureReason(e);
        mayBeStored = e.mayBeStored();
    }
    // A refused value leaves the row as it was: the half-made edit is dropped. A row whose own commit failed at
    // its sync, or whose read-back failed after it was written, may stand.
    openLibrary::cancelPending(m_lib.m_noteRS);
    // The row may hold the new values, so the outcome is unknown for that one row rather than a
    // plain failure.
    if (mayBeStored)
        return writeOutcome::unknown(1, reason);
    return writeOutcome::of(0, true, reason);
}

writeOutcome libraryNotes::insertNode1Outcome(qint32 id, const QByteArray &bytes, const QString &gs)
{
    // A refusal that is no engine failure (a taken name, no such row) leaves no older reason behind.
    m_lib.m_lastError.clear();
    return writeNote(id, [&](dao::Recordset &rs) {
        rs.setValue(QStringLiteral("gs"), gs);
        rs.AppendChunk(QStringLiteral("Note1"), bytes);
    });
}

writeOutcome libraryNotes::insertNode2Outcome(qint32 id, const QString &text)
{
    m_lib.m_lastError.clear();
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(QStringLiteral("Note2"), text); });
}

writeOutcome libraryNotes::insertPYCodeOutcome(qint32 id, const QString &code)
{
    // For example, "ZhongGuoRenMin" is stored as "zhongguore". Unlike the other writers, this one
    // leaves an older last error in place.
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(QStringLiteral("pycode"), code.toLower().left(10)); });
}

writeOutcome libraryNotes::insertBookLinkOutcome(qint32 id, qint32 linkId, qint16 n)
{
    m_lib.m_lastError.clear();
    const QString column = notesLinkColumn(n);
    // Checked before writeNote, so a bad number never makes a note row.
    if (column.isEmpty())
        return writeOutcome::of(0, true, QStringLiteral("链接序号只能是 1 到 3"));
    return writeNote(id, [&](dao::Recordset &rs) { rs.setValue(column, linkId); });
}

readResult<qint32> libraryNotes::getBookLinkResult(qint32 id, qint16 n)
{
    const QString column = notesLinkColumn(n);
    // A bad number answers like a missing row, "not there" with 0, not a failure.
    if (column.isEmpty())
        return readResult<qint32>::none(0);
    try {
        if (!seekNote(id))
            return readResult<qint32>::none(0);
        return readResult<qint32>::of(m_lib.m_noteRS.value(column).toInt());
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

readResult<QString> libraryNotes::getNode2Result(qint32 id)
{
    try {
        if (!seekNote(id))
            return readResult<QString>::none();
        return readResult<QString>::of(m_lib.m_noteRS.value(QStringLiteral("Note2")).toString());
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QString>::failed(e);
    }
}

readResult<qint32> libraryNotes::getNode1Result(qint32 id, QByteArray &bytes, QString &gs)
{
    try {
        if (!seekNote(id))
            return readResult<qint32>::none(0);
        const QByteArray stored = m_lib.m_noteRS.value(QStringLiteral("Note1")).toByteArray();
        const QString format = m_lib.m_noteRS.value(QStringLiteral("gs")).toString();
        // A file note longer than an answer can count is not handed out in part.
        if (stored.size() > std::numeric_limits<qint32>::max())
            return readResult<qint32>::failed(QStringLiteral("文件注释太大"), 0);
        // The outputs are set only after every read and the size check pass, so a failure leaves
        // the caller's bytes and gs as they were.
        gs = format;
        bytes = stored;
        return readResult<qint32>::of(static_cast<qint32>(stored.size()));
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, 0);
    }
}

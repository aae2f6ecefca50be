#include "store/ctreebook.h"

#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "platform/db/oledate.h"
#include "store/storedform.h"

#include <optional>

namespace {
// Marks a protected category; a file's own attributes never carry it onto an item.
constexpr qint32 passwdAttr = 0x1000;
// Width of nr.gs.
constexpr int gsWidth = 6;

} // namespace

qint32 ctreebook::insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr, const QDateTime &dt)
{
    if (!m_openOK || !storedform::isSaneSize(n))
        return 0;
    // The id is taken before the write and stays used when the write fails.
    return writeWithNewID([&](qint32 id) {
        m_myRS.AddNew();
        m_myRS.setValue(QStringLiteral("id"), id);
        m_myRS.setValue(QStringLiteral("bt"), bt.left(m_btSize));
        m_myRS.setValue(QStringLiteral("attr"), attr & ~passwdAttr);
        if (dt.isValid() && dt != dao::zeroDate())
            m_myRS.setValue(QStringLiteral("dt"), dt);
        m_myRS.setValue(QStringLiteral("path"), false);
        m_myRS.setValue(QStringLiteral("pid"), pid);
        m_myRS.setValue(QStringLiteral("size"), n);
        m_myRS.Update();
        writeContentRow(id, gs, nr, n, crc, zed);
    });
}

qint32 ctreebook::updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr)
{
    if (!m_openOK || !storedform::isSaneSize(n))
        return 0;
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        if (!seekID(m_myRS, id))
            return 0;
        // A category stays a category: made an item, its children would hang under an item and its
        // password row would be overwritten.
        if (m_myRS.value(QStringLiteral("path")).toBool())
            return 0;
        m_myRS.Edit();
        if (!bt.isEmpty())
            m_myRS.setValue(QStringLiteral("bt"), bt.left(m_btSize));
        m_myRS.setValue(QStringLiteral("attr"), attr & ~passwdAttr);
        m_myRS.setValue(QStringLiteral("path"), false);
        m_myRS.setValue(QStringLiteral("pid"), pid);
        m_myRS.setValue(QStringLiteral("size"), n);
        m_myRS.Update();
        writeContentRow(id, gs.isEmpty() ? std::nullopt : std::optional<QString>(gs), nr, n, crc, zed);
        if (t)
            t->commit();
        return id;
    } catch (const dao::Error &e) {
        noteWriteError(e);
        cancelPending(m_myRS);
        cancelPending(m_nrRS);
        return 0;
    }
}

void ctreebook::writeContentRow(qint32 id, const std::optional<QString> &gs, const QByteArray &nr, qint32 n, qint32 crc,
                                bool zed)
{
    editOrAddByID(m_nrRS, id);
    m_nrRS.setValue(QStringLiteral("CRC"), crc);
    if (gs)
        m_nrRS.setValue(QStringLiteral("gs"), gs->left(gsWidth));
    m_nrRS.setValue(QStringLiteral("zed"), zed);
    m_nrRS.setValue(QStringLiteral("size"), n);
    m_nrRS.AppendChunk(QStringLiteral("nr"), nr);
    m_nrRS.Update();
    if (m_spooledNr)
        fillContentFromSpool(id);
}

qint32 ctreebook::insertOrUpdateRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                                    qint32 crc, bool zed, qint32 attr)
{
    if (!m_openOK)
        return 0;
    // Only an item of that title and format is rewritten: a category of the same title is passed over.
    const readResult<qint32> found = findNrBTResult(pid, bt, gs);
    // A look-up that failed stores nothing: adding an item beside the one it may have missed would leave two.
    if (found.isFailed())
        return 0;
    const qint32 id = found.value();
    if (id > 0)
        return updateRec(id, pid, bt, gs, nr, n, crc, zed, attr);
    return insertRec(pid, bt, gs, nr, n, crc, zed, attr, QDateTime());
}

// ---- outcomes of the record writers ----

writeOutcome ctreebook::failedWrite(const dao::Error &e)
{
    noteWriteError(e);
    return writeOutcome::of(0, true, e.description(), !isRecordErrorCode(e.number()));
}

writeOutcome ctreebook::outcomeOfLastError(bool stored, qint64 count, const QString &refusal) const
{
    if (stored)
        return writeOutcome::of(count, false);
    if (!m_lastError.isEmpty())
        return writeOutcome::of(0, true, m_lastError, !isRecordErrorCode(m_lastErrorCode));
    return writeOutcome::refused(refusal);
}

writeOutcome ctreebook::insertPathBTOutcome(const QString &bt, qint32 pid, qint32 attr, qint32 &id)
{
    if (!m_openOK) {
        id = 0;
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    }
    clearLastError();
    const bool existed = findPidPath(pid, bt.left(m_btSize)) > 0;
    id = insertPathBT(bt, pid, attr);
    return outcomeOfLastError(id > 0, existed ? 0 : 1, QStringLiteral("书类无法建立"));
}

writeOutcome ctreebook::renamePathBTOutcome(qint32 id, const QString &bt)
{
    if (!m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    return changeBTOutcome(id, bt);
}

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
const QString kNotOpen = QStringLiteral("书库未打开");
const QString kBadSize = QStringLiteral("内容大小不对");
const QString kNotWritten = QStringLiteral("书项无法写入");

} // namespace

qint32 ctreebook::insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr, const QDateTime &dt)
{
    qint32 id = 0;
    insertRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id, dt);
    return id;
}

writeOutcome ctreebook::insertRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                         qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id, const QDateTime &dt)
{
    id = 0;
    if (!m_openOK)
        return writeOutcome::refused(kNotOpen);
    if (!storedform::isSaneSize(n))
        return writeOutcome::refused(kBadSize);
    clearLastError();
    // The id is taken before the write and stays used when the write fails.
    id = writeWithNewID([&](qint32 newId) {
        m_myRS.AddNew();
        m_myRS.setValue(QStringLiteral("id"), newId);
        m_myRS.setValue(QStringLiteral("bt"), bt.left(m_btSize));
        m_myRS.setValue(QStringLiteral("attr"), attr & ~passwdAttr);
        if (dt.isValid() && dt != dao::zeroDate())
            m_myRS.setValue(QStringLiteral("dt"), dt);
        m_myRS.setValue(QStringLiteral("path"), false);
        m_myRS.setValue(QStringLiteral("pid"), pid);
        m_myRS.setValue(QStringLiteral("size"), n);
        m_myRS.Update();
        writeContentRow(newId, gs, nr, n, crc, zed);
    });
    return outcomeOfLastError(id > 0, 1, kNotWritten);
}

qint32 ctreebook::updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                            qint32 crc, bool zed, qint32 attr)
{
    return updateRecOutcome(id, pid, bt, gs, nr, n, crc, zed, attr).complete() ? id : 0;
}

writeOutcome ctreebook::updateRecOutcome(qint32 id, qint32 pid, const QString &bt, const QString &gs,
                                         const QByteArray &nr, qint32 n, qint32 crc, bool zed, qint32 attr)
{
    if (!m_openOK)
        return writeOutcome::refused(kNotOpen);
    if (!storedform::isSaneSize(n))
        return writeOutcome::refused(kBadSize);
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        if (!seekID(m_myRS, id))
            return writeOutcome::refused(QStringLiteral("书项不存在"));
        // A category stays a category: made an item, its children would hang under an item and its
        // password row would be overwritten.
        if (m_myRS.value(QStringLiteral("path")).toBool())
            return writeOutcome::refused(QStringLiteral("书类不能写成书项"));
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
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        cancelPending(m_myRS);
        cancelPending(m_nrRS);
        return failedWrite(e);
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
    qint32 id = 0;
    insertOrUpdateRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id);
    return id;
}

writeOutcome ctreebook::insertOrUpdateRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                                 qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id)
{
    id = 0;
    if (!m_openOK)
        return writeOutcome::refused(kNotOpen);
    // Only an item of that title and format is rewritten: a category of the same title is passed over.
    const readResult<qint32> found = findNrBTResult(pid, bt, gs);
    // A look-up that failed stores nothing: adding an item beside the one it may have missed would leave two.
    if (found.isFailed()) {
        m_lastError = found.reason();
        m_lastErrorCode = 0;
        return writeOutcome::of(0, true, found.reason());
    }
    if (found.value() > 0) {
        const writeOutcome updated = updateRecOutcome(found.value(), pid, bt, gs, nr, n, crc, zed, attr);
        if (updated.complete())
            id = found.value();
        return updated;
    }
    return insertRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id, QDateTime());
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
        return writeOutcome::refused(kNotOpen);
    }
    clearLastError();
    const bool existed = findPidPath(pid, bt.left(m_btSize)) > 0;
    id = insertPathBT(bt, pid, attr);
    return outcomeOfLastError(id > 0, existed ? 0 : 1, QStringLiteral("书类无法建立"));
}

writeOutcome ctreebook::renamePathBTOutcome(qint32 id, const QString &bt)
{
    if (!m_openOK)
        return writeOutcome::refused(kNotOpen);
    return changeBTOutcome(id, bt);
}

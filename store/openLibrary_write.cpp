/*
 * Writes the library's records: items (a title row in m_myRS plus a content row in m_nrRS),
 * categories, and large contents streamed through a scratch file into the stored value. The item
 * writers refuse when the library is not open or the size is not sane. They write the title row,
 * then call writeContentRow for the content row, and turn a dao::Error into a writeOutcome:
 * complete, refused, failed, or unknown when the write may have been stored. fillContentFromSpool
 * runs only while putNRPiecesOutcome has set m_spooledNr, which a guard clears on every exit. The
 * last error is kept in m_lastError, m_lastErrorCode and m_lastMayBeStored for outcomeOfLastError
 * and the thin wrappers.
 */
#include "store/openLibrary.h"

#include "platform/db/Blob.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/oledate.h"
#include "platform/iofault.h"
#include "platform/spoolfile.h"
#include "store/contentCodec.h"
#include "store/libraryImporter.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"
#include "store/storedform.h"
#include "store/streamEncoder.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {
// Marks a protected category; a file's own attributes never carry it onto an item.
constexpr qint32 passwdAttr = 0x1000;
// Width of nr.gs.
constexpr int gsWidth = 6;
const QString kWriteNotOpen = QStringLiteral("书库未打开");
const QString kBadSize = QStringLiteral("内容大小不对");
const QString kNotWritten = QStringLiteral("书项无法写入");
// Pieces a large content is copied from its scratch file in.
constexpr qint64 spoolPiece = qint64(1) << 20;
} // namespace

// Returns only the new id: 0 when the write was refused or failed, and the outcome's details are
// dropped.
qint32 openLibrary::insertRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                              qint32 crc, bool zed, qint32 attr, const QDateTime &dt)
{
    qint32 id = 0;
    insertRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id, dt);
    return id;
}

writeOutcome openLibrary::insertRecOutcome(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                                           qint32 n, qint32 crc, bool zed, qint32 attr, qint32 &id, const QDateTime &dt)
{
    // Reset first so that every early return leaves id at 0.
    id = 0;
    if (!m_openOK)
        return writeOutcome::refused(kWriteNotOpen);
    if (!storedform::isSaneSize(n))
        return writeOutcome::refused(kBadSize);
    // So that outcomeOfLastError below sees only an error raised by this write.
    clearLastError();
    // The id is taken before the write and stays used when the write fails.
    id = writeWithNewID([&](qint32 newId) {
        m_myRS.AddNew();
        m_myRS.setValue(QStringLiteral("id"), newId);
        // The title is cut to m_btSize characters.
        m_myRS.setValue(QStringLiteral("bt"), bt.left(m_btSize));
        m_myRS.setValue(QStringLiteral("attr"), attr & ~passwdAttr);
        // An invalid or zero date leaves dt unset on the new row.
        if (dt.isValid() && dt != dao::zeroDate())
            m_myRS.setValue(QStringLiteral("dt"), dt);
        // false marks the row as an item; a category has path true.
        m_myRS.setValue(QStringLiteral("path"), false);
        m_myRS.setValue(QStringLiteral("pid"), pid);
        m_myRS.setValue(QStringLiteral("size"), n);
        m_myRS.Update();
        // The content row is written in the same callback, so the title row and the content row go
        // through one write.
        writeContentRow(newId, gs, nr, n, crc, zed);
    });
    // Stored (id > 0) counts one row; otherwise the error recorded during the write decides the
    // outcome.
    return outcomeOfLastError(id > 0, 1, kNotWritten);
}

qint32 openLibrary::updateRec(qint32 id, qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr,
                              qint32 n, qint32 crc, bool zed, qint32 attr)
{
    // Returns the id only when the update completed, else 0.
    return updateRecOutcome(id, pid, bt, gs, nr, n, crc, zed, attr).complete() ? id : 0;
}

writeOutcome openLibrary::updateRecOutcome(qint32 id, qint32 pid, const QString &bt, const QString &gs,
                                           const QByteArray &nr, qint32 n, qint32 crc, bool zed, qint32 attr)
{
    if (!m_openOK)
        return writeOutcome::refused(kWriteNotOpen);
    if (!storedform::isSaneSize(n))
        return writeOutcome::refused(kBadSize);
    try {
        // transactionOn may give no transaction, and then nothing is committed here; the refusals
        // below return without committing.
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        if (!seekID(m_myRS, id))
            return writeOutcome::refused(QStringLiteral("书项不存在"));
        // A category stays a category: made an item, its children would hang under an item and its
        // password row would be overwritten.
        if (m_myRS.value(QStringLiteral("path")).toBool())
            return writeOutcome::refused(QStringLiteral("书类不能写成书项"));
        m_myRS.Edit();
        // An empty title keeps the stored one, unlike insertRecOutcome, which always writes it.
        if (!bt.isEmpty())
            m_myRS.setValue(QStringLiteral("bt"), bt.left(m_btSize));
        m_myRS.setValue(QStringLiteral("attr"), attr & ~passwdAttr);
        m_myRS.setValue(QStringLiteral("path"), false);
        m_myRS.setValue(QStringLiteral("pid"), pid);
        m_myRS.setValue(QStringLiteral("size"), n);
        m_myRS.Update();
        // An empty format becomes nullopt, so the stored format is left as it is.
        writeContentRow(id, gs.isEmpty() ? std::nullopt : std::optional<QString>(gs), nr, n, crc, zed);
        if (t)
            t->commit();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        // The error may come from either recordset's write, so pending edits on both are dropped.
        cancelPending(m_myRS);
        cancelPending(m_nrRS);
        return failedWrite(e);
    }
}

// Edits the content row keyed by the item id, or adds it. The format is cut to gsWidth characters
// ("abcdefgh" is stored as "abcdef"), and nullopt leaves the format untouched. While m_spooledNr
// is set, nr is a placeholder and the stored value is filled from the scratch file after the row
// is saved.
void openLibrary::writeContentRow(qint32 id, const std::optional<QString> &gs, const QByteArray &nr, qint32 n,
                                  qint32 crc, bool zed)
{
    editOrAddByID(m_nrRS, id);
    m_nrRS.setValue(QStringLiteral("CRC"), crc);
    if (gs)
        m_nrRS.setValue(QStringLiteral("gs"), gs->left(gsWidth));
    m_nrRS.setValue(QStringLiteral("zed"), zed);
    m_nrRS.setValue(QStringLiteral("size"), n);
    m_nrRS.AppendChunk(QStringLiteral("nr"), nr);
    m_nrRS.Update();
    // Update must come first: fillContentFromSpool finds the saved row by id.
    if (m_spooledNr)
        fillContentFromSpool(id);
}

qint32 openLibrary::insertOrUpdateRec(qint32 pid, const QString &bt, const QString &gs, const QByteArray &nr, qint32 n,
                                      qint32 crc, bool zed, qint32 attr)
{
    qint32 id = 0;
    insertOrUpdateRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id);
    return id;
}

writeOutcome openLibrary::insertOrUpdateRecOutcome(qint32 pid, const QString &bt, const QString &gs,
                                                   const QByteArray &nr, qint32 n, qint32 crc, bool zed, qint32 attr,
                                                   qint32 &id)
{
    id = 0;
    if (!m_openOK)
        return writeOutcome::refused(kWriteNotOpen);
    // Only an item of that title and format is rewritten: a category of the same title is passed over.
    const readResult<qint32> found = libraryRecords(*this).findNrBT(pid, bt, gs);
    // A look-up that failed stores nothing: adding an item beside the one it may have missed would leave two.
    if (found.isFailed()) {
        // Code 0: this failure does not come from the database, so isRecordErrorCode never matches
        // it.
        m_lastError = found.reason();
        m_lastErrorCode = 0;
        return writeOutcome::of(0, true, found.reason());
    }
    // A match is rewritten in place; id is set only when that update completed, so a failed update
    // leaves id at 0.
    if (found.value() > 0) {
        const writeOutcome updated = updateRecOutcome(found.value(), pid, bt, gs, nr, n, crc, zed, attr);
        if (updated.complete())
            id = found.value();
        return updated;
    }
    // No match: a new item, with an invalid date so dt stays unset.
    return insertRecOutcome(pid, bt, gs, nr, n, crc, zed, attr, id, QDateTime());
}

// ---- outcomes of the record writers ----

writeOutcome openLibrary::failedWrite(const dao::Error &e, qint64 tried)
{
    // Records the error for later callers. A write that may have been stored is reported as
    // unknown, with the tried count. Otherwise it fails, and the last flag is true only for codes
    // outside isRecordErrorCode.
    noteWriteError(e);
    if (e.mayBeStored())
        return writeOutcome::unknown(tried, e.description());
    return writeOutcome::of(0, true, e.description(), !isRecordErrorCode(e.number()));
}

// Order of cases: stored wins; a recorded error that may have been stored gives unknown; any other
// recorded error gives failed; no error at all means the write was simply declined, so it is
// refused with the given text.
writeOutcome openLibrary::outcomeOfLastError(bool stored, qint64 count, const QString &refusal) const
{
    if (stored)
        return writeOutcome::of(count, false);
    if (!m_lastError.isEmpty() && lastMayBeStored())
        return writeOutcome::unknown(count, m_lastError);
    if (!m_lastError.isEmpty())
        return writeOutcome::of(0, true, m_lastError, !isRecordErrorCode(m_lastErrorCode));
    return writeOutcome::refused(refusal);
}

// The look-up decides only the count: a category found first reports 0 new rows, a made one
// reports 1. For example, an existing category whose id the importer returns completes with count
// 0.
writeOutcome openLibrary::insertPathBTOutcome(const QString &bt, qint32 pid, qint32 attr, qint32 &id)
{
    if (!m_openOK) {
        id = 0;
        return writeOutcome::refused(kWriteNotOpen);
    }
    clearLastError();
    // A look that cannot be read makes nothing: the category may be there already.
    const readResult<qint32> found = libraryRecords(*this).findPidPath(pid, bt.left(m_btSize));
    if (found.isFailed()) {
        id = 0;
        m_lastError = found.reason();
        return writeOutcome::of(0, true, found.reason());
    }
    const bool existed = found.value() > 0;
    // The look-up uses the title cut to m_btSize, while the importer is given the full title.
    id = importer().insertPathBT(bt, pid, attr);
    return outcomeOfLastError(id > 0, existed ? 0 : 1, QStringLiteral("书类无法建立"));
}

// ---- large contents through a scratch file ----

void openLibrary::fillContentFromSpool(qint32 id)
{
    // The stored value is the in-memory prefix followed by the scratch file. For example, a
    // 4096-byte prefix and a 10 MiB spool give total 4096 + 10485760: the prefix is written at 0
    // and spool byte `at` at 4096 + at.
    const platform::SpoolFile &spool = *m_spooledNr;
    const QByteArray &prefix = m_spooledPrefix;
    const qint64 total = prefix.size() + spool.size();
    // The value gets its length first, then its bytes piece by piece; all inside the writer's transaction.
    const QString table = dao::Database::quoteName(m_myNRTabName);
    // zeroblob sets the full length first, because SQLite's incremental blob writes cannot change
    // a blob's size.
    m_myDB.Execute(QStringLiteral("UPDATE %1 SET [nr] = zeroblob(?) WHERE [id] = ?").arg(table), {total, id});
    // The blob handle is opened by rowid, so the row's rowid is fetched.
    dao::Snapshot row = m_myDB.OpenRecordset(QStringLiteral("SELECT rowid FROM %1 WHERE [id] = ?").arg(table), {id});
    // The thrown error reaches the calling writer's catch, which cancels and reports it.
    if (row.Eof())
        throw dao::Error(dao::ErrorCode::NoCurrentRecord, QStringLiteral("内容记录 %1 不见了").arg(id));
    dao::Blob blob(m_myDB.connection(), m_myNRTabName, QStringLiteral("nr"), row.value(0).toLongLong(), true);
    if (!prefix.isEmpty())
        blob.write(0, prefix.constData(), static_cast<int>(prefix.size()));
    // One piece is at most 1 MiB and never empty, even for an empty spool.
    QByteArray piece(static_cast<qsizetype>(std::min(spoolPiece, std::max<qint64>(spool.size(), 1))),
                     Qt::Uninitialized);
    for (qint64 at = 0; at < spool.size();) {
        // Reads at most the bytes still left in the spool.
        const qint64 n = spool.readAt(at, piece.data(), std::min<qint64>(piece.size(), spool.size() - at));
        // A short read of 0 bytes before the end has no errno, so it is reported as EIO; a
        // negative result uses errno.
        if (n <= 0)
            throw dao::Error(dao::ErrorCode::DiskIO, QStringLiteral("无法读取临时文件 (") +
                                                         platform::IoFault::reason(n < 0 ? errno : EIO) +
                                                         QLatin1Char(')'));
        blob.write(prefix.size() + at, piece.constData(), static_cast<int>(n));
        at += n;
        // Progress counts the prefix too, so the last call reports total of total.
        if (m_spoolProgress)
            m_spoolProgress(prefix.size() + at, total);
    }
}

// Encodes the plain pieces into a scratch file as they arrive, then writes the content row of item
// id in a transaction, with the stored value filled from that file.
writeOutcome openLibrary::putNRPiecesOutcome(qint32 id, const PlainPieces &pieces, const PutProgress &progress)
{
    if (!m_openOK)
        return writeOutcome::refused(QStringLiteral("书库未打开"));
    const auto spoolFailure = [](int error) {
        return writeOutcome::of(
            0, true, QStringLiteral("无法写入临时文件 (") + platform::IoFault::reason(error) + QLatin1Char(')'));
    };
    // Beside the library: that disk must take the bytes anyway.
    const QString folder = QFileInfo(m_myDB.Name()).absolutePath();
    // The stored bytes are made as the plain ones come: their length, which decides the scramble key, is known
    // only at the end, and the first block waits for it in memory.
    platform::SpoolFile stored;
    // open returns a nonzero error code on failure.
    if (const int e = stored.open(folder))
        return spoolFailure(e);
    int spoolError = 0;
    // The sink keeps its append error, so a stop caused by the disk is told apart from an encoder
    // error.
    const streamEncoder::Sink toStored = [&stored, &spoolError](const char *data, int64_t size) {
        spoolError = stored.append(data, size);
        return spoolError == 0;
    };
    streamEncoder encoder(m_zed);
    bool tooLarge = false;
    QString why;
    const bool given = pieces(
        [&encoder, &toStored, &tooLarge](const char *data, qint64 size) {
            // The running total is checked before a piece is added; going over the sane size stops
            // the pieces, and tooLarge marks why.
            tooLarge = !storedform::isSaneSize(encoder.seen() + size);
            return !tooLarge && encoder.add(data, size, toStored);
        },
        why);
    // A spool error is checked first: it also makes the encoder and the pieces stop, and it is the
    // real cause.
    if (spoolError != 0)
        return spoolFailure(spoolError);
    if (!encoder.error().isEmpty())
        return writeOutcome::of(0, true, encoder.error());
    if (tooLarge)
        return writeOutcome::refused(QStringLiteral("内容太大"));
    if (!given)
        return writeOutcome::refused(why.isEmpty() ? QStringLiteral("内容无法读取") : why);
    // The pieces may have let messages run, and a handler close the library.
    if (!m_openOK)
        return writeOutcome::refused(QStringLiteral("书库已关闭"));
    // Pieces that gave no bytes at all store nothing.
    if (encoder.seen() == 0)
        return writeOutcome::refused(QStringLiteral("内容是空的"));
    // finish may still append to the spool, so its failure is checked for a spool error first.
    if (!encoder.finish(toStored)) {
        if (spoolError != 0)
            return spoolFailure(spoolError);
        return writeOutcome::of(0, true, encoder.error());
    }
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        // A category's content row holds its password: looked at here, after the last message ran.
        const readResult<bool> category = libraryRecords(*this).isPathResult(id);
        if (category.isFailed())
            return writeOutcome::of(0, true, category.reason(), false);
        if (category.value())
            return writeOutcome::refused(categoryHoldsNoText());
        // The content row must already exist; writeContentRow would otherwise add one.
        if (!seekID(m_nrRS, id))
            return writeOutcome::refused(QStringLiteral("没有内容记录"));
        // These members point at the local scratch file; the guard below clears them on every
        // exit, thrown errors included, so no later writeContentRow reads a file that is gone.
        m_spooledNr = &stored;
        m_spooledPrefix = encoder.prefix();
        m_spoolProgress = progress;
        struct unspool
        {
            openLibrary &lib;
            ~unspool()
            {
                lib.m_spooledNr = nullptr;
                lib.m_spooledPrefix = QByteArray();
                lib.m_spoolProgress = nullptr;
            }
        } unspoolAtEnd{*this};
        // Format kept (nullopt) and an empty placeholder value; fillContentFromSpool writes the
        // real bytes. The size was bounded by isSaneSize while the pieces came.
        writeContentRow(id, std::nullopt, QByteArray(), static_cast<qint32>(encoder.size()), encoder.crc(),
                        encoder.zed());
        if (t)
            t->commit();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        // Only the content recordset was touched here.
        cancelPending(m_nrRS);
        return failedWrite(e);
    }
}

// ---- the content codec ----

void openLibrary::reportDamaged(qint32 id)
{
    // Names the item by its title in the notice.
    showNotice(QStringLiteral("内容已损坏, 无法读取: <%1>").arg(libraryRecords(*this).BTByID(id)));
}

// Returns an empty string when item id may be read, else the reason for refusing. An id of 1 in
// m_passwdInDoubt refuses every item. Otherwise the walk goes up the parent links: with {7} in
// doubt, item 12 whose pid is 7 is refused. The walk stops at an id of 0 or below, a repeated id,
// or a missing row.
QString openLibrary::contentRefusal(qint32 id)
{
    if (m_passwdInDoubt.isEmpty())
        return QString();
    if (m_passwdInDoubt.contains(1))
        return libraryLocks::inDoubtReason();
    try {
        // Read apart from the recordsets, whose places the callers keep. Parent links come from the file: a loop
        // ends the walk.
        dao::Connection &c = dao::Connection::require(m_myDB.connection());
        const QString sql =
            QStringLiteral("SELECT [pid] FROM %1 WHERE [id] = ?").arg(dao::Database::quoteName(m_myTabName));
        QSet<qint32> seen;
        for (qint32 cur = id; cur > 0 && !seen.contains(cur);) {
            if (m_passwdInDoubt.contains(cur))
                return libraryLocks::inDoubtReason();
            seen.insert(cur);
            dao::Statement up(c, sql);
            up.bind(1, cur);
            if (!up.step())
                break;
            cur = up.column(0).toInt();
        }
        return QString();
    } catch (const dao::Error &e) {
        // A failed read also refuses, with the store's failure text.
        m_lastError = e.description();
        return storeFailureReason(e);
    }
}

// Reads the row m_nrRS is on, which the caller must have positioned. A null size or CRC counts as
// 0. Any failure shows a notice and returns false with bytes left empty.
bool openLibrary::readCurrentContent(qint32 id, QByteArray &bytes)
{
    bytes.clear();
    const QVariant sizeValue = m_nrRS.value(QStringLiteral("size"));
    const qint64 size = sizeValue.isNull() ? 0 : sizeValue.toLongLong();
    const bool zed = m_nrRS.value(QStringLiteral("zed")).toBool();
    const QVariant crcValue = m_nrRS.value(QStringLiteral("crc"));
    const qint32 crc = crcValue.isNull() ? 0 : static_cast<qint32>(crcValue.toLongLong());
    QByteArray plain;
    // The size is checked before the stored bytes are fetched: a damaged size must not decide anything.
    if (!storedform::isSaneSize(size) ||
        contentCodec::decode(m_nrRS.value(QStringLiteral("nr")).toByteArray(), zed, size, crc, m_zip, plain) !=
            contentCodec::ReadResult::ok) {
        reportDamaged(id);
        return false;
    }
    bytes = std::move(plain);
    return true;
}

// Encodes the first n bytes with the library's current codec settings and rewrites item id's
// content row. On success bytes is replaced by the stored form. n must be positive and no larger
// than bytes.
bool openLibrary::updateTxtNR(qint32 id, QByteArray &bytes, qint32 n)
{
    if (!m_openOK || n <= 0 || bytes.size() < n)
        return false;
    try {
        // A missing content row returns false and adds nothing, unlike writeContentRow.
        if (!seekID(m_nrRS, id))
            return false;
        const auto stored = contentCodec::encode(bytes.left(n), m_zed, m_zip);
        if (!stored)
            return false;
        m_nrRS.Edit();
        m_nrRS.setValue(QStringLiteral("CRC"), stored->crc);
        m_nrRS.setValue(QStringLiteral("size"), stored->size);
        m_nrRS.setValue(QStringLiteral("zed"), stored->zed);
        m_nrRS.AppendChunk(QStringLiteral("nr"), stored->bytes);
        m_nrRS.Update();
        bytes = stored->bytes;
        return true;
    } catch (const dao::Error &e) {
        // Errors are only recorded; the caller sees false.
        noteWriteError(e);
        cancelPending(m_nrRS);
        return false;
    }
}

bool openLibrary::putNR(qint32 id, QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    // Capped at INT32_MAX: a buffer longer than that has only its first 2147483647 bytes stored.
    return updateTxtNR(id, bytes, static_cast<qint32>(std::min<qint64>(bytes.size(), INT32_MAX)));
}

// ---- write errors, shared by every record writer ----

bool openLibrary::isRecordErrorCode(int code)
{
    // Errors caused by the record's own values (a duplicate key, size, type, overflow) rather than
    // by the store.
    switch (static_cast<dao::ErrorCode>(code)) {
    case dao::ErrorCode::DuplicateKey:
    case dao::ErrorCode::FieldTooSmall:
    case dao::ErrorCode::ZeroLength:
    case dao::ErrorCode::TypeMismatch:
    case dao::ErrorCode::Overflow:
        return true;
    default:
        return false;
    }
}

// Marks the last error as one whose write may still have been stored, with no error code.
void openLibrary::noteMayStand(const QString &why)
{
    m_lastError = why;
    m_lastErrorCode = 0;
    m_lastMayBeStored = true;
    m_mayBeStoredError = why;
}

// Keeps the error's text and code, and its may-be-stored text only when it may be stored, so the
// two never disagree.
void openLibrary::noteWriteError(const dao::Error &e)
{
    m_lastError = e.description();
    m_lastErrorCode = e.number();
    m_lastMayBeStored = e.mayBeStored();
    m_mayBeStoredError = e.mayBeStored() ? e.description() : QString();
}

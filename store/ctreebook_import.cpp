#include "store/ctreebook.h"

#include "platform/db/Blob.h"
#include "platform/db/Error.h"
#include "platform/iofault.h"
#include "platform/spoolfile.h"
#include "store/libraryImporter.h"
#include "store/storedform.h"
#include "store/storehooks.h"
#include "store/streamEncoder.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace {
// Pieces a large content is copied from its scratch file in.
constexpr qint64 spoolPiece = qint64(1) << 20;
// What the row fill under way (putNRPiecesOutcome) adds to the scratch file, for fillContentFromSpool, which
// the row's writer calls in between: the stored bytes that go before the file's, and whom to tell how far it
// got. Null for the other writers.
struct spoolFillExtras
{
    const QByteArray &prefix;
    const ctreebook::PutProgress &progress;
};
const spoolFillExtras *fillExtras = nullptr;
} // namespace

libraryImporter &ctreebook::importer()
{
    // One importer for the object's life: what the last folder import left out is read after it, and a
    // window handler that imports while a folder import waits shares its state, as it always did.
    if (!m_importer)
        m_importer = std::make_shared<libraryImporter>(*this, [] { storehooks::pump(); });
    return *m_importer;
}

qint32 ctreebook::insertText(qint32 pid, const QString &bt, const QString &txtstr, qint32 attrs)
{
    return importer().insertText(pid, bt, txtstr, attrs);
}

qint32 ctreebook::insertFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    return importer().insertFile(pid, fname, gsname, aslink);
}

qint32 ctreebook::updateFile(qint32 id, qint32 pid, const QString &fname, const QString &gsname, bool onlynr,
                             bool aslink)
{
    return importer().updateFile(id, pid, fname, gsname, onlynr, aslink);
}

qint32 ctreebook::updateBinData(qint32 id, qint32 pid, QByteArray &bytes, qint32 n, const QString &gsname)
{
    return importer().updateBinData(id, pid, bytes, n, gsname);
}

qint32 ctreebook::insertOrUpdateFile(qint32 pid, const QString &fname, const QString &gsname, bool aslink)
{
    return importer().insertOrUpdateFile(pid, fname, gsname, aslink);
}

qint32 ctreebook::insertOrUpdateBin(qint32 pid, const QString &bt, QByteArray &bytes, qint32 n, const QString &gs,
                                    qint32 attr)
{
    return importer().insertOrUpdateBin(pid, bt, bytes, n, gs, attr);
}

qint32 ctreebook::insertPathBT(const QString &bt, qint32 pid, qint32 attr)
{
    return importer().insertPathBT(bt, pid, attr);
}

qint32 ctreebook::insertNRBT(const QString &bt, qint32 pid, const QString &gs, qint32 attr)
{
    return importer().insertNRBT(bt, pid, gs, attr);
}

qint32 ctreebook::insertPath(const QString &path, qint32 pid)
{
    return importer().insertPath(path, pid);
}

bool ctreebook::renamePathBT(qint32 id, const QString &bt)
{
    return importer().renamePathBT(id, bt);
}

qint32 ctreebook::insertOrUpdateDirs(QString &path, const QString &gs, qint32 pid, bool aslink)
{
    return importer().insertOrUpdateDirs(path, gs, pid, aslink);
}

qint32 ctreebook::importSkipped() const
{
    return m_importer ? m_importer->importSkipped() : 0;
}

qint16 ctreebook::loadFromFileLX(qint32 pid, const QString &pathx, const QString &gsname)
{
    return importer().loadFromFileLX(pid, pathx, gsname);
}

void ctreebook::fillContentFromSpool(qint32 id)
{
    const platform::SpoolFile &spool = *m_spooledNr;
    const QByteArray noPrefix;
    const QByteArray &prefix = fillExtras ? fillExtras->prefix : noPrefix;
    const qint64 total = prefix.size() + spool.size();
    // The value gets its length first, then its bytes piece by piece; all inside the writer's transaction.
    const QString table = dao::Database::quoteName(m_myNRTabName);
    m_myDB.Execute(QStringLiteral("UPDATE %1 SET [nr] = zeroblob(?) WHERE [id] = ?").arg(table), {total, id});
    dao::Snapshot row = m_myDB.OpenRecordset(QStringLiteral("SELECT rowid FROM %1 WHERE [id] = ?").arg(table), {id});
    if (row.Eof())
        throw dao::Error(dao::ErrorCode::NoCurrentRecord, QStringLiteral("内容记录 %1 不见了").arg(id));
    dao::Blob blob(m_myDB.connection(), m_myNRTabName, QStringLiteral("nr"), row.value(0).toLongLong(), true);
    if (!prefix.isEmpty())
        blob.write(0, prefix.constData(), static_cast<int>(prefix.size()));
    QByteArray piece(static_cast<qsizetype>(std::min(spoolPiece, std::max<qint64>(spool.size(), 1))),
                     Qt::Uninitialized);
    for (qint64 at = 0; at < spool.size();) {
        const qint64 n = spool.readAt(at, piece.data(), std::min<qint64>(piece.size(), spool.size() - at));
        if (n <= 0)
            throw dao::Error(dao::ErrorCode::DiskIO, QStringLiteral("无法读取临时文件 (") +
                                                         platform::IoFault::reason(n < 0 ? errno : EIO) +
                                                         QLatin1Char(')'));
        blob.write(prefix.size() + at, piece.constData(), static_cast<int>(n));
        at += n;
        if (fillExtras && fillExtras->progress)
            fillExtras->progress(prefix.size() + at, total);
    }
}

writeOutcome ctreebook::putNRPiecesOutcome(qint32 id, const PlainPieces &pieces, const PutProgress &progress)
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
    if (const int e = stored.open(folder))
        return spoolFailure(e);
    int spoolError = 0;
    const streamEncoder::Sink toStored = [&stored, &spoolError](const char *data, int64_t size) {
        spoolError = stored.append(data, size);
        return spoolError == 0;
    };
    streamEncoder encoder(m_zed);
    bool tooLarge = false;
    QString why;
    const bool given = pieces(
        [&encoder, &toStored, &tooLarge](const char *data, qint64 size) {
            tooLarge = !storedform::isSaneSize(encoder.seen() + size);
            return !tooLarge && encoder.add(data, size, toStored);
        },
        why);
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
    if (encoder.seen() == 0)
        return writeOutcome::refused(QStringLiteral("内容是空的"));
    if (!encoder.finish(toStored)) {
        if (spoolError != 0)
            return spoolFailure(spoolError);
        return writeOutcome::of(0, true, encoder.error());
    }
    try {
        std::optional<dao::Transaction> t = transactionOn(m_myDB);
        if (!seekID(m_nrRS, id))
            return writeOutcome::refused(QStringLiteral("没有内容记录"));
        m_spooledNr = &stored;
        const spoolFillExtras extras{encoder.prefix(), progress};
        fillExtras = &extras;
        struct unspool
        {
            const platform::SpoolFile *&spooled;
            ~unspool()
            {
                spooled = nullptr;
                fillExtras = nullptr;
            }
        } unspoolAtEnd{m_spooledNr};
        writeContentRow(id, std::nullopt, QByteArray(), static_cast<qint32>(encoder.size()), encoder.crc(),
                        encoder.zed());
        if (t)
            t->commit();
        return writeOutcome::of(1, false);
    } catch (const dao::Error &e) {
        cancelPending(m_nrRS);
        return failedWrite(e);
    }
}

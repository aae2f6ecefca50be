/*
 * Opens the library file read-only and looks up the row by its id. The row is refused unless its
 * size, CRC and compressed flag still equal those of `start`. It then reads the `nr` blob in
 * pieces of at most 1 MB, checks each piece against the start bytes shown earlier, and feeds it to
 * a streamDecoder that passes plain bytes to the sink. The decoder's finish against the stored CRC
 * decides between ok and damaged.
 */
#include "store/storedRowStream.h"

#include "platform/db/Blob.h"
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Statement.h"
#include "store/storedform.h"

#include <QByteArray>

#include <algorithm>

namespace {
constexpr qint64 kStoredPiece = qint64(1) << 20;
}

storedRowStream::Result storedRowStream::run(const libraryRecords::StoredRowPlace &place,
                                             const contentCodec::StoredContent &start, const streamDecoder::Sink &sink,
                                             QString &why)
{
    const QString rewritten = QStringLiteral("内容已被另一程序改写");
    try {
        dao::Database db = dao::Database::OpenReader(place.file);
        qint64 rowid = 0, size = 0;
        qint32 crc = 0;
        bool zed = false;
        {
            dao::Statement s(dao::Connection::require(db.connection()),
                             QStringLiteral("SELECT rowid, [zed], [size], [crc] FROM %1 WHERE [id] = ?")
                                 .arg(dao::Database::quoteName(place.table)));
            s.bind(1, place.id);
            if (!s.step()) {
                why = QStringLiteral("记录 %1 已不在书库中").arg(place.id);
                return Result::failed;
            }
            rowid = s.column(0).toLongLong();
            // A null form column counts as plain, and a null size or CRC counts as 0, so such a
            // row still compares against `start` below.
            zed = !s.column(1).isNull() && s.column(1).toLongLong() != 0;
            size = s.column(2).isNull() ? 0 : s.column(2).toLongLong();
            crc = s.column(3).isNull() ? 0 : static_cast<qint32>(s.column(3).toLongLong());
        }
        if (!storedform::isSaneSize(size)) {
            why = QStringLiteral("记录 %1 的大小已损坏").arg(place.id);
            return Result::failed;
        }
        // Size, CRC and form are compared before any byte is read, so a row rewritten with another
        // content fails here and the sink sees nothing of it.
        if (size != start.size || crc != start.crc || zed != start.zed) {
            why = rewritten;
            return Result::failed;
        }
        dao::Blob blob(db.connection(), place.table, QStringLiteral("nr"), rowid, false);
        // A plain row holds its content in its first bytes; whatever follows is not read.
        const qint64 wanted = zed ? blob.size() : std::min(blob.size(), size);
        // The buffer holds at least one byte, so an empty row still gets a valid buffer; the loop
        // then does not run and finish() alone decides.
        QByteArray buffer(static_cast<qsizetype>(std::clamp<qint64>(wanted, 1, kStoredPiece)), Qt::Uninitialized);
        streamDecoder decoder(zed, size);
        for (qint64 at = 0; at < wanted;) {
            const int n = static_cast<int>(std::min<qint64>(buffer.size(), wanted - at));
            blob.read(at, buffer.data(), n);
            // The start shown must be this row's start.
            if (at < start.bytes.size()) {
                // Only the part of this piece that overlaps the shown start is compared: with a
                // 200-byte start, the piece at 0 compares 200 bytes and later pieces compare none.
                const qsizetype same = std::min<qsizetype>(n, start.bytes.size() - at);
                if (QByteArrayView(buffer.constData(), same) != QByteArrayView(start.bytes).sliced(at, same)) {
                    why = rewritten;
                    return Result::failed;
                }
            }
            // add() answers false both for damage and for a sink that stopped; damaged() tells
            // them apart.
            if (!decoder.add(buffer.constData(), n, sink))
                return decoder.damaged() ? Result::damaged : Result::stopped;
            at += n;
        }
        return decoder.finish(crc) == contentCodec::ReadResult::ok ? Result::ok : Result::damaged;
    } catch (const dao::Error &e) {
        why = e.description();
        return Result::failed;
    }
}

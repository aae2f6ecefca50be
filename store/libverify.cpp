#include "store/libverify.h"

#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Transaction.h"
#include "platform/db/readahead.h"
#include "platform/iofault.h"
#include "store/CompressZIt.h"
#include "store/contentCodec.h"
#include "store/ctreebook.h"
#include "store/orderedWork.h"

#include <cerrno>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

namespace libverify {
namespace {
// A Long read straight from a row: only a whole number of 32 bits is one.
std::optional<qint32> long32(const QVariant &v)
{
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    const qlonglong n = v.toLongLong();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(n);
}

qint64 countOf(const dao::Database &db, const QString &sql)
{
    dao::Snapshot s = db.OpenRecordset(sql);
    return s.Eof() ? 0 : s.value(0).toLongLong();
}

// Item id's stored row, read on the reading thread; the codec's verdict on it comes later, on a worker.
// A size that is Null, not a number or beyond 32 bits is damage as much as a failed CRC.
struct storedRow
{
    QByteArray bytes;
    qint32 size = 0;
    qint32 crc = 0;
    bool zed = false;
    QString why;         // set when the row itself is damaged or missing
    bool unread = false; // the disk failed the read: nothing is known of the row
};

// PRAGMA quick_check: whether it answered "ok", and its other lines; unread when the disk failed one of its
// reads (its complaints are then of pages it could not read, not of bytes that read back wrong).
struct engineCheck
{
    bool ok = true;
    bool unread = false;
    QStringList lines;
};

engineCheck runEngineCheck(const dao::Database &db)
{
    engineCheck c;
    dao::takeReadError(); // a failure this thread met before is not the check's
    try {
        dao::Snapshot s = db.OpenRecordset(QStringLiteral("PRAGMA quick_check"));
        for (s.MoveFirst(); !s.Eof(); s.MoveNext()) {
            const QString line = s.value(0).toString();
            if (line != QLatin1String("ok")) {
                c.ok = false;
                c.lines << QStringLiteral("quick_check: ") + line;
            }
        }
    } catch (const dao::Error &e) {
        if (e.code() == dao::ErrorCode::DiskIO) {
            c.unread = true;
            c.lines << QStringLiteral("quick_check could not read the file: ") + e.description();
            return c;
        }
        c.ok = false;
        c.lines << QStringLiteral("quick_check failed: ") + e.description();
    }
    // The engine takes a page it could not read for a damaged one: such a check says nothing of the bytes.
    if (const int error = dao::takeReadError()) {
        c.ok = true;
        c.unread = true;
        c.lines = {QStringLiteral("quick_check could not read the file: ") + platform::IoFault::reason(error)};
    }
    return c;
}

storedRow readRow(const dao::Database &db, const QString &nr, qint32 id)
{
    storedRow row;
    dao::Snapshot s =
        db.OpenRecordset(QStringLiteral("SELECT [zed], [size], [nr], [crc] FROM %1 WHERE [id] = ?").arg(nr), {id});
    if (s.Eof()) {
        row.why = QStringLiteral("no content row");
        return row;
    }
    const std::optional<qint32> size = long32(s.value(1));
    if (!size) {
        row.why = QStringLiteral("size is not a 32-bit number");
        return row;
    }
    const QVariant crcValue = s.value(3);
    const std::optional<qint32> crc = crcValue.isNull() ? std::optional<qint32>(0) : long32(crcValue);
    if (!crc) {
        row.why = QStringLiteral("crc is not a 32-bit number");
        return row;
    }
    const QVariant zed = s.value(0);
    const QVariant stored = s.value(2);
    row.bytes = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : stored.toByteArray();
    row.size = *size;
    row.crc = *crc;
    row.zed = !zed.isNull() && zed.toLongLong() != 0;
    return row;
}
} // namespace

report check(ctreebook &book)
{
    report r;
    r.catalogDamage = book.catalogDamage();
    for (const QString &d : std::as_const(r.catalogDamage))
        r.lines << QStringLiteral("catalog: ") + d;
    const dao::Database db = book.myDB();
    const QString tree = dao::Database::quoteName(book.myTabName());
    const QString nr = dao::Database::quoteName(book.myNRTabName());

    std::vector<qint32> ids;
    const readResult<qint32> contentRows = book.getAllNRID(ids, QString());
    const qint32 n = contentRows.partialValue();
    if (contentRows.isFailed()) {
        r.lines << QStringLiteral("not every content row could be listed: ") + contentRows.reason();
        // A disk that failed the listing says nothing of the rows: unknown, not damaged.
        if (contentRows.reason() == platform::IoFault::reason(EIO))
            ++r.unreadable;
        else
            r.listComplete = false;
    }
    // The engine's check is opened and closed here (the list of open files is this thread's) and run on a
    // thread of its own; the handle outlives the thread.
    dao::Database engineDb;
    std::future<engineCheck> engine;
    {
        // One read transaction for every row instead of one per row; it writes nothing.
        std::optional<dao::Transaction> reading;
        try {
            if (db.isOpen())
                reading.emplace(db, dao::Transaction::Use::read);
        } catch (const dao::Error &) {
            // Without the read transaction every read runs on its own: slower, the same check.
        }
        // The engine's check reads every page of the file: on a handle of its own, it runs beside the items.
        if (reading && orderedWork::threadCount() > 1) {
            try {
                engineDb = db.OpenReader();
                engine = std::async(std::launch::async, [&engineDb] { return runEngineCheck(engineDb); });
            } catch (const dao::Error &) {
                // No second handle or thread: the engine's check runs after the items, on this one.
            } catch (const std::system_error &) {
                // No thread to be had: the same, the check runs after the items.
            }
        }
        // Rows are read here, through the one connection; the workers inflate and check them, and each
        // verdict is counted here in the order of the ids.
        orderedWork::Pool pool;
        for (qint32 i = 1; i <= n; ++i) {
            const qint32 id = ids[static_cast<size_t>(i)];
            auto row = std::make_shared<storedRow>();
            try {
                *row = readRow(db, nr, id);
            } catch (const dao::Error &e) {
                row->why = e.description();
                row->unread = e.code() == dao::ErrorCode::DiskIO;
            }
            auto plainSize = std::make_shared<qint64>(-1);
            const qint64 bytes = row->why.isEmpty() ? row->bytes.size() + qint64(row->size) : 0;
            pool.submit(
                bytes,
                [row, plainSize](CompressZIt &zip) {
                    if (!row->why.isEmpty())
                        return;
                    QByteArray plain;
                    if (contentCodec::decode(row->bytes, row->zed, row->size, row->crc, zip, plain) !=
                        contentCodec::ReadResult::ok)
                        row->why = QStringLiteral("content does not match its size and crc");
                    else
                        *plainSize = plain.size();
                    row->bytes = QByteArray();
                },
                [&r, &book, row, plainSize, id] {
                    ++r.items;
                    if (row->unread) {
                        ++r.unreadable;
                        r.lines << QStringLiteral("unreadable: id %1 <%2>: %3").arg(id).arg(book.BTByID(id), row->why);
                        return;
                    }
                    if (!row->why.isEmpty()) {
                        ++r.damaged;
                        r.lines << QStringLiteral("damaged: id %1 <%2>: %3").arg(id).arg(book.BTByID(id), row->why);
                        return;
                    }
                    r.bytes += *plainSize;
                });
        }
        pool.finish();
        if (reading) {
            try {
                reading->commit();
            } catch (const dao::Error &) {
                // Ends a transaction that only read: the check's answer does not depend on it.
            }
        }
    }

    const auto counted = [&](const QString &what, const QString &sql, qint64 &into) {
        try {
            into = countOf(db, sql);
        } catch (const dao::Error &e) {
            r.lines << QStringLiteral("cannot count %1: %2").arg(what, e.description());
            // A disk that failed the count found no damage; any other failure is taken for some.
            if (e.code() == dao::ErrorCode::DiskIO)
                ++r.unreadable;
            else
                into = 1;
            return;
        }
        if (into > 0)
            r.lines << QStringLiteral("%1: %2").arg(what).arg(into);
    };
    // The writers store an item's two rows together: an item without content lost it.
    counted(QStringLiteral("items without content row"),
            QStringLiteral("SELECT count(*) FROM %1 t WHERE coalesce(t.[path], 0) = 0 AND NOT EXISTS "
                           "(SELECT 1 FROM %2 c WHERE c.[id] = t.[id])")
                .arg(tree, nr),
            r.withoutContent);
    // UNION keeps each id once, so a parent loop ends the walk.
    counted(QStringLiteral("records not reachable from the root"),
            QStringLiteral("WITH RECURSIVE r(id) AS (SELECT [id] FROM %1 WHERE [id] = 1 UNION "
                           "SELECT t.[id] FROM %1 t JOIN r ON t.[pid] = r.id) "
                           "SELECT count(*) FROM %1 WHERE [id] NOT IN (SELECT id FROM r)")
                .arg(tree),
            r.unreachable);
    counted(QStringLiteral("content rows without a record"),
            QStringLiteral(
                "SELECT count(*) FROM %2 c NOT INDEXED WHERE NOT EXISTS (SELECT 1 FROM %1 t WHERE t.[id] = c.[id])")
                .arg(tree, nr),
            r.orphanContent);
    // The walks of export, search and the views stop maxTreeDepth categories down: an item below that is met
    // by none of them. Each record is reached through its one parent, so the walk ends without a visited set
    // once the root is not entered again.
    counted(QStringLiteral("items below more than %1 levels of categories").arg(ctreebook::maxTreeDepth),
            QStringLiteral("WITH RECURSIVE r(id, depth) AS (SELECT [id], 0 FROM %1 WHERE [id] = 1 UNION ALL "
                           "SELECT t.[id], r.depth + 1 FROM %1 t JOIN r ON t.[pid] = r.id WHERE t.[id] <> 1) "
                           "SELECT count(*) FROM r JOIN %1 t ON t.[id] = r.id "
                           "WHERE r.depth > %2 AND coalesce(t.[path], 0) = 0")
                .arg(tree)
                .arg(ctreebook::maxTreeDepth + 1),
            r.tooDeep);
    const readResult<QList<qint32>> damagedCats = book.categoriesWithItemContent();
    const QList<qint32> &cut = damagedCats.partialValue();
    for (const qint32 id : cut)
        r.lines << QStringLiteral("damaged: category id %1 <%2> holds content that is no password")
                       .arg(id)
                       .arg(book.BTByID(id));
    r.categoryContent = cut.size();
    if (damagedCats.isFailed()) {
        r.lines << QStringLiteral("categories' rows could not be read: ") + damagedCats.reason();
        // As above: a disk that failed the read is no damage found.
        if (damagedCats.reason() == platform::IoFault::reason(EIO))
            ++r.unreadable;
        else
            ++r.categoryContent;
    }
    const engineCheck c = engine.valid() ? engine.get() : runEngineCheck(db);
    engineDb.Close();
    r.engineCheckOk = c.ok;
    if (c.unread)
        ++r.unreadable;
    r.lines += c.lines;
    return r;
}
} // namespace libverify

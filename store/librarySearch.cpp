#include "store/librarySearch.h"

#include "store/ctreebook.h"
#include "store/libraryLocks.h"
#include "store/libraryRecords.h"

#include "common/vbstring.h"
#include "platform/codepage.h"
#include "platform/db/BlobReader.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Snapshot.h"
#include "platform/db/Statement.h"
#include "platform/db/jetlike.h"
#include "platform/largebuffers.h"
#include "store/CompressZIt.h"
#include "store/Modcrc32.h"
#include "store/contentCodec.h"
#include "store/orderedWork.h"
#include "store/readResult.h"
#include "store/storedform.h"
#include "store/storehooks.h"

#include <QElapsedTimer>
#include <QSet>

#include <immintrin.h>
#include <libdeflate.h>
#include <string.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace {
const QString kSearchCrLf = QStringLiteral("\r\n");
const QString kSearchFolderImage = QStringLiteral("path");
const QString kSearchNoLibrary = QStringLiteral("书库未打开");
const QString kSearchViewFailed = QStringLiteral("列表无法显示更多结果");

// A search that went through answers its count (none for no hits); one that could not read everything it
// should have looked at fails with the first reason, the hits listed before it counted.
readResult<qint32> searchAnswer(qint32 count, const QString &failure)
{
    if (!failure.isEmpty())
        return readResult<qint32>::failed(failure, count);
    return count == 0 ? readResult<qint32>::none(0) : readResult<qint32>::of(count);
}

// Where the key's first and last bytes both stand at the right distance, 32 places at a time; each such place
// is compared whole. Few places pass both bytes (in Chinese text even a key's lead bytes are spread over many
// values), so the scan runs at the speed of loading the content, about twice glibc's memmem. The places the
// blocks leave at the end go to memmem. Keys of two bytes or more.
__attribute__((target("avx2"))) bool containsBytesWide(const char *s, size_t n, const char *key, size_t m)
{
    const __m256i first = _mm256_set1_epi8(key[0]);
    const __m256i last = _mm256_set1_epi8(key[m - 1]);
    size_t i = 0;
    for (; i + m - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_cmpeq_epi8(first, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i)));
        const __m256i b = _mm256_cmpeq_epi8(last, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i + m - 1)));
        for (auto places = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(a, b))); places != 0;
             places &= places - 1) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(places));
            if (std::memcmp(s + at + 1, key + 1, m - 2) == 0)
                return true;
        }
    }
    return ::memmem(s + i, n - i, key, m) != nullptr;
}

bool hasWideScan()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// The key's bytes anywhere in the content, compared byte for byte.
bool containsBytes(const QByteArray &content, const QByteArray &key)
{
    if (key.isEmpty())
        return true;
    const size_t n = size_t(content.size()), m = size_t(key.size());
    if (m >= 2 && n >= m && hasWideScan())
        return containsBytesWide(content.constData(), n, key.constData(), m);
    return ::memmem(content.constData(), n, key.constData(), m) != nullptr;
}

// A child row of the content search: tree row and format together.
struct searchChild
{
    qint32 id = 0;
    bool path = false;
    QString bt;      // trimmed
    QString gs;      // of the content row, trimmed and lower-cased; "" without one
    qint64 size = 0; // of the content row's plain bytes as the index gives it; 0 without one or when not sane
};

// One item's content row on its way through a worker, and the verdict it comes back with; with what listing
// it as a hit takes.
struct contentJob
{
    qint32 id = 0;
    QString bt;                                       // trimmed
    QString format;                                   // lower-cased; "" without one
    std::shared_ptr<std::optional<QString>> pathText; // its category's path, shared by the category's items
    QByteArray stored;
    qint64 size = 0;
    qint32 crc = 0;
    bool zed = false;
    bool absent = false; // no content row
    bool damaged = false;
    bool hit = false;
    bool readHere = false; // the worker could not read it
    QString error;         // why the row could not be read, in the user's words
    bool badPages = false; // ... because the engine found its pages damaged: the item is damaged, the search goes on
};

// A failed read of an item's row, kept in its job.
void noteReadFailure(contentJob &j, const dao::Error &e)
{
    j.error = storeFailureReason(e);
    j.badPages = e.code() == dao::ErrorCode::NotADatabase;
}

// An item whose stored and plain bytes together stay within this is read in one step, without waiting
// for room among the workers, and a worker keeps buffers of this size from item to item: a whole novel
// of a few megabytes and its stored stream.
constexpr qint64 kReadAtOnce = 8 * 1024 * 1024;
// An item this large lets every worker in: inflating it costs far more than handing it over, and the walk
// waits for the workers instead of working beside them. A worker's buffers grow to what a novel needs at once.
constexpr qint64 kLargeItemBytes = 512 * 1024;

// Makes room for `size` bytes in a buffer whose old bytes are of no further use. Growing it as it is would copy
// them into the larger one. Small items double it; for a large one, room for the most that is kept between
// items is taken at once, its pages touched only as items fill them, in huge pages where the system gives them
// (a fault for every 4 KB of a novel costs more than reading it).
void growFresh(QByteArray &buffer, qint64 size)
{
    if (buffer.capacity() >= size)
        return;
    const bool large = size >= kLargeItemBytes;
    const qint64 room =
        large ? std::max(size, kReadAtOnce) : std::min(std::max(size, 2 * buffer.capacity()), kLargeItemBytes);
    buffer = QByteArray();
    buffer.reserve(static_cast<qsizetype>(room));
    if (large)
        platform::adviseHugePages(buffer.data(), static_cast<size_t>(buffer.capacity()));
}

// What a worker keeps from item to item: its inflater and the buffer the plain bytes land in, so that an
// item costs no allocation and no fresh pages.
class contentScratch
{
public:
    contentScratch() = default;
    ~contentScratch() { libdeflate_free_decompressor(m_inflater); }
    contentScratch(const contentScratch &) = delete;
    contentScratch &operator=(const contentScratch &) = delete;

    // The plain bytes of a compressed row of `size` bytes (1 .. the sane limit), its CRC checked, in the kept
    // buffer until the next call; null when the row does not come out whole this way (the codec decides then).
    // The caller has room for size bytes more than it holds (a large one through Pool::Held).
    const QByteArray *inflate(const QByteArray &stored, qint64 size, qint32 crc)
    {
        if (size <= 0 || !storedform::isSaneSize(size))
            return nullptr;
        if (!m_inflater && !(m_inflater = libdeflate_alloc_decompressor()))
            return nullptr;
        growFresh(m_plain, size);
        m_plain.resize(static_cast<qsizetype>(size));
        if (m_plain.size() != size ||
            libdeflate_zlib_decompress(m_inflater, stored.constData(), static_cast<size_t>(stored.size()),
                                       m_plain.data(), static_cast<size_t>(size), nullptr) != LIBDEFLATE_SUCCESS)
            return nullptr;
        // The CRC is of the bytes as stored, before the head is unscrambled.
        if (Modcrc32::crc32(m_plain.constData(), size) != crc)
            return nullptr;
        contentCodec::scramble(m_plain, size);
        return &m_plain;
    }
    // Gives back a buffer grown beyond what is kept between items by an item larger than that.
    void trim()
    {
        if (m_plain.capacity() > kReadAtOnce)
            m_plain = QByteArray();
    }

private:
    libdeflate_decompressor *m_inflater = nullptr;
    QByteArray m_plain;
};

// A worker's own read-only connection to the library file, opened at its first item, and what it keeps
// from item to item.
struct workerReader
{
    dao::Database db;
    bool failed = false;
    contentScratch scratch;
    std::optional<dao::BlobReader> blobs; // on the content column, once a row is read through it
    QByteArray stored;                    // the stored bytes of the item in hand

    // Gives back what an item larger than the buffers kept between items left grown.
    void trim()
    {
        scratch.trim();
        if (stored.capacity() > kReadAtOnce)
            stored = QByteArray();
    }

    bool open(const dao::Connection::FileIdentity &file)
    {
        if (!db.isNull() || failed)
            return !failed;
        try {
            db = dao::Database::OpenReader(file);
            // Content pages are read once: a small cache keeps the index pages and reuses its own memory.
            dao::Connection::require(db.connection()).exec(QStringLiteral("PRAGMA cache_size=-64"));
        } catch (const dao::Error &) {
            // A worker without a reader of its own hands its part back to be read on the library's connection.
            db = dao::Database();
            failed = true;
        }
        return !failed;
    }

    // Runs reads in one read transaction, ended before it returns (a writer never waits for more than one
    // batch); without one when it cannot be begun.
    template <class F> void inOneTransaction(F reads)
    {
        dao::Connection &c = dao::Connection::require(db.connection());
        bool begun = false;
        try {
            c.exec(QStringLiteral("BEGIN"));
            begun = true;
        } catch (const dao::Error &) {
            // Without the read transaction every read runs on its own: slower, the same rows.
        }
        reads();
        // An open row would keep the transaction open.
        if (blobs)
            blobs->close();
        if (!begun)
            return;
        try {
            c.exec(QStringLiteral("COMMIT"));
        } catch (const dao::Error &) {
            try {
                c.exec(QStringLiteral("ROLLBACK"));
            } catch (const dao::Error &) {
                // Ends a transaction that only read; the next statement starts afresh.
            }
        }
    }
};

// Items the walk must have listed before content rows are read on the workers as well (opening their
// connections costs more than reading a few items here). A category that alone lists this many sends even its
// first items to the workers: read here, an item costs many times what it costs there.
constexpr qint32 kReadersAfter = 16;
// What an item read on a worker counts against the bound of items handed out at least. It holds no bytes yet;
// counting its plain bytes keeps the walk no further ahead of the workers than they inflate in a short while,
// so that window messages run between items however large they are.
constexpr qint64 kQueuedItemBytes = 64 * 1024;
// Items read on a worker in one go: the first batches are small so that every worker starts soon, later ones
// larger, each costing one hand-over and one read transaction fewer. A batch ends early once its items' plain
// bytes reach kMostBatchBytes: a whole novel is a job of its own, so that the large items spread over every
// worker instead of queueing behind one.
constexpr size_t kFirstBatchItems = 8;
constexpr size_t kMostBatchItems = 64;
constexpr qint64 kMostBatchBytes = 2 * 1024 * 1024;
// Workers that read and inflate small items: a few keep up with the walk, and each one more costs a connection,
// a page cache and a heap of its own, warmed for its share of the items, and shortens the search little.
constexpr int kSmallItemWorkers = 3;

// Undoes the stored form and looks for the key; a row that does not undo is damaged. A compressed row goes
// through the worker's scratch when there is one; whatever does not come out whole there is left to the codec,
// whose answer (zlib's) decides.
void matchContent(contentJob &j, const QByteArray &stored, CompressZIt &zip, const QByteArray &key,
                  contentScratch *scratch)
{
    if (scratch && j.zed) {
        if (const QByteArray *plain = scratch->inflate(stored, j.size, j.crc)) {
            j.hit = containsBytes(*plain, key);
            return;
        }
    }
    QByteArray plain;
    if (contentCodec::decode(stored, j.zed, j.size, j.crc, zip, plain) != contentCodec::ReadResult::ok)
        j.damaged = true;
    else
        j.hit = !plain.isEmpty() && containsBytes(plain, key);
}

// A title or pinyin key as the LIKE pattern of its query: contained anywhere, its wildcards kept.
QString containsPattern(const QString &key)
{
    return QLatin1Char('*') + key + QLatin1Char('*');
}

// An item's size, kind and crc from its content row. The size is checked before the stored bytes are
// taken: false when it is damaged, and then it decides nothing.
bool takeHead(contentJob &j, const QVariant &size, const QVariant &zed, const QVariant &crc)
{
    // A size that is Null or no number is damage as much as one beyond what is stored.
    bool isNumber = false;
    j.size = size.toLongLong(&isNumber);
    j.zed = zed.toBool();
    j.crc = crc.isNull() ? 0 : static_cast<qint32>(crc.toLongLong());
    j.damaged = size.isNull() || !isNumber || !storedform::isSaneSize(j.size);
    return !j.damaged;
}

// Titles are read in parts of the id range on the workers once the range is this wide.
constexpr qint64 kTitlePartsFrom = 4096;
// Ids for each worker at least: opening a worker's connection costs about as much as reading some ten
// thousand titles, so a small table is read by fewer workers.
constexpr qint64 kTitleIdsPerWorker = 50000;
// Parts for each worker: a slow part is made up for by the others.
constexpr int kTitlePartsPerWorker = 4;

// A title hit as it is read, its format not yet converted.
struct titleRow
{
    qint32 id = 0;
    qint32 pid = 0;
    QString bt;
    QVariant gs;
};

// The hits of one part of the id range, read on a worker.
struct titlePart
{
    std::vector<titleRow> rows;
    bool readHere = false;    // the worker could not open the file again
    std::exception_ptr error; // what stopped the reading, after the rows read before it
};

// Reads the hits of the ids from..to (the query's first two parameters; the key is the third).
void readTitlePart(dao::Connection &c, const QString &sql, qint64 from, qint64 to, const QString &key, titlePart &part)
{
    dao::Statement s(c, sql);
    s.bindAll({from, to, key});
    while (s.step())
        part.rows.push_back({s.column(0).toInt(), s.column(2).toInt(), s.column(1).toString(), s.column(3)});
}

// The queries a worker reads content rows with.
struct contentQueries
{
    QString table; // the content table's name
    QString facts; // size, zed and crc of a row, from the content index when there is one
    QString head;  // size, zed, crc, the stored bytes when they may be read at once, and their length
    QString row;   // size, zed, crc and the stored bytes
};

// Reads a compressed item's stored bytes into the worker's buffer through its blob reader, the row's facts
// first: no copy of the engine's own, nothing compiled per item. An item larger than what is read at once
// waits in held for room among the workers for its plain bytes and a stored stream no longer than them.
// True when the read is settled (no content row, damaged facts, or the bytes in r.stored); false leaves the
// row to the statements (a plain row, a stored stream longer than its plain bytes, a value the blob reader
// does not take), whose read of it reports what it meets.
bool readStoredByBlob(workerReader &r, dao::Connection &c, const contentQueries &q, qint32 id, contentJob &j,
                      orderedWork::Pool &pool, std::optional<orderedWork::Pool::Held> &held)
{
    {
        dao::Statement s(c, q.facts);
        s.bind(1, id);
        if (!s.step()) {
            j.absent = true;
            return true;
        }
        if (!takeHead(j, s.column(0), s.column(1), s.column(2)))
            return true;
        if (!j.zed)
            return false;
    }
    if (!r.blobs)
        r.blobs.emplace(c, q.table, QStringLiteral("nr"));
    growFresh(r.stored, std::min(j.size, kReadAtOnce));
    if (j.size < kReadAtOnce) {
        const dao::BlobReader::Result once = r.blobs->read(id, kReadAtOnce - j.size, r.stored);
        if (once != dao::BlobReader::Result::tooLarge)
            return once == dao::BlobReader::Result::ok;
    }
    held.emplace(pool, j.size + j.size);
    return r.blobs->read(id, j.size, r.stored) == dao::BlobReader::Result::ok;
}

// Reads an item's content row through a worker's own connection and looks for the key in it. The row is
// read in one step when it is small; a larger one is read again, whole, once the other workers leave
// room for its bytes.
void readOnWorker(workerReader &reader, orderedWork::Pool &pool, const contentQueries &q, const QByteArray &key,
                  contentJob &j, qint32 id, CompressZIt &zip)
{
    try {
        dao::Connection &c = dao::Connection::require(reader.db.connection());
        std::optional<orderedWork::Pool::Held> heldForBlob;
        if (readStoredByBlob(reader, c, q, id, j, pool, heldForBlob)) {
            if (!j.absent && !j.damaged)
                matchContent(j, reader.stored, zip, key, &reader.scratch);
            reader.trim();
            return;
        }
        // One worker holds room once at most: a second hold would wait for its own first.
        heldForBlob.reset();
        reader.trim();
        const auto take = [&](dao::Statement &s) {
            if (takeHead(j, s.column(0), s.column(1), s.column(2)))
                matchContent(j, s.columnView(3), zip, key, &reader.scratch);
            reader.scratch.trim();
        };
        qint64 need = 0;
        {
            dao::Statement s(c, q.head);
            s.bind(1, id);
            if (!s.step()) {
                j.absent = true;
                return;
            }
            const QVariant bytes = s.column(4);
            if (bytes.isNull() || bytes.toLongLong() <= kReadAtOnce) {
                take(s);
                return;
            }
            need = std::min<qint64>(bytes.toLongLong(), 2 * storedform::maxContentSize);
        }
        orderedWork::Pool::Held held(pool, need);
        dao::Statement s(c, q.row);
        s.bind(1, id);
        if (!s.step()) {
            j.absent = true;
            return;
        }
        take(s);
    } catch (const dao::Error &e) {
        noteReadFailure(j, e);
    }
}

// The first damaged items a note names; the rest are counted.
constexpr qsizetype kDamagedNamed = 3;
} // namespace

QString contentSearchOutcome::note() const
{
    QString text;
    if (!damaged.isEmpty()) {
        text = QStringLiteral("内容已损坏, 无法读取:");
        for (qsizetype i = 0; i < damaged.size() && i < kDamagedNamed; ++i)
            text += QStringLiteral(" <%1>").arg(damaged[i]);
        if (damaged.size() > kDamagedNamed)
            text += QStringLiteral(" 等 %1 项").arg(damaged.size());
        text += QStringLiteral("。");
    }
    if (!unfinished.isEmpty())
        text += QStringLiteral("查找没有完成: ") + unfinished;
    return text;
}

librarySearch::librarySearch(openLibrary &library) : m_lib(library)
{}

librarySearch::librarySearch(ctreebook &library) : librarySearch(library.openLib())
{}

void librarySearch::prepareSearchList(viewsinks::ListSink &listView, bool forCategories)
{
    listView.clear();
    const int width = listView.viewWidth();
    listView.setReportColumns(
        {forCategories ? QStringLiteral("书类名") : QStringLiteral("标题"), QStringLiteral("父类")},
        {width / 3, (width + width) / 3});
    listView.setTag(QStringLiteral("search"));
}

void librarySearch::titleHits(const QString &key, bool forCategories,
                              const std::function<void(const searchHit &)> &each)
{
    // A plain key is matched in the engine on the stored text, NUL characters included, which finds the same
    // titles as the Jet matcher without decoding each one; a key with wildcards, or with characters whose case
    // only the Jet matcher folds, goes through jet_like.
    const QString pattern = containsPattern(key);
    const QString literal = dao::containsLiteral(pattern);
    const QString match =
        literal.isNull() ? QStringLiteral("jet_like(t.[bt], ?)") : QStringLiteral("contains_text(t.[bt], ?)");
    const QString what = literal.isNull() ? pattern : literal;
    // The format comes along so that a hit's icon needs no look-up of its own.
    const QString select =
        QStringLiteral("SELECT t.[id], t.[bt], t.[pid], n.[gs] FROM %1 AS t LEFT JOIN %2 AS n "
                       "ON n.[id] = t.[id] WHERE %3 t.[path] %4 0 AND %5 ORDER BY t.[id]")
            .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName));
    const QString kind = forCategories ? QStringLiteral("<>") : QStringLiteral("=");
    dao::Connection &c = dao::Connection::require(m_lib.m_myDB.connection());
    const auto take = [&](const titleRow &row) {
        const searchHit hit{row.id, row.pid, row.bt, m_lib.m_cFilePath.convTx(row.gs).toLower()};
        each(hit);
    };

    // A large table is read in parts of its id range on the workers, each through a read-only connection of
    // its own, and the hits of each part come back here in order. Not while this connection holds writes
    // that the others cannot see yet.
    const int cores = orderedWork::threadCount();
    const int threads = cores >= 3 ? cores - 1 : cores;
    if (threads >= 2 && !c.isWriting() &&
        c.table(m_lib.m_myTabName).rowidColumn.compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0) {
        // One end at a time: the engine finds a lone min or max at an end of the table, both at once only by
        // reading every row.
        const auto end = [&](const char *which) -> std::optional<qint64> {
            dao::Statement s(c, QStringLiteral("SELECT %1([id]) FROM %2")
                                    .arg(QLatin1String(which), dao::Database::quoteName(m_lib.m_myTabName)));
            if (!s.step() || s.column(0).isNull())
                return std::nullopt;
            return s.column(0).toLongLong();
        };
        const std::optional<qint64> first = end("min"), last = end("max");
        const qint64 lo = first.value_or(0), hi = last.value_or(-1);
        if (hi - lo >= kTitlePartsFrom) {
            const QString partSql = select.arg(QStringLiteral("t.[id] BETWEEN ? AND ? AND"), kind, match);
            const dao::Connection::FileIdentity file = c.identity();
            const int workers =
                static_cast<int>(std::clamp<qint64>((hi - lo) / kTitleIdsPerWorker, 2, qint64(threads)));
            const qint64 width = (hi - lo) / (qint64(workers) * kTitlePartsPerWorker) + 1;
            std::vector<workerReader> readers(static_cast<size_t>(workers)); // outlive the pool
            // At most two parts per worker wait here with their hits.
            orderedWork::Pool pool(workers, 2 * workers);
            for (qint64 from = lo; from <= hi; from += width) {
                const qint64 to = std::min(hi, from + width - 1);
                auto part = std::make_shared<titlePart>();
                pool.submitAt(
                    1,
                    [part, from, to, &readers, &file, &partSql, &what](CompressZIt &, int worker) {
                        workerReader &r = readers[static_cast<size_t>(worker)];
                        if (!r.open(file)) {
                            part->readHere = true;
                            return;
                        }
                        try {
                            readTitlePart(dao::Connection::require(r.db.connection()), partSql, from, to, what, *part);
                        } catch (...) {
                            part->error = std::current_exception();
                        }
                    },
                    [part, from, to, &c, &partSql, &what, &take] {
                        // A worker that could not open the file again leaves its part to this connection.
                        if (part->readHere)
                            readTitlePart(c, partSql, from, to, what, *part);
                        for (const titleRow &row : part->rows)
                            take(row);
                        // The hits before a failure are listed, as when read here row by row.
                        if (part->error)
                            std::rethrow_exception(part->error);
                    });
            }
            pool.finish();
            return;
        }
    }

    // Read row by row: a search with many hits keeps no copy of them.
    dao::Statement s(c, select.arg(QString(), kind, match));
    s.bindAll({what});
    while (s.step())
        take({s.column(0).toInt(), s.column(2).toInt(), s.column(1).toString(), s.column(3)});
}

bool librarySearch::searchMayShow(qint32 pid, QHash<qint32, bool> &cache, QString &failure)
{
    const auto known = cache.constFind(pid);
    if (known != cache.constEnd())
        return *known;
    const readResult<QList<qint32>> locked = libraryLocks(m_lib).lockedCategoriesAboveResult(pid);
    // A lock that cannot be read keeps the hit hidden, and the search says it is not whole.
    if (locked.isFailed() && failure.isEmpty())
        failure = locked.reason();
    const bool may = !locked.isFailed() && locked.value().isEmpty();
    cache.insert(pid, may);
    return may;
}

bool librarySearch::addSearchRow(viewsinks::ListSink &listView, qint32 id, bool isCategory, const QString &title,
                                 const QString &pathText, const std::optional<QString> &format)
{
    viewsinks::ListRow row;
    row.key = ctreebook::recordKey(id);
    row.text = title;
    row.tag = QString::number(id);
    row.subItems << pathText;
    if (isCategory) {
        row.smallIcon = row.largeIcon = kSearchFolderImage;
    } else {
        const QString gs = format ? *format : libraryRecords(m_lib).gsByid(id);
        row.smallIcon = m_lib.iconIndex(gs, m_lib.m_imgSmallSize, QString());
        row.largeIcon = m_lib.iconIndex(gs, m_lib.m_imgNormalSize, QString());
    }
    return listView.addRow(row);
}

readResult<qint32> librarySearch::searchKeyToLVW(const QString &key, viewsinks::ListSink &listView, bool forCategories)
{
    qint32 count = 0;
    QString failure;
    try {
        prepareSearchList(listView, forCategories);
        if (!m_lib.m_openOK || !m_lib.m_myDB.isOpen())
            return readResult<qint32>::failed(kSearchNoLibrary);
        // One transaction for the query and the look-ups of every hit, instead of one per look-up; it writes
        // nothing and is released at the end.
        dao::Transaction reading(m_lib.m_myDB, dao::Transaction::Use::read);
        QHash<qint32, bool> mayShow;
        QHash<qint32, QString> parentPaths;
        titleHits(key, forCategories, [&](const searchHit &hit) {
            if (!searchMayShow(hit.pid, mayShow, failure))
                return;
            auto path = parentPaths.constFind(hit.pid);
            if (path == parentPaths.constEnd()) {
                const readResult<QString> parent = libraryRecords(m_lib).getPPathNameResult(hit.pid, true);
                if (parent.isFailed() && failure.isEmpty())
                    failure = parent.reason();
                path = parentPaths.insert(hit.pid, parent.value());
            }
            if (addSearchRow(listView, hit.id, forCategories, hit.bt, *path, hit.gs))
                ++count;
        });
        reading.commit();
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    } catch (...) {
        // A view that fails to take a row ends the listing with the hits so far; nothing is written.
        return readResult<qint32>::failed(kSearchViewFailed, count);
    }
    return searchAnswer(count, failure);
}

readResult<qint32> librarySearch::searchPYCodeToLVW(const QString &key, viewsinks::ListSink &listView)
{
    qint32 count = 0;
    QString failure;
    try {
        prepareSearchList(listView, false);
        if (!m_lib.m_openOK || !m_lib.m_myDB.isOpen())
            return readResult<qint32>::failed(kSearchNoLibrary);
        // A library without a note table has no pinyin codes: nothing to find.
        if (!m_lib.m_noteOK)
            return readResult<qint32>::none(0);
        // A note row whose record is gone names nothing that could be shown.
        const QString sql =
            QStringLiteral("SELECT n.[id], t.[pid], t.[path] FROM %1 AS n JOIN %2 AS t ON t.[id] = n.[id] "
                           "WHERE jet_like(n.[pycode], ?) ORDER BY n.[id]")
                .arg(dao::Database::quoteName(m_lib.m_myNoteTabName), dao::Database::quoteName(m_lib.m_myTabName));
        dao::Snapshot s = m_lib.m_myDB.OpenRecordset(sql, {containsPattern(key)});
        QList<searchHit> hits;
        QList<bool> categories;
        for (; !s.Eof(); s.MoveNext()) {
            hits.append({s.value(0).toInt(), s.value(1).toInt(), QString(), QString()});
            categories.append(s.value(2).toLongLong() != 0);
        }
        QHash<qint32, bool> mayShow;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const searchHit &hit = hits[i];
            if (!searchMayShow(hit.pid, mayShow, failure))
                continue;
            const readResult<QString> title = libraryRecords(m_lib).BTByIDResult(hit.id);
            const readResult<QString> path = libraryRecords(m_lib).getPPathNameResult(hit.id, false);
            if (title.isFailed() || path.isFailed()) {
                if (failure.isEmpty())
                    failure = title.isFailed() ? title.reason() : path.reason();
                continue;
            }
            if (addSearchRow(listView, hit.id, categories[i], title.value(), path.value()))
                ++count;
        }
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<qint32>::failed(e, count);
    } catch (...) {
        // A view that fails to take a row ends the listing with the hits so far; nothing is written.
        return readResult<qint32>::failed(kSearchViewFailed, count);
    }
    return searchAnswer(count, failure);
}

readResult<qint32> librarySearch::searchKeyToLVWNR(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                   const QString &gs)
{
    const contentSearchOutcome told = searchKeyToLVWNROutcome(key, listView, pid, gs);
    return told.complete() ? searchAnswer(told.hits, QString()) : readResult<qint32>::failed(told.note(), told.hits);
}

contentSearchOutcome librarySearch::searchKeyToLVWNROutcome(const QString &key, viewsinks::ListSink &listView,
                                                            qint32 pid, const QString &gs)
{
    contentSearchOutcome told;
    if (pid == 0)
        return told;
    try {
        prepareSearchList(listView, false);
    } catch (...) {
        // A view that cannot be set up takes no rows either; nothing was read.
        return told;
    }
    qint32 count = 0;
    told.hits = searchKeyToLVWNR2(key, listView, pid, gs, count, told);
    return told;
}

readResult<qint32> librarySearch::searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                                    const QString &gs, qint32 &count)
{
    contentSearchOutcome told;
    const qint32 n = searchKeyToLVWNR2(key, listView, pid, gs, count, told);
    return told.complete() ? searchAnswer(n, QString()) : readResult<qint32>::failed(told.note(), n);
}

qint32 librarySearch::searchKeyToLVWNR2(const QString &key, viewsinks::ListSink &listView, qint32 pid,
                                        const QString &gs, qint32 &count, contentSearchOutcome &told)
{
    if (!m_lib.m_openOK)
        return count;
    try {
        // Nothing below a category that is still closed in this run is looked at; a lock that cannot be read
        // keeps the way closed, and the search says it could not be done.
        const readResult<QList<qint32>> locked = libraryLocks(m_lib).lockedCategoriesAboveResult(pid);
        if (locked.isFailed()) {
            told.unfinished = locked.reason();
            return count;
        }
        if (!locked.value().isEmpty())
            return count;
        // One transaction for the whole walk instead of one per look-up. The search writes nothing; it is
        // released, not rolled back, so that nothing a listener of showmsg wrote meanwhile is undone.
        std::optional<dao::Transaction> reading;
        if (m_lib.m_myDB.isOpen())
            reading.emplace(m_lib.m_myDB, dao::Transaction::Use::read);
        m_lib.m_searchStop = false;
        m_searchGeneration = m_lib.generation();
        searchContentWalk(platform::toAnsi(key), listView, pid, gs, count, reading, told);
        if (reading)
            reading->commit();
    } catch (const dao::Error &e) {
        // The first failure is the one told; ending the walk's transaction after it only repeats it.
        if (told.unfinished.isEmpty()) {
            m_lib.m_lastError = e.description();
            told.unfinished = storeFailureReason(e);
        }
    } catch (const std::bad_alloc &) {
        // An item's bytes that found no memory (on a worker or here): what was listed stands, and the search
        // says it did not get through.
        if (told.unfinished.isEmpty())
            told.unfinished = QStringLiteral("内存不足");
    } catch (...) {
        // A view that fails to take a row ends the listing with the hits so far; nothing is written.
    }
    return count;
}

void librarySearch::searchContentWalk(const QByteArray &keyBytes, viewsinks::ListSink &listView, qint32 pid,
                                      const QString &gs, qint32 &count, std::optional<dao::Transaction> &reading,
                                      contentSearchOutcome &told)
{
    // A read that fails ends the search: what was listed before it stands, nothing after it is listed.
    const auto stopWith = [&](const QString &reason) {
        if (told.unfinished.isEmpty())
            told.unfinished = reason.isEmpty() ? QStringLiteral("读取失败") : reason;
    };
    const auto failed = [&] { return !told.unfinished.isEmpty(); };
    // Cursors handed in from elsewhere are read through the cursors, as every other reader does; so is a
    // category the engine cannot list (a damaged page), one row at a time.
    const bool ownCursors = !m_lib.m_myRS.isNull() && !m_lib.m_nrRS.isNull() && !m_lib.m_myDB.isNull() &&
                            m_lib.m_myDB.isOpen() &&
                            m_lib.m_myRS.Name().compare(m_lib.m_myTabName, Qt::CaseInsensitive) == 0 &&
                            m_lib.m_nrRS.Name().compare(m_lib.m_myNRTabName, Qt::CaseInsensitive) == 0;
    // Tree rows and formats of a whole category in one query; the formats come from their index, so no
    // content page is touched before the content is wanted.
    const QString childQuery =
        QStringLiteral("SELECT t.[id], t.[path], t.[bt], n.[gs], n.[size] FROM %1 AS t LEFT JOIN %2 AS n%3 "
                       "ON n.[id] = t.[id] WHERE t.[pid] = ? ORDER BY t.[id]")
            .arg(dao::Database::quoteName(m_lib.m_myTabName), dao::Database::quoteName(m_lib.m_myNRTabName),
                 m_lib.m_contentIndex.isEmpty()
                     ? QString()
                     : QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(m_lib.m_contentIndex));
    const QString contentQuery = QStringLiteral("SELECT [size], [zed], [crc], [nr] FROM %1 WHERE [id] = ?")
                                     .arg(dao::Database::quoteName(m_lib.m_myNRTabName));
    const auto childrenOf = [&](qint32 cat) -> std::optional<QList<searchChild>> {
        if (!ownCursors)
            return std::nullopt;
        try {
            dao::Statement rs(dao::Connection::require(m_lib.m_myDB.connection()), childQuery);
            rs.bind(1, cat);
            QList<searchChild> rows;
            while (rs.step()) {
                searchChild row;
                row.id = static_cast<qint32>(rs.column(0).toLongLong());
                row.path = rs.column(1).toLongLong() != 0;
                row.bt = vb::Trim(rs.column(2).toString());
                const QVariant format = rs.column(3);
                row.gs = format.isNull() ? QString() : vb::Trim(format.toString()).toLower();
                // Only paces the hand-out: the worker reads the size again with the row and checks it there.
                const qint64 size = rs.column(4).toLongLong();
                row.size = storedform::isSaneSize(size) ? size : 0;
                rows.append(row);
            }
            return rows;
        } catch (const dao::Error &e) {
            // A damaged page: the category is then read item by item, each failure said. A disk that fails
            // ends the search.
            if (e.code() != dao::ErrorCode::NotADatabase)
                stopWith(storeFailureReason(e));
            return std::nullopt;
        }
    };

    // An item's content row read here, through the library's own connection.
    const auto readHere = [&](qint32 id, contentJob &j) {
        try {
            dao::Snapshot s = m_lib.m_myDB.OpenRecordset(contentQuery, {id});
            if (s.Eof()) {
                j.absent = true; // no content row: nothing to find, nothing to report
                return;
            }
            if (takeHead(j, s.value(0), s.value(1), s.value(2)))
                j.stored = s.value(3).toByteArray();
        } catch (const dao::Error &e) {
            m_lib.m_lastError = e.description();
            noteReadFailure(j, e);
        }
    };
    std::optional<CompressZIt> hereZip; // for items a worker could not read
    // What comes back to this thread for an item, in the search's order.
    const auto finishItem = [&](contentJob &j) {
        if (failed())
            return;
        if (j.readHere) {
            // The worker could not open the file again: read and look here, in the same place in order.
            contentJob again;
            readHere(j.id, again);
            if (!hereZip)
                hereZip.emplace();
            if (!again.absent && !again.damaged && again.error.isEmpty())
                matchContent(again, again.stored, *hereZip, keyBytes, nullptr);
            again.stored = QByteArray();
            j.absent = again.absent;
            j.damaged = again.damaged;
            j.hit = again.hit;
            j.error = again.error;
            j.badPages = again.badPages;
        }
        if (!j.error.isEmpty() && !j.badPages) {
            m_lib.m_lastError = j.error;
            stopWith(j.error);
            return;
        }
        if (j.absent)
            return;
        if (j.damaged || j.badPages) {
            m_lib.reportDamaged(j.id);
            told.damaged << j.bt;
            return;
        }
        if (!j.hit)
            return;
        if (!*j.pathText)
            *j.pathText = libraryRecords(m_lib).getPPathName(j.id, false);
        if (addSearchRow(listView, j.id, false, j.bt, **j.pathText, j.format))
            ++count;
    };
    // An item's job, the item's own parts filled in.
    const auto jobFor = [](contentJob &j, const searchChild &item,
                           const std::shared_ptr<std::optional<QString>> &pathText) {
        j.id = item.id;
        j.bt = item.bt;
        j.format = item.gs;
        j.pathText = pathText;
    };

    // Content rows are read on the workers too, each through a read-only connection of its own that the
    // worker opens at its first item, once the walk has met enough items to pay for opening them. Not while
    // this connection holds writes that the others cannot see yet. The bytes an item needs (stored and plain)
    // come with its row there; small items are taken at once.
    const QString nrTable = dao::Database::quoteName(m_lib.m_myNRTabName);
    const contentQueries queries{
        m_lib.m_myNRTabName,
        QStringLiteral("SELECT [size], [zed], [crc] FROM %1%2 WHERE [id] = ?")
            .arg(nrTable, m_lib.m_contentIndex.isEmpty()
                              ? QString()
                              : QStringLiteral(" INDEXED BY ") + dao::Database::quoteName(m_lib.m_contentIndex)),
        QStringLiteral("SELECT [size], [zed], [crc], CASE WHEN %1 <= %2 THEN [nr] END, %1 FROM %3 WHERE [id] = ?")
            .arg(QStringLiteral("length([nr]) + max(coalesce([size], 0), 0)"))
            .arg(kReadAtOnce)
            .arg(nrTable),
        contentQuery};
    // This thread walks the tree and lists the hits while the workers read and inflate: over small items, with
    // three cores or more, one of them is left to it. Large items take every core, this thread mostly waiting
    // for their outcomes.
    const int threads = orderedWork::threadCount();
    std::vector<workerReader> readers(static_cast<size_t>(threads)); // outlive the pool, whose workers use them
    // Inflating and matching run on the workers, and each item's outcome comes back here in the order the
    // items were met.
    orderedWork::Pool pool(threads);
    pool.setActiveWorkers(std::min(threads >= 3 ? threads - 1 : threads, kSmallItemWorkers));
    bool allWorkers = false;
    const auto meetSize = [&](qint64 size) {
        if (size >= kLargeItemBytes && !allWorkers) {
            allWorkers = true;
            pool.setActiveWorkers(threads);
        }
    };
    std::optional<dao::Connection::FileIdentity> source;
    qint32 itemsListed = 0; // by the walk so far, searched or not yet
    const auto mayReadOnWorkers = [&] {
        if (!ownCursors || threads < 2 || m_lib.m_myDB.isWriting())
            return false;
        if (!source && itemsListed >= kReadersAfter)
            source = dao::Connection::require(m_lib.m_myDB.connection()).identity();
        return source.has_value();
    };
    // Items read on the workers go out in batches of a few, each batch read in one transaction of the
    // worker's connection: fewer hand-overs, and the file is read ahead across neighbouring items. A batch
    // leaves before anything else is handed out and before messages run, so the order stays the walk's.
    // A batch's jobs live in one vector, filled here and moved out whole: one allocation for the batch.
    std::vector<contentJob> pending;
    qint64 pendingBytes = 0; // the plain bytes of the pending items, as the index gives them
    qint64 pendingPace = 0;  // what they count against the bound of items handed out
    size_t batchItems = kFirstBatchItems;
    pending.reserve(batchItems);
    const auto flush = [&] {
        if (pending.empty())
            return;
        batchItems = std::min(2 * batchItems, kMostBatchItems);
        auto batch = std::make_shared<std::vector<contentJob>>(std::move(pending));
        const qint64 pace = pendingPace;
        pending = std::vector<contentJob>();
        pending.reserve(batchItems);
        pendingBytes = pendingPace = 0;
        pool.submitAt(
            pace,
            [batch, file = *source, &readers, &pool, &queries, &keyBytes](CompressZIt &zip, int worker) {
                workerReader &r = readers[static_cast<size_t>(worker)];
                if (!r.open(file)) {
                    for (contentJob &j : *batch)
                        j.readHere = true;
                    return;
                }
                r.inOneTransaction([&] {
                    for (contentJob &j : *batch)
                        readOnWorker(r, pool, queries, keyBytes, j, j.id, zip);
                });
            },
            [batch, &finishItem] {
                for (contentJob &j : *batch)
                    finishItem(j);
            });
    };
    // Window messages run between items, outside any statement and transaction, since a handler may write,
    // close the library or ask to stop. Items still with the workers then are dropped: the hits listed are
    // the first ones in the search's order.
    const int interval = storehooks::pumpInterval();
    QElapsedTimer sincePump;
    sincePump.start();
    const auto mayGoOn = [&] {
        if (failed())
            return false;
        if (!m_lib.m_searchStop && sincePump.elapsed() < interval)
            return true;
        if (!m_lib.m_searchStop) {
            flush();
            if (reading) {
                // It read only: in a damaged file the engine can refuse to end it, which must not end the
                // search (as at the end of an export).
                try {
                    reading->commit();
                } catch (const dao::Error &e) {
                    m_lib.m_lastError = e.description();
                }
                reading.reset();
            }
            storehooks::pump();
            sincePump.restart();
            // A handler may have closed the library or opened another on the same object: its rows are not
            // this search's, and what the workers still hold is dropped.
            if (const QString why = m_lib.changedSince(m_searchGeneration); !why.isEmpty()) {
                m_lib.m_lastError = why;
                m_lib.showProgress(QStringLiteral("内容搜索已停止: ") + why);
            } else if (!m_lib.m_searchStop && m_lib.m_openOK && m_lib.m_myDB.isOpen()) {
                try {
                    reading.emplace(m_lib.m_myDB, dao::Transaction::Use::read);
                } catch (const dao::Error &e) {
                    m_lib.m_lastError = e.description();
                    stopWith(storeFailureReason(e));
                    return false;
                }
                return true;
            }
        }
        m_lib.m_searchStop = true;
        return false;
    };
    const auto searchItem = [&](const searchChild &item, const std::shared_ptr<std::optional<QString>> &pathText) {
        if (!mayGoOn())
            return;
        if (mayReadOnWorkers()) {
            jobFor(pending.emplace_back(), item, pathText);
            pendingBytes += item.size;
            pendingPace += std::max(item.size, kQueuedItemBytes);
            meetSize(item.size);
            if (pending.size() >= batchItems || pendingBytes >= kMostBatchBytes)
                flush();
            return;
        }
        flush();
        auto j = std::make_shared<contentJob>();
        jobFor(*j, item, pathText);
        readHere(item.id, *j);
        if (j->absent)
            return;
        // A row that could not be read goes the same way, so that what it says comes in the search's order.
        const bool whole = !j->damaged && j->error.isEmpty();
        const qint64 bytes = j->stored.size() + (whole ? j->size : 0);
        if (whole)
            meetSize(j->size);
        pool.submitAt(
            bytes,
            [j, whole, &keyBytes, &readers](CompressZIt &zip, int worker) {
                contentScratch &scratch = readers[static_cast<size_t>(worker)].scratch;
                if (whole)
                    matchContent(*j, j->stored, zip, keyBytes, &scratch);
                scratch.trim();
                j->stored = QByteArray();
            },
            [j, &finishItem] { finishItem(*j); });
    };
    // Every outcome handed out so far, in order.
    const auto finishAll = [&] {
        flush();
        pool.finish();
    };

    // Pre-order with a stack of its own: a category's items, then each child category's subtree in turn.
    // Only categories that are not locked are entered, so nothing above a category on the stack is locked
    // and each child needs only its own look.
    QSet<qint32> seen{pid};
    std::vector<std::pair<qint32, int>> stack{{pid, 0}};
    while (!stack.empty() && !m_lib.m_searchStop && !failed()) {
        const auto [cat, depth] = stack.back();
        stack.pop_back();
        // Every item here has cat as its parent: one path for all of their rows.
        auto pathText = std::make_shared<std::optional<QString>>();
        std::vector<qint32> cats;
        qint32 m = 0;
        std::optional<QList<searchChild>> children = childrenOf(cat);
        if (failed())
            break;
        if (children) {
            cats.assign(1, 0); // counted from 1, as the list readers give them
            std::vector<const searchChild *> items;
            for (const searchChild &child : *children) {
                if (child.path) {
                    if (child.id > 0)
                        cats.push_back(child.id);
                    continue;
                }
                if (gs.isEmpty() || m_lib.m_cFilePath.gsIsLiked(child.gs, gs))
                    items.push_back(&child);
            }
            itemsListed += static_cast<qint32>(items.size());
            for (const searchChild *item : items)
                searchItem(*item, pathText);
            m = static_cast<qint32>(cats.size()) - 1;
        } else {
            // Read here, one at a time: the outcomes of the items handed out before come first.
            finishAll();
            std::vector<qint32> ids;
            const readResult<qint32> listedItems = libraryRecords(m_lib).getNRSubID(cat, ids, gs);
            if (listedItems.isFailed()) {
                stopWith(listedItems.reason());
                break;
            }
            const qint32 n = listedItems.value();
            if (!hereZip)
                hereZip.emplace();
            for (qint32 i = 1; i <= n && mayGoOn(); ++i) {
                contentJob j;
                j.id = ids[static_cast<size_t>(i)];
                j.pathText = pathText;
                const readResult<QString> title = libraryRecords(m_lib).BTByIDResult(j.id);
                const readResult<QString> format = libraryRecords(m_lib).gsByIDResult(j.id);
                if (title.isFailed() || format.isFailed()) {
                    stopWith(title.isFailed() ? title.reason() : format.reason());
                    break;
                }
                j.bt = vb::Trim(title.value());
                j.format = vb::Trim(format.value()).toLower();
                readHere(j.id, j);
                if (!j.absent && !j.damaged && j.error.isEmpty())
                    matchContent(j, j.stored, *hereZip, keyBytes, nullptr);
                j.stored = QByteArray();
                finishItem(j);
            }
            if (failed())
                break;
            const readResult<qint32> listedCats = libraryRecords(m_lib).getLXSubID(cat, cats);
            if (listedCats.isFailed()) {
                stopWith(listedCats.reason());
                break;
            }
            m = listedCats.value();
        }
        const size_t before = stack.size();
        bool deeper = false;
        for (qint32 i = 1; i <= m; ++i) {
            const qint32 child = cats[static_cast<size_t>(i)];
            // Parent links come from the file: a category met twice is searched once.
            if (seen.contains(child) || m_lib.isLockedCategory(child))
                continue;
            if (depth >= ctreebook::maxTreeDepth) {
                deeper = true;
                continue;
            }
            seen.insert(child);
            stack.emplace_back(child, depth + 1);
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(before), stack.end());
        if (m_lib.m_searchStop)
            break;
        if (deeper) {
            // Its message follows those of the items read before it.
            finishAll();
            m_lib.reportTooDeep(cat);
        }
    }
    // Once stopped, what the workers still hold is dropped with the pool.
    if (!m_lib.m_searchStop)
        finishAll();
}

readResult<QString> librarySearch::searchReport(const QString &key, bool forCategories)
{
    if (!m_lib.m_openOK || !m_lib.m_myDB.isOpen())
        return readResult<QString>::failed(kSearchNoLibrary);
    QString failure;
    try {
        QString report =
            forCategories ? QString(15, QLatin1Char(' ')) + QStringLiteral("父目录") + QString(40, QLatin1Char(' ')) +
                                QStringLiteral("类型名") + kSearchCrLf + QString(66, QLatin1Char('-')) + kSearchCrLf
                          : QString(12, QLatin1Char(' ')) + QStringLiteral("父目录") + QString(32, QLatin1Char(' ')) +
                                QStringLiteral("标题名") + kSearchCrLf + QString(57, QLatin1Char('-')) + kSearchCrLf;
        QHash<qint32, bool> mayShow;
        titleHits(key, forCategories, [&](const searchHit &hit) {
            if (!searchMayShow(hit.pid, mayShow, failure))
                return;
            const readResult<QString> path = libraryRecords(m_lib).getPPathNameResult(hit.pid, true);
            if (path.isFailed() && failure.isEmpty())
                failure = path.reason();
            report += path.value() + QString(13, QLatin1Char(' ')) + hit.bt + kSearchCrLf;
        });
        if (!failure.isEmpty())
            return readResult<QString>::failed(failure, report);
        return readResult<QString>::of(report);
    } catch (const dao::Error &e) {
        m_lib.m_lastError = e.description();
        return readResult<QString>::failed(e);
    } catch (...) {
        // Whatever else stops the report (memory) is said as such; nothing is written.
        return readResult<QString>::failed(QStringLiteral("报告无法生成"));
    }
}

readResult<QString> librarySearch::searchKeyPath(const QString &key)
{
    return searchReport(key, true);
}

readResult<QString> librarySearch::searchKeyNR(const QString &key)
{
    return searchReport(key, false);
}

// Damaged and hostile libraries, each opened to read and run through the listing, the whole-library check
// and the export: nothing crashes, healthy items are listed and exported, the damage is reported, and the
// file's bytes stay as they were.
#include "libfixture.h"
#include "recordinglist.h"

#include "platform/db/Error.h"
#include "store/libformat.h"
#include "store/libraryRecords.h"
#include "store/librarySearch.h"
#include "store/libverify.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

namespace {
using namespace libfixture;
using rawsqlite::rawSql;

constexpr int kPage = 4096;

// Content unique to item id, long enough to need several overflow pages, stored uncompressed so that the
// pages can be found by their text.
QByteArray contentFor(qint32 id)
{
    return textOf(20000, QStringLiteral("ITEM%1-marker-text ").arg(id, 3, 10, QLatin1Char('0')).toLatin1().constData());
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

qint64 rawCount(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *s = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Pages of the file (numbered from 1) that hold the text.
QList<int> pagesHolding(const QByteArray &file, const QByteArray &text)
{
    QList<int> pages;
    for (qsizetype at = file.indexOf(text); at >= 0; at = file.indexOf(text, at + 1)) {
        const int page = int(at / kPage) + 1;
        if (pages.isEmpty() || pages.last() != page)
            pages << page;
    }
    return pages;
}

// lib → 甲(2): items 10..14; 乙(3): item 20. Every row written as the writers write it; the file is
// closed (its log folded in) when this returns.
void makeHealthyLibrary(const QString &path)
{
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(path));
    }
    ctreebook b;
    ASSERT_TRUE(b.openDB(path));
    addCategory(b, 2, 1, QStringLiteral("甲"));
    addCategory(b, 3, 1, QStringLiteral("乙"));
    for (qint32 id : {10, 11, 12, 13, 14, 20}) {
        const QByteArray content = contentFor(id);
        addTreeRow(b, id, id < 20 ? 2 : 3, QStringLiteral("item%1").arg(id), false, qint32(content.size()));
        CompressZIt zip;
        const auto stored = contentCodec::encode(content, false, zip);
        ASSERT_TRUE(stored);
        exec(b, QStringLiteral("INSERT INTO nr(id, zed, size, nr, gs, crc) VALUES(?, 0, ?, ?, 'txt', ?)"),
             {id, stored->size, stored->bytes, stored->crc});
    }
    b.closeDB();
}

struct damageCase
{
    const char *name;
    std::function<void(const QString &path)> damage;
    QList<qint32> listedIn2; // items category 2 must still list
    QList<qint32> exported;  // items whose files must be written
    int missed = 0;          // items the export must report as not written
    bool exportFails = true; // the driver's export exits non-zero
};

QList<damageCase> cases()
{
    const QList<qint32> all = {10, 11, 12, 13, 14};
    return {
        {"zeroed overflow page of one item",
         [](const QString &p) {
             QByteArray file = fileBytes(p);
             const QList<int> pages = pagesHolding(file, "ITEM012-marker");
             ASSERT_GE(pages.size(), 3);
             const int page = pages[pages.size() / 2];
             file.replace((page - 1) * kPage, kPage, QByteArray(kPage, '\0'));
             writeBytes(p, file);
         },
         all,
         {10, 11, 13, 14, 20},
         1},
        {"flipped bytes in the content facts index",
         [](const QString &p) {
             const qint64 root = rawCount(p, "SELECT rootpage FROM sqlite_master WHERE name='nr:facts'");
             ASSERT_GT(root, 1);
             QByteArray file = fileBytes(p);
             for (int k = 0; k < 8; ++k)
                 file[(root - 1) * kPage + k] = char(~file[(root - 1) * kPage + k]);
             writeBytes(p, file);
         },
         all,
         {10, 11, 12, 13, 14, 20},
         0,
         false},
        {"flipped bytes in a content row's page",
         [](const QString &p) {
             QByteArray file = fileBytes(p);
             const QList<int> pages = pagesHolding(file, "ITEM011-marker");
             ASSERT_GE(pages.size(), 3);
             // Inside one of the row's overflow pages: the engine reads it, the content's CRC fails.
             const qsizetype at = qsizetype(pages[pages.size() / 2] - 1) * kPage + 1000;
             for (qsizetype k = at; k < at + 40; ++k)
                 file[k] = char(~file[k]);
             writeBytes(p, file);
         },
         all,
         {10, 12, 13, 14, 20},
         1},
        {"size NULL",
         [](const QString &p) { rawSql(p, "UPDATE nr SET size = NULL WHERE id = 13"); },
         all,
         {10, 11, 12, 14, 20},
         1},
        {"size text",
         [](const QString &p) { rawSql(p, "UPDATE nr SET size = 'abc' WHERE id = 13"); },
         all,
         {10, 11, 12, 14, 20},
         1},
        {"size 2^40",
         [](const QString &p) { rawSql(p, "UPDATE nr SET size = 1099511627776 WHERE id = 13"); },
         all,
         {10, 11, 12, 14, 20},
         1},
        {"parent loop",
         [](const QString &p) {
             rawSql(p, "INSERT INTO tree(id, pid, bt, path) VALUES(30, 31, 'loopA', 1), (31, 30, 'loopB', 1); "
                       "UPDATE tree SET pid = 30 WHERE id = 20");
         },
         all,
         {10, 11, 12, 13, 14},
         1},
        {"missing parent",
         [](const QString &p) { rawSql(p, "UPDATE tree SET pid = 999 WHERE id = 20"); },
         all,
         {10, 11, 12, 13, 14},
         1},
        {"negative parent",
         [](const QString &p) { rawSql(p, "UPDATE tree SET pid = -5 WHERE id = 14"); },
         {10, 11, 12, 13},
         {10, 11, 12, 13, 20},
         1},
        {"catalog types changed",
         [](const QString &p) {
             rawSql(p, "UPDATE dao_fields SET type = 8 WHERE tbl = 'tree' AND name = 'pid'; "
                       "UPDATE dao_fields SET type = 10 WHERE tbl = 'nr' AND name = 'size'");
         },
         all,
         {10, 11, 12, 13, 14, 20},
         0},
        {"bare SQLite file with tree and nr only",
         [](const QString &p) {
             rawSql(p, "DROP TABLE dao_fields; DROP TABLE dao_indexes; DROP TABLE dao_properties; "
                       "DROP TABLE note; DROP TABLE bookmark; DROP INDEX \"nr:facts\"; "
                       "INSERT INTO nr(id, zed, size, nr, gs, crc) VALUES(77, 0, 3, x'010203', 'txt', 5)");
         },
         all,
         {10, 11, 12, 13, 14, 20},
         1},
        {"emptied tree", [](const QString &p) { rawSql(p, "DELETE FROM tree"); }, {}, {}, 6},
        // The item's content row stays, under a tree row that now says category: it must not pass for a
        // password record.
        {"item row turned into a category",
         [](const QString &p) { rawSql(p, "UPDATE tree SET path = 1 WHERE id = 13"); },
         all, // listed as a category now
         {10, 11, 12, 14, 20},
         1},
        // Below more categories than any walk descends; the long titles end the export's folders early.
        {"item below 10002 categories",
         [](const QString &p) {
             rawSql(p, "INSERT INTO tree(id, pid, bt, path) WITH RECURSIVE c(i) AS (SELECT 100 UNION ALL "
                       "SELECT i + 1 FROM c WHERE i < 10101) SELECT i, CASE WHEN i = 100 THEN 3 ELSE i - 1 END, "
                       "'a category title long enough to fill a path', 1 FROM c; "
                       "UPDATE tree SET pid = 10101 WHERE id = 20");
         },
         all,
         {10, 11, 12, 13, 14},
         1},
    };
}

class DamagedLibrary : public ::testing::TestWithParam<damageCase>
{
protected:
    QTemporaryDir dir;
    QString lib;
    QStringList lines;

    void SetUp() override
    {
        lib = dir.filePath(QStringLiteral("lib.mdb"));
        makeHealthyLibrary(lib);
        GetParam().damage(lib);
    }
    bool openToRead(ctreebook &b)
    {
        QObject::connect(&b, &ctreebook::showmsg, [this](qintptr &, const QString &text, bool &) { lines << text; });
        return b.openDBReadOnly(lib);
    }
    // The item files written below the folder, by the item they came from.
    static QList<qint32> exportedItems(const QString &folder)
    {
        QList<qint32> ids;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).completeBaseName();
            if (name.startsWith(QLatin1String("item")))
                ids << name.mid(4).toInt();
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_P(DamagedLibrary, ListsHealthyItemsReportsDamageAndLeavesTheFileAsItWas)
{
    const damageCase &c = GetParam();
    const QByteArray before = fileBytes(lib);
    ctreebook b;
    ASSERT_TRUE(openToRead(b)) << b.lastError().toStdString();

    testsinks::RecordingList list;
    const readResult<qint32> listed = b.btToListView(2, list, false);
    QStringList expectedKeys;
    for (qint32 id : c.listedIn2)
        expectedKeys << ctreebook::recordKey(id);
    EXPECT_EQ(list.keys(), expectedKeys);
    // A whole answer counts the rows shown.
    if (!listed.isFailed()) {
        EXPECT_EQ(listed.value(), qint32(list.keys().size()));
    }

    const libverify::report r = libverify::check(b);
    EXPECT_GT(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();

    // An item of category 2 that is listed but cannot be exported is damaged: a click on it and the content
    // search name it so, and neither takes it for an empty item or no hit.
    QStringList damagedTitles;
    for (qint32 id : c.listedIn2) {
        // A category's content row is its password: not an item's content to show or search.
        if (c.exported.contains(id) || libraryRecords(b).isPath(id))
            continue;
        damagedTitles << QStringLiteral("item%1").arg(id);
        QByteArray bytes;
        QString gs;
        bool readed = false;
        QDateTime dt;
        qint32 pid = 0, crc = 0;
        const readResult<qint32> clicked = libraryRecords(b).getNRfullResult(id, bytes, gs, readed, dt, pid, crc);
        EXPECT_TRUE(clicked.isFailed()) << id << " read as " << clicked.value() << " bytes";
    }
    testsinks::RecordingList hits;
    const contentSearchOutcome found =
        librarySearch(b).searchKeyToLVWNROutcome(QStringLiteral("marker-text"), hits, 2, QString());
    // A damaged index may end the search early; it then says so.
    if (found.unfinished.isEmpty()) {
        EXPECT_EQ(found.damaged, damagedTitles) << found.note().toStdString();
    }
    if (!damagedTitles.isEmpty()) {
        EXPECT_FALSE(found.complete());
    }
    EXPECT_LE(found.hits, qint32(c.exported.size()));

    QString out = dir.filePath(QStringLiteral("out"));
    b.saveToFileLX(1, out);
    EXPECT_EQ(exportedItems(out), c.exported) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(b.exportMissed(), c.missed);
    if (c.missed > 0) {
        EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("未导出")))
            << lines.join(QLatin1Char('\n')).toStdString();
    }
    b.closeDB();
    EXPECT_EQ(fileBytes(lib), before);
}

// The driver itself: verify and export exit non-zero and write nothing into the library.
TEST_P(DamagedLibrary, DriverExitsNonZero)
{
#ifdef ZELVANE_BENCH_EXE
    const QByteArray before = fileBytes(lib);
    const auto run = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral(ZELVANE_BENCH_EXE), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
        return p.exitCode();
    };
    EXPECT_EQ(run({QStringLiteral("verify"), lib}), 1);
    const int exported = run({QStringLiteral("export"), lib, dir.filePath(QStringLiteral("x"))});
    if (GetParam().exportFails)
        EXPECT_EQ(exported, 1);
    else
        EXPECT_EQ(exported, 0);
    EXPECT_EQ(fileBytes(lib), before);
#else
    GTEST_SKIP() << "zelvane-bench is not built";
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedLibrary, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<damageCase> &info) {
                             QString n = QString::fromLatin1(info.param.name);
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
                             return n.toStdString();
                         });

// A healthy library passes the check, through the driver too, with exit code 0.
TEST(HealthyLibrary, PassesTheCheckAndTheDriver)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    makeHealthyLibrary(lib);
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib));
    const libverify::report r = libverify::check(b);
    EXPECT_EQ(r.problems(), 0) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.items, 6);
    b.closeDB();
#ifdef ZELVANE_BENCH_EXE
    for (const QStringList &args :
         {QStringList{QStringLiteral("verify"), lib}, QStringList{QStringLiteral("export"), lib, dir.filePath("x")}}) {
        QProcess p;
        p.start(QStringLiteral(ZELVANE_BENCH_EXE), args);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
#endif
}

// The listing reads the content facts through their index, never the rows that hold the content.
TEST(ContentIndex, ListingReadsThroughIt)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    makeHealthyLibrary(lib);
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    const QString index = b.myDB().sqliteIndexName(QStringLiteral("nr"), libformat::kContentIndex);
    ASSERT_EQ(index, QStringLiteral("nr:facts"));
    dao::Snapshot plan = b.myDB().OpenRecordset(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT t.[id], n.[gs], n.[size], n.[zed] FROM tree AS t LEFT JOIN nr AS n "
                       "INDEXED BY \"nr:facts\" ON n.[id] = t.[id] WHERE t.[pid] = ? ORDER BY t.[id]"),
        {2});
    QStringList details;
    for (plan.MoveFirst(); !plan.Eof(); plan.MoveNext())
        details << plan.value(QStringLiteral("detail")).toString();
    EXPECT_TRUE(details.join('\n').contains(QStringLiteral("COVERING INDEX nr:facts")))
        << details.join('\n').toStdString();
    // The readers by id go through it too.
    dao::Snapshot readerPlan = b.myDB().OpenRecordset(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid, id, zed, size, gs, crc FROM nr INDEXED BY \"nr:facts\" "
                       "WHERE rowid = ? ORDER BY rowid LIMIT 1"),
        {10});
    EXPECT_TRUE(readerPlan.value(QStringLiteral("detail")).toString().contains(QStringLiteral("COVERING INDEX")));
}

// A library made before the index gets it, with its catalog row, from the first open for writing; an
// open to read adds nothing.
TEST(ContentIndex, IsAddedByAnOpenForWritingOnly)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    makeHealthyLibrary(lib);
    rawSql(lib, "DROP INDEX \"nr:facts\"; DELETE FROM dao_indexes WHERE name = 'facts'");
    {
        ctreebook b;
        ASSERT_TRUE(b.openDBReadOnly(lib));
        testsinks::RecordingList list;
        EXPECT_EQ(b.btToListView(2, list, false).value(), 5);
    }
    EXPECT_EQ(rawCount(lib, "SELECT count(*) FROM sqlite_master WHERE name = 'nr:facts'"), 0);
    {
        ctreebook b;
        ASSERT_TRUE(b.openDB(lib));
    }
    EXPECT_EQ(rawCount(lib, "SELECT count(*) FROM sqlite_master WHERE name = 'nr:facts'"), 1);
    EXPECT_EQ(rawCount(lib, "SELECT count(*) FROM dao_indexes WHERE tbl = 'nr' AND name = 'facts' AND "
                            "fields = '+id;+gs;+size;+crc;+zed' AND sqlite_name = 'nr:facts'"),
              1);
}

// Opening to read writes nothing: a bare file keeps its two tables, an emptied tree gets no root, and a
// file without write permission opens.
TEST(ReadOnlyOpen, WritesNothingAndEveryWriterFails)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    makeHealthyLibrary(lib);
    rawSql(lib, "DELETE FROM tree; DROP TABLE note; DROP TABLE bookmark");
    QFile::setPermissions(lib, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QByteArray before = fileBytes(lib);
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib)) << b.lastError().toStdString();
    EXPECT_TRUE(b.readOnly());
    EXPECT_FALSE(b.noteOK());
    EXPECT_FALSE(b.bookmarkOK());
    EXPECT_EQ(b.treeRecCount(), 0);
    EXPECT_EQ(b.insertText(1, QStringLiteral("t"), QStringLiteral("text"), 0), 0);
    b.closeDB();
    EXPECT_EQ(fileBytes(lib), before);
    EXPECT_EQ(rawCount(lib, "SELECT count(*) FROM tree"), 0);
}

// Listing members say when their list is not whole.
TEST(ListingMembers, SayWhenAListIsIncomplete)
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    makeHealthyLibrary(lib);
    ctreebook b;
    ASSERT_TRUE(b.openDBReadOnly(lib));
    std::vector<qint32> ids, cats, items;
    const readResult<qint32> all = b.getAllNRID(ids, QString());
    EXPECT_TRUE(all.ok());
    EXPECT_EQ(all.value(), 6);
    const readResult<qint32> texts = b.getNRSubID(2, ids, QStringLiteral("txt"));
    EXPECT_TRUE(texts.ok());
    EXPECT_EQ(texts.value(), 5);
    qint32 nCats = 0, nItems = 0;
    const readResult<qint32> split = b.getAllSubID(1, cats, items, nCats, nItems);
    EXPECT_TRUE(split.ok());
    EXPECT_EQ(split.value(), 2);
    b.closeDB();
    // Closed: the engine is not there, and the lists say so instead of "none".
    const readResult<qint32> closedCats = b.getLXSubID(1, cats);
    EXPECT_TRUE(closedCats.isFailed());
    EXPECT_EQ(closedCats.partialValue(), 0);
    const readResult<qint32> closedAll = b.getAllNRID(ids, QString());
    EXPECT_TRUE(closedAll.isFailed());
    EXPECT_EQ(closedAll.partialValue(), 0);
}
} // namespace

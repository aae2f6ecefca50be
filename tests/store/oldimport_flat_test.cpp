// Bringing libraries of the old flat-table layout into a library. The old files are made here with the
// sqlite3 shell, as plain tables without the database layer's catalog.
#include "crashcopy.h"
#include "libfixture.h"
#include "testsupport.h"

#include "platform/codepage.h"
#include "platform/iofault.h"
#include "store/Modcrc32.h"
#include "store/Modtree3.h"
#include "store/storehooks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace libfixture;

namespace {
// One row of the old flat table: a null crc is written as SQL NULL, an empty date as NULL, and the
// content as a hex blob literal so any bytes pass through the shell.
struct oldRow
{
    QString type;
    QString title;
    QString gs;
    QVariant crc; // null: SQL NULL
    qint64 length = 0;
    QByteArray content;
    bool zed = false;
    QString date; // "" for NULL
};

QString sqlText(const QString &s)
{
    // Wraps s as a SQL string literal, doubling each single quote: it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

// Writes the table with an index "primaryKey" on the title, rows inserted in the order given.
void makeOldFile(const QString &path, const QString &table, const QList<oldRow> &rows, bool withIndex = true)
{
    // The table name goes through sqlText and then has its single quotes turned into double
    // quotes, giving a double-quoted identifier with any inner quote doubled.
    QString sql = QStringLiteral("CREATE TABLE %1(\"类型\" TEXT(50), \"标题\" TEXT(100), \"格式\" TEXT(10), \"CRC\" "
                                 "INTEGER, \"长度\" INTEGER, \"内容\" BLOB, \"日期\" DATETIME, \"zed\" BOOLEAN);\n")
                      .arg(sqlText(table).replace(QLatin1Char('\''), QLatin1Char('"')));
    if (withIndex)
        sql += QStringLiteral("CREATE INDEX \"%1:primaryKey\" ON \"%1\"(\"标题\");\n").arg(table);
    for (const oldRow &r : rows) {
        // The first arg fills %1 to %5, the second %6 and the third %7 to %9, since each arg call
        // replaces the lowest-numbered markers still left; the shell turns the date text into a
        // number itself, so the old file holds no text date.
        sql += QStringLiteral("INSERT INTO \"%1\" VALUES(%2, %3, %4, %5, %6, X'%7', %8, %9);\n")
                   .arg(table, sqlText(r.type), sqlText(r.title), sqlText(r.gs),
                        r.crc.isNull() ? QStringLiteral("NULL") : QString::number(r.crc.toLongLong()))
                   .arg(r.length)
                   .arg(QString::fromLatin1(r.content.toHex()),
                        r.date.isEmpty() ? QStringLiteral("NULL")
                                         : QStringLiteral("julianday(%1) - 2415018.5").arg(sqlText(r.date)),
                        r.zed ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QProcess p;
    // The shell reads the script from standard input; closing the write channel ends that input so
    // the shell runs the script and exits. Each ASSERT here ends only this helper, with the
    // failure recorded for the test.
    p.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(p.waitForStarted());
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    // A nonzero exit puts the shell's error output into the failure message.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The sqlite3 shell's answer to one query on the file.
QString shellQuery(const QString &path, const QString &sql)
{
    QProcess p;
    // The SQL is passed as the shell's second argument; an empty string comes back if the shell
    // does not finish, and trimmed drops the trailing newline so a count compares as plain digits.
    p.start(QStringLiteral("sqlite3"), {path, sql});
    if (!p.waitForFinished())
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray zlibOf(const QByteArray &plain)
{
    // compressBound gives the largest size compress can need; compress then sets len to the bytes
    // it wrote, and the buffer is cut to that.
    uLongf len = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(len), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(plain.constData()),
             static_cast<uLong>(plain.size()));
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

struct flatStoredRow
{
    QByteArray nr;
    qint64 crc = 0;
    bool zed = false;
    qint64 size = 0;
    QString gs;
};

// Reads the stored nr row as it is; for an id without a row every field keeps its default of empty
// bytes, zero or false.
flatStoredRow flatStoredOf(ctreebook &b, qint32 id)
{
    dao::Snapshot s = b.myDB().OpenRecordset(QStringLiteral("SELECT nr, crc, zed, size, gs FROM nr WHERE id=?"), {id});
    flatStoredRow r;
    if (!s.Eof()) {
        r.nr = s.value(0).toByteArray();
        r.crc = s.value(1).toLongLong();
        r.zed = s.value(2).toLongLong() != 0;
        r.size = s.value(3).toLongLong();
        r.gs = s.value(4).toString();
    }
    return r;
}

class OldImport : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    ctreebook book;
    QStringList status; // the status line after every row
    QString oldPath;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        openNewLibrary(book, dir, QStringLiteral("new.mdb"));
        oldPath = dir.filePath(QStringLiteral("old.mdb"));
        // Each pump call appends the current import message, so status gathers one line per row
        // the walk reports.
        storehooks::setPump([this] { status << Modtree3::importMsg(); });
    }
    // The pump captures this, so it is cleared before the fixture is destroyed.
    void TearDown() override { storehooks::setPump(nullptr); }

    // The items of the top-level category titled type, in id order.
    std::vector<qint32> itemsOf(const QString &type)
    {
        // Looks the category up under parent 1; a value of 0 or below means no such category and
        // gives an empty list.
        const qint32 cat = book.findPidPath(1, type).value();
        std::vector<qint32> ids;
        if (cat <= 0)
            return ids;
        dao::Snapshot s =
            book.myDB().OpenRecordset(QStringLiteral("SELECT id FROM tree WHERE pid=? ORDER BY id"), {cat});
        for (; !s.Eof(); s.MoveNext())
            ids.push_back(static_cast<qint32>(s.value(0).toLongLong()));
        return ids;
    }
};
} // namespace

TEST_F(OldImport, ConvertingModeStoresEveryRowInTheStoredForm)
{
    const QByteArray big = textOf(1000);
    const QByteArray small = textOf(100, "\x10\x20\xf0");
    // Inserted backwards: the index on the title, not the order of writing, decides the order.
    makeOldFile(oldPath, QStringLiteral("系统使用表"),
                {{"B", "r5", "txt", 7, 10, "0123456789", false, ""},
                 {"B", "r4", "doc", 7, 50, "not a zlib stream", true, "2001-02-03 04:05:06"},
                 {"B", "r3", "txt", 7, 0, "x", false, ""},
                 {"A", "r2", "jpg", 999, 100, small, false, "2001-02-03 04:05:06"},
                 {"A", "r1", "txt", 12345, 1000, zlibOf(big), true, "2001-02-03 04:05:06"}});

    EXPECT_TRUE(Modtree3::importOldLibrary(oldPath, book, false));
    // The lines come in title order r1 to r5 though the rows were written backwards; r3, whose
    // length is 0, fails with a longer line, and r4, marked zed with content that is not a zlib
    // stream, fails.
    EXPECT_EQ(status, (QStringList{QStringLiteral("转入<r1>成功！"), QStringLiteral("转入<r2>成功！"),
                                   QStringLiteral("转入<r3>失败！长度为 0 。 "), QStringLiteral("转入<r4>失败！"),
                                   QStringLiteral("转入<r5>成功！")}));
    // Once the walk ends, the message is empty again.
    EXPECT_EQ(Modtree3::importMsg(), QString());

    const qint32 a = book.findPidPath(1, QStringLiteral("A")).value();
    const qint32 b = book.findPidPath(1, QStringLiteral("B")).value();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(book.attrByid(a), 16);
    const std::vector<qint32> inA = itemsOf(QStringLiteral("A"));
    const std::vector<qint32> inB = itemsOf(QStringLiteral("B"));
    ASSERT_EQ(inA.size(), 2u);
    ASSERT_EQ(inB.size(), 1u);
    // Ids follow the walk: r2, the last row of A, gets a smaller id than r5 in B.
    EXPECT_LT(inA[1], inB[0]);
    EXPECT_EQ(book.BTByID(inA[0]), QStringLiteral("r1"));

    // Every stored row reads back whole through the store's checks.
    QByteArray plain;
    // r1 is kept marked zed, yet getNR answers its 1000 plain bytes.
    EXPECT_EQ(book.getNR(inA[0], plain), 1000);
    EXPECT_EQ(plain, big);
    EXPECT_TRUE(flatStoredOf(book, inA[0]).zed);
    EXPECT_EQ(book.getNR(inA[1], plain), 100);
    EXPECT_EQ(plain, small);
    EXPECT_FALSE(flatStoredOf(book, inA[1]).zed);
    EXPECT_EQ(book.getNR(inB[0], plain), 10);
    // The category and its item are expected to carry different attr values, 16 and 32, and r1
    // keeps its old date.
    EXPECT_EQ(book.attrByid(inA[0]), 32);
    EXPECT_EQ(book.dateByid(inA[0]), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)));
    EXPECT_EQ(book.gsByid(inA[1]), QStringLiteral("jpg"));

    // Reading the old file wrote nothing into it.
    EXPECT_EQ(shellQuery(oldPath, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'dao%'")),
              QStringLiteral("0"));

    // A second import goes into the same categories.
    EXPECT_TRUE(Modtree3::importOldLibrary(oldPath, book, false));
    // The second walk adds r1 and r2 to A again, making four, while parent 1 still holds only the
    // two categories A and B.
    EXPECT_EQ(itemsOf(QStringLiteral("A")).size(), 4u);
    EXPECT_EQ(count(book, QStringLiteral("SELECT count(*) FROM tree WHERE pid=1")), 2);
}

TEST_F(OldImport, RawModeKeepsStoredRowsAndChecksThemAgainstTheirCrc)
{
    CompressZIt zip;
    const auto one = contentCodec::encode(textOf(300), false, zip);
    const auto two = contentCodec::encode(textOf(80, "xyz"), false, zip);
    QByteArray damaged = two->bytes;
    // Flipping bits at byte 40 leaves the recorded crc of the second row unchanged, so p2 no
    // longer matches it and fails in raw mode.
    damaged[40] = static_cast<char>(damaged[40] ^ 0x55);
    // Written without the title index; the status still expects p1 before p2, the order of
    // insertion.
    makeOldFile(oldPath, QStringLiteral("系统使用表"),
                {{"pics", "p1", "jpg", one->crc, one->size, one->bytes, false, "2001-02-03 04:05:06"},
                 {"pics", "p2", "jpg", two->crc, two->size, damaged, false, ""}},
                false);
    // One second back, so a date stored to whole seconds within this second still compares as not
    // earlier; raw mode is expected to date the item at import time, not at the old date.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    EXPECT_TRUE(Modtree3::importOldLibrary(oldPath, book, true));
    EXPECT_EQ(status, (QStringList{QStringLiteral("转入<p1>成功！"), QStringLiteral("转入<p2>失败！")}));
    const std::vector<qint32> ids = itemsOf(QStringLiteral("pics"));
    ASSERT_EQ(ids.size(), 1u);
    const flatStoredRow r = flatStoredOf(book, ids[0]);
    // The stored bytes and crc are those of the old row, unchanged, and the row is not marked zed.
    EXPECT_EQ(r.nr, one->bytes);
    EXPECT_EQ(r.crc, one->crc);
    EXPECT_FALSE(r.zed);
    EXPECT_GE(book.dateByid(ids[0]), started);
    QByteArray plain;
    EXPECT_EQ(book.getNR(ids[0], plain), 300);
    EXPECT_EQ(plain, textOf(300));
}

TEST_F(OldImport, TableModeTurnsUtf16TextsIntoAnsi)
{
    const QString text = QStringLiteral("中文 test");
    // The bytes are the string's UTF-16 code units as they lie in memory, two per character.
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    makeOldFile(oldPath, QStringLiteral("小学试卷库"),
                {{"卷", "t1", "TXT", 0, utf16.size(), utf16, false, ""},
                 {"卷", "t2", "Doc", 0, 600, zlibOf(textOf(600)), true, ""}});
    EXPECT_TRUE(Modtree3::importOldLibraryTable(oldPath, book, QStringLiteral("小学试卷库")));
    const std::vector<qint32> ids = itemsOf(QStringLiteral("卷"));
    ASSERT_EQ(ids.size(), 2u);
    // Formats are expected lower-case: TXT as txt, Doc as doc.
    EXPECT_EQ(book.gsByid(ids[0]), QStringLiteral("txt"));
    EXPECT_EQ(book.gsByid(ids[1]), QStringLiteral("doc"));
    QByteArray plain;
    // The stored length is that of the converted text, not of the UTF-16 bytes.
    EXPECT_EQ(book.getNR(ids[0], plain), platform::toAnsi(text).size());
    EXPECT_EQ(plain, platform::toAnsi(text));
    EXPECT_EQ(book.getNR(ids[1], plain), 600);
}

TEST_F(OldImport, FilesThatCannotBeReadStoreNothing)
{
    // A missing file, a file the shell did not write, and a table with no rows each fail, and the
    // new library keeps only the one tree row it started with.
    EXPECT_FALSE(Modtree3::importOldLibrary(dir.filePath(QStringLiteral("missing.mdb")), book, false));
    testsupport::writeFile(dir.filePath(QStringLiteral("jet.mdb")), QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    EXPECT_FALSE(Modtree3::importOldLibrary(dir.filePath(QStringLiteral("jet.mdb")), book, false));
    makeOldFile(oldPath, QStringLiteral("系统使用表"), {});
    EXPECT_FALSE(Modtree3::importOldLibrary(oldPath, book, false));
    // Table mode fails as well when the named table is not in the file.
    EXPECT_FALSE(Modtree3::importOldLibraryTable(oldPath, book, QStringLiteral("小学试卷库")));
    EXPECT_EQ(count(book, QStringLiteral("SELECT count(*) FROM tree")), 1);
}

TEST_F(OldImport, ANullChecksumEndsTheWalkKeepingEarlierRows)
{
    makeOldFile(oldPath, QStringLiteral("系统使用表"),
                {{"A", "r1", "txt", 1, 3, "abc", false, ""},
                 {"A", "r2", "txt", QVariant(), 3, "def", false, ""},
                 {"A", "r3", "txt", 1, 3, "ghi", false, ""}});
    // The NULL crc of r2 stops the walk: r1 stays, r3 is never stored, and the import still
    // answers true with an empty message.
    EXPECT_TRUE(Modtree3::importOldLibrary(oldPath, book, false));
    EXPECT_EQ(itemsOf(QStringLiteral("A")).size(), 1u);
    EXPECT_EQ(Modtree3::importMsg(), QString());
}

TEST_F(OldImport, AnOldFileThatCannotBeReadWholeIsNoSuccess)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("old")));
    const QString counted = dir.filePath(QStringLiteral("old/counted.mdb"));
    const QString failing = dir.filePath(QStringLiteral("old/failing.mdb"));
    QList<oldRow> rows;
    for (const char *title : {"r1", "r2", "r3", "r4"}) {
        // Four rows of 200000 bytes each, each with its correct crc, so reading them takes many
        // reads.
        const QByteArray content = textOf(200000, title);
        rows.append({"A", title, "txt", qint64(Modcrc32::crc32(content)), content.size(), content, false, ""});
    }
    makeOldFile(counted, QStringLiteral("系统使用表"), rows);
    ASSERT_TRUE(QFile::copy(counted, failing));
    int reads = 0;
    {
        // nth 0 fails nothing, so this run must succeed, and seen() then gives the count of reads
        // in the old directory, used to aim the later fault at half of it.
        platform::IoFaultScope scope({platform::IoFault::Read, 0, EIO, true, dir.filePath(QStringLiteral("old"))});
        ASSERT_TRUE(Modtree3::importOldLibrary(counted, book, true));
        reads = platform::IoFault::seen();
    }
    ASSERT_GT(reads, 8) << "the rows are read as the walk goes";
    const size_t before = itemsOf(QStringLiteral("A")).size();
    {
        // The disk fails halfway through the old file.
        platform::IoFaultScope scope({platform::IoFault::Read, reads / 2, EIO, true, failing});
        EXPECT_FALSE(Modtree3::importOldLibrary(failing, book, true));
        EXPECT_TRUE(platform::IoFault::fired());
    }
    EXPECT_EQ(Modtree3::importMsg(), QStringLiteral("转入中断: 磁盘读写错误"));
    // Rows read before the failure may have been stored, but not all four.
    EXPECT_LT(itemsOf(QStringLiteral("A")).size(), before + rows.size());

    {
        platform::IoFaultScope scope({platform::IoFault::Read, 1, EIO, true, failing});
        EXPECT_FALSE(Modtree3::importOldLibrary(failing, book, true));
    }
    // Opening it is refused already: the message names the file and why.
    EXPECT_TRUE(Modtree3::importMsg().startsWith(QStringLiteral("不能读取<") + failing + QStringLiteral(">: ")))
        << Modtree3::importMsg().toStdString();
}

TEST_F(OldImport, TheWalkStopsOnceTheLibraryIsClosedOrAnotherOpenedBetweenRows)
{
    QList<oldRow> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({"A", QStringLiteral("r%1").arg(i), "txt", 7, 10, "0123456789", false, ""});
    makeOldFile(oldPath, QStringLiteral("系统使用表"), rows);
    // own is the path reopened each round; other is a separate library the pump switches the
    // object to.
    const QString own = book.myDBName();
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    qint64 otherRows = 0;
    {
        ctreebook maker;
        ASSERT_TRUE(maker.createBookMDB(other));
        // Its first open to write adds what every library has.
        ASSERT_TRUE(maker.openDB(other));
        // otherRows is the tree count after that first open, the number the other library must
        // still have after each round.
        otherRows = count(maker, QStringLiteral("SELECT count(*) FROM tree"));
    }
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "another opened");
        ASSERT_TRUE(book.openDB(own));
        const size_t before = itemsOf(QStringLiteral("A")).size();
        // pumps restarts at 0 each round; the pump set below replaces the fixture's, so status
        // gathers nothing in this test.
        int pumps = 0;
        // The messages run after the second row close the library or open the other one on the object.
        storehooks::setPump([&] {
            if (++pumps != 2)
                return;
            if (close)
                book.closeDB();
            else
                ASSERT_TRUE(book.openDB(other));
        });
        EXPECT_FALSE(Modtree3::importOldLibrary(oldPath, book, false));
        EXPECT_EQ(Modtree3::importMsg(),
                  QStringLiteral("转入中断: ") + (close ? QStringLiteral("书库已关闭") : QStringLiteral("书库已更换")));
        // The other library got nothing; its own got the two rows before the change.
        ctreebook r;
        ASSERT_TRUE(r.openDBReadOnly(other));
        EXPECT_EQ(count(r, QStringLiteral("SELECT count(*) FROM tree")), otherRows);
        ASSERT_TRUE(book.openDB(own));
        // The second pump call came after two rows were stored, so own gains exactly two rows each
        // round.
        EXPECT_EQ(itemsOf(QStringLiteral("A")).size(), before + 2);
    }
}

// A row or category whose commit failed at its sync (each sync of the new library in turn, once and from then
// on) may stand: the walk stops there, marked so, with the disk's reason, never as a row not imported.
TEST_F(OldImport, AWriteWhoseSyncFailedStopsTheWalkMarkedAsMayStand)
{
    QList<oldRow> rows;
    for (const char *title : {"r1", "r2", "r3"}) {
        const QByteArray content = textOf(100, title);
        rows.append({"A", title, "txt", qint64(Modcrc32::crc32(content)), content.size(), content, false, ""});
    }
    makeOldFile(oldPath, QStringLiteral("系统使用表"), rows);
    // The rows of category A in the library at path, opened afresh (its log replayed).
    const auto rowsIn = [](const QString &path) {
        ctreebook b;
        EXPECT_TRUE(b.openDB(path));
        const qint32 cat = b.findPidPath(1, QStringLiteral("A")).value();
        const qint64 n = cat > 0 ? count(b, QStringLiteral("SELECT count(*) FROM tree WHERE pid=%1").arg(cat)) : 0;
        b.closeDB();
        return n;
    };
    int syncs = 0;
    {
        // A counting pass: error 0 fails nothing, and only syncs of the new library's own file are
        // counted.
        platform::IoFaultScope scope({platform::IoFault::Sync, 0, 0, true, book.myDBName()});
        ASSERT_TRUE(Modtree3::importOldLibrary(oldPath, book, false));
        syncs = platform::IoFault::seen();
    }
    ASSERT_GT(syncs, 0);
    int marked = 0, markedAndStands = 0;
    for (int n = 1; n <= syncs; ++n) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "sync " << n << (sticky ? " and every one after" : " alone"));
            QTemporaryDir run;
            ctreebook b;
            // Each round starts on a fresh library in its own directory, so no earlier round's
            // rows are counted.
            openNewLibrary(b, run, QStringLiteral("new.mdb"));
            // importMsg and importMayStand are read from Modtree3, not from b, so the message is
            // cleared before each round.
            Modtree3::setImportMsg(QString());
            status.clear();
            bool ok = false;
            {
                platform::IoFaultScope scope({platform::IoFault::Sync, n, EIO, sticky, b.myDBName()});
                ok = Modtree3::importOldLibrary(oldPath, b, false);
            }
            // Made after the import returns, the copy is what a crash at that point leaves.
            const QString crashed =
                testsupport::libraryAsACrashLeavesIt(b.myDBName(), run.filePath(QStringLiteral("crash/new.mdb")));
            // said counts the status lines containing 成功, the rows the walk reported as imported.
            const qint64 said = status.filter(QStringLiteral("成功")).size();
            // A round not marked may-stand must have no line containing 失败, and is then done.
            if (!Modtree3::importMayStand()) {
                EXPECT_FALSE(status.join(QString()).contains(QStringLiteral("失败"))) << "a failed sync may stand";
                continue;
            }
            ++marked;
            EXPECT_FALSE(ok);
            // The message is the disk's reason alone, without the prefix other interruptions
            // carry.
            EXPECT_EQ(Modtree3::importMsg(), QStringLiteral("磁盘读写错误"));
            const qint64 held = rowsIn(crashed);
            EXPECT_GE(held, said) << "the rows said imported stand";
            // A round counts here when the crash copy holds more rows than were said, that is, a
            // row in doubt that stands.
            markedAndStands += held > said ? 1 : 0;
            b.closeDB();
        }
    }
    EXPECT_GT(marked, 0);
    EXPECT_GT(markedAndStands, 0) << "some row in doubt stands in the file a crash leaves";
}

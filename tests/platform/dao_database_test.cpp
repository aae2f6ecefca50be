/*
 * Exercises dao::Database end to end against temporary files. It covers creating and opening
 * files, with one error code for each kind of unusable file, and table, field, index and property
 * definitions that survive a reopen. It also covers tables in a plain SQLite file the layer did
 * not create, quoting of odd names, all-or-nothing transactions and the process-wide record of
 * open files that blocks removal. Further tests cover read-only readers bound to the exact file
 * their handle opened, the files left after closing, and the sync level set on each open. Most
 * tests build their table with sampleTable and check failures through errorOf.
 */
#include "platform/db/Connection.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Transaction.h"
#include "rawsqlite.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
using rawsqlite::rawSql;

// Returns Engine when the open does not throw, so a file that opens fails the comparison with any
// expected error code.
dao::ErrorCode openError(const QString &path)
{
    try {
        dao::Database::OpenDatabase(path);
    } catch (const dao::Error &e) {
        return e.code();
    }
    return dao::ErrorCode::Engine;
}

// Runs f and returns the dao::Error code it throws. When f throws nothing, the test is marked
// failed and Engine is returned.
template <typename F> dao::ErrorCode errorOf(F f)
{
    try {
        f();
    } catch (const dao::Error &e) {
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return dao::ErrorCode::Engine;
}

// One table of every type the layer knows, with two indexes.
dao::TableDef sampleTable(const dao::Database &db, const QString &name)
{
    dao::TableDef t = db.CreateTableDef(name);
    dao::Field id = t.CreateField(QStringLiteral("id"), dao::dbLong);
    // Defaults are given as text. "0" here and "Now()" for the date come back unchanged in the
    // reopen listing, while title's empty default shows as an empty string there.
    id.setDefaultValue(QStringLiteral("0"));
    t.appendField(id);
    dao::Field title = t.CreateField(QStringLiteral("title"), dao::dbText, 8);
    title.AllowZeroLength = true;
    title.setDefaultValue(QString());
    t.appendField(title);
    // code has no AllowZeroLength and no default, so each test that adds a row sets it.
    t.appendField(t.CreateField(QStringLiteral("code"), dao::dbText, 4)); // "" not allowed
    t.appendField(t.CreateField(QStringLiteral("flag"), dao::dbBoolean));
    dao::Field when = t.CreateField(QStringLiteral("when"), dao::dbDate);
    when.setDefaultValue(QStringLiteral("Now()"));
    t.appendField(when);
    t.appendField(t.CreateField(QStringLiteral("memo"), dao::dbMemo));
    t.appendField(t.CreateField(QStringLiteral("blob"), dao::dbLongBinary));
    dao::Field n = t.CreateField(QStringLiteral("n"), dao::dbLong);
    n.setDefaultValue(QStringLiteral("0"));
    t.appendField(n);
    dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
    pk.Fields = QStringLiteral("+id");
    pk.Primary = pk.Unique = true;
    t.appendIndex(pk);
    dao::Index byTitle = t.CreateIndex(QStringLiteral("title"));
    // A secondary index on title, with id as the tie-breaker.
    byTitle.Fields = QStringLiteral("+title;+id");
    t.appendIndex(byTitle);
    return t;
}

class DaoDatabase : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};
} // namespace

TEST_F(DaoDatabase, CreateRefusesAnExistingFile)
{
    const QString p = path(QStringLiteral("x.mdb"));
    testsupport::writeFile(p, "keep me");
    // The refused create must leave the existing bytes untouched; that is checked just below.
    EXPECT_EQ(errorOf([&] { dao::Database::CreateDatabase(p, QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0")); }),
              dao::ErrorCode::Exists);
    EXPECT_EQ(testsupport::readFile(p), QByteArray("keep me"));
}

TEST_F(DaoDatabase, CreateRecordsTheLocaleAndAFreshCatalog)
{
    const QString p = path(QStringLiteral("x.mdb"));
    {
        dao::Database db = dao::Database::CreateDatabase(p, QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0"));
        EXPECT_TRUE(db.TableDefs().isEmpty());
    }
    dao::Database db = dao::Database::OpenDatabase(p);
    EXPECT_EQ(db.property(QStringLiteral("locale")).Value.toString(),
              QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0"));
    // The empty list after the reopen shows that the layer's own catalog tables are not counted as
    // user tables.
    EXPECT_TRUE(db.TableDefs().isEmpty()); // the catalog is never listed
}

TEST_F(DaoDatabase, FilesThatCannotBeOpenedSayWhy)
{
    const QString lib = path(QStringLiteral("lib.mdb"));
    dao::Database::CreateDatabase(lib, QString()).Close();
    const QByteArray whole = testsupport::readFile(lib);

    testsupport::writeFile(path(QStringLiteral("empty.mdb")), QByteArray());
    testsupport::writeFile(path(QStringLiteral("text.mdb")), QByteArray("hello, this is text\r\n").repeated(40));
    // Cut 4096 bytes short of the whole file.
    testsupport::writeFile(path(QStringLiteral("cut.mdb")), whole.left(whole.size() - 4096));
    testsupport::writeFile(path(QStringLiteral("ro.mdb")), whole);
    // Mode 0444 makes the file read-only for everyone. OpenDatabase opens for writing, so it
    // reports ReadOnly here rather than opening.
    ASSERT_EQ(chmod(QFile::encodeName(path(QStringLiteral("ro.mdb"))).constData(), 0444), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.mdb"));

    const QList<QPair<const char *, dao::ErrorCode>> cases{
        {"missing.mdb", dao::ErrorCode::FileNotFound}, {"folder.mdb", dao::ErrorCode::FileNotFound},
        {"empty.mdb", dao::ErrorCode::NotADatabase},   {"text.mdb", dao::ErrorCode::NotADatabase},
        {"cut.mdb", dao::ErrorCode::NotADatabase},     {"ro.mdb", dao::ErrorCode::ReadOnly},
    };
    // Each failed open must leave the file's bytes as they were.
    for (const auto &[name, code] : cases) {
        SCOPED_TRACE(name);
        const QString p = path(QString::fromLatin1(name));
        const QByteArray before = testsupport::readFile(p);
        EXPECT_EQ(openError(p), code);
        EXPECT_EQ(testsupport::readFile(p), before);
    }
    // The failed open must not create the missing file.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.mdb"))));
    // The empty file stays empty and is not turned into a database.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("empty.mdb"))).size(), 0);
}

TEST_F(DaoDatabase, TableDefinitionsSurviveAReopen)
{
    const QString p = path(QStringLiteral("x.mdb"));
    {
        dao::Database db = dao::Database::CreateDatabase(p, QString());
        dao::TableDef t = sampleTable(db, QStringLiteral("Things"));
        db.appendTableDef(t);
        EXPECT_TRUE(t.isBound());
    }
    dao::Database db = dao::Database::OpenDatabase(p);
    EXPECT_EQ(db.TableDefs(), QStringList{QStringLiteral("Things")});
    // Table and field names are looked up without regard to case: "THINGS" finds "Things", and
    // "TITLE" finds "title".
    const dao::TableDef t = db.tableDef(QStringLiteral("THINGS"));
    const QList<dao::Field> fields = t.Fields();
    QStringList got;
    // Each field is listed as name:type:size:allowZeroLength:default, with "-" when there is no
    // default. An empty default such as title's leaves the last part blank, so "title:10:8:1:"
    // differs from "code:10:4:0:-".
    for (const dao::Field &f : fields)
        got << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(f.Name)
                   .arg(f.Type)
                   .arg(f.Size)
                   .arg(f.AllowZeroLength)
                   .arg(f.hasDefault ? f.DefaultValue : QStringLiteral("-"));
    // Type numbers as the layer stores them: 4 Long, 10 Text, 1 Boolean, 8 Date, 12 Memo and 11
    // LongBinary. Size is 0 except on text fields.
    EXPECT_EQ(got, (QStringList{"id:4:0:0:0", "title:10:8:1:", "code:10:4:0:-", "flag:1:0:0:-", "when:8:0:0:Now()",
                                "memo:12:0:0:-", "blob:11:0:0:-", "n:4:0:0:0"}));
    const QList<dao::Index> indexes = t.Indexes();
    // Indexes come back in the order they were appended.
    ASSERT_EQ(indexes.size(), 2);
    EXPECT_EQ(indexes[0].Name, QStringLiteral("primaryKey"));
    EXPECT_TRUE(indexes[0].Primary);
    EXPECT_EQ(indexes[1].Name, QStringLiteral("title"));
    EXPECT_EQ(indexes[1].Fields, QStringLiteral("+title;+id"));
    EXPECT_EQ(t.field(QStringLiteral("TITLE")).Size, 8);
    EXPECT_EQ(errorOf([&] { t.field(QStringLiteral("nosuch")); }), dao::ErrorCode::NotFound);
    EXPECT_EQ(errorOf([&] { db.tableDef(QStringLiteral("nosuch")); }), dao::ErrorCode::NotFound);
}

TEST_F(DaoDatabase, AppendedFieldIsUsableAtOnce)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    dao::TableDef t = sampleTable(db, QStringLiteral("t"));
    db.appendTableDef(t);
    // Fields are appended through a definition fetched after the table exists, so the column is
    // added to a table already on disk.
    dao::TableDef bound = db.tableDef(QStringLiteral("t"));
    dao::Field extra = bound.CreateField(QStringLiteral("extra"), dao::dbText, 10);
    extra.AllowZeroLength = true;
    extra.setDefaultValue(QString());
    bound.appendField(extra);
    // The same field appended again is refused with DuplicateKey.
    EXPECT_EQ(errorOf([&] { bound.appendField(extra); }), dao::ErrorCode::DuplicateKey);
    dao::Recordset rs = db.OpenTable(QStringLiteral("t"));
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), 1);
    rs.setValue(QStringLiteral("code"), QStringLiteral("c"));
    // Ten characters, exactly the field's Size.
    rs.setValue(QStringLiteral("extra"), QStringLiteral("0123456789"));
    rs.Update();
    rs.MoveFirst();
    EXPECT_EQ(rs.value(QStringLiteral("extra")).toString(), QStringLiteral("0123456789"));
    EXPECT_EQ(rs.field(QStringLiteral("extra")).Size, 10);
}

TEST_F(DaoDatabase, PropertiesAreNamedWithoutCaseAndNeverDuplicated)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    dao::TableDef t = sampleTable(db, QStringLiteral("t"));
    // A property appended before appendTableDef is written together with the table. Later appends
    // on the bound definition are written as they are made.
    t.appendProperty(t.CreateProperty(QStringLiteral("Pending"), dao::dbLong, 7)); // written with the table
    db.appendTableDef(t);
    t.appendProperty(t.CreateProperty(QStringLiteral("LibID"), dao::dbLong, 2018));
    t.appendProperty(t.CreateProperty(QStringLiteral("When"), dao::dbDate, QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
    t.appendProperty(t.CreateProperty(QStringLiteral("Who"), dao::dbText, QStringLiteral("某人")));
    // "LIBID" clashes with "LibID", because property names ignore case.
    EXPECT_EQ(errorOf([&] { t.appendProperty(t.CreateProperty(QStringLiteral("LIBID"), dao::dbLong, 1)); }),
              dao::ErrorCode::DuplicateKey);

    dao::TableDef again = db.tableDef(QStringLiteral("T"));
    EXPECT_EQ(again.propertyValue(QStringLiteral("libid")).toInt(), 2018);
    EXPECT_EQ(again.propertyValue(QStringLiteral("pending")).toInt(), 7);
    EXPECT_EQ(again.propertyValue(QStringLiteral("when")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(again.propertyValue(QStringLiteral("who")).toString(), QStringLiteral("某人"));
    // Names come back in the order they were appended, with their original case, whatever case was
    // used to look them up.
    EXPECT_EQ(again.propertyNames(), (QStringList{"Pending", "LibID", "When", "Who"}));
    EXPECT_EQ(errorOf([&] { again.property(QStringLiteral("nosuch")); }), dao::ErrorCode::NotFound);
    EXPECT_EQ(errorOf([&] { again.setPropertyValue(QStringLiteral("nosuch"), 1); }), dao::ErrorCode::NotFound);
    // The new value is written at once: a freshly fetched definition already reads 3018.
    again.setPropertyValue(QStringLiteral("LibID"), 3018);
    EXPECT_EQ(db.tableDef(QStringLiteral("t")).propertyValue(QStringLiteral("LibID")).toInt(), 3018);
}

TEST_F(DaoDatabase, AdoptedTablesAreReadWithoutWritingAnything)
{
    const QString p = path(QStringLiteral("plain.db"));
    // A plain SQLite file with no dao catalog. Its definitions must be inferred from the SQL
    // schema alone.
    rawSql(p, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(40) DEFAULT '', "
              "path BOOLEAN NOT NULL DEFAULT 0, dt REAL DEFAULT (julianday('now','localtime') - 2415018.5), "
              "memo TEXT, data BLOB);"
              "CREATE INDEX \"tree:pid\" ON tree(pid, id);"
              "CREATE UNIQUE INDEX other ON tree(bt);"
              "CREATE TABLE log(id INTEGER PRIMARY KEY AUTOINCREMENT, line TEXT);");
    const QByteArray before = testsupport::readFile(p);
    {
        dao::Database db = dao::Database::OpenDatabase(p);
        const dao::TableDef t = db.tableDef(QStringLiteral("tree"));
        // TEXT(40) becomes a text field of size 40.
        EXPECT_EQ(t.field(QStringLiteral("bt")).Size, 40);
        EXPECT_EQ(t.field(QStringLiteral("bt")).Type, dao::dbText);
        EXPECT_EQ(t.field(QStringLiteral("memo")).Size, 70);
        EXPECT_EQ(t.field(QStringLiteral("path")).Type, dao::dbBoolean);
        // A REAL column whose default is the julianday expression is read as a date field whose
        // default is Now().
        EXPECT_EQ(t.field(QStringLiteral("dt")).Type, dao::dbDate);
        EXPECT_EQ(t.field(QStringLiteral("dt")).DefaultValue, QStringLiteral("Now()"));
        EXPECT_EQ(t.field(QStringLiteral("data")).Type, dao::dbLongBinary);
        QStringList names;
        for (const dao::Index &ix : t.Indexes())
            names << ix.Name + QLatin1Char('=') + ix.Fields;
        names.sort();
        // The index named "tree:pid" is listed as "pid", without its table prefix. The unique
        // index keeps its name, and the INTEGER PRIMARY KEY shows up as primaryKey on +id.
        EXPECT_EQ(names, (QStringList{"other=+bt", "pid=+pid;+id", "primaryKey=+id"}));
        EXPECT_TRUE(db.tableDef(QStringLiteral("log")).field(QStringLiteral("id")).isAutoIncrement());
        EXPECT_FALSE(t.hasProperty(QStringLiteral("ZelvaneLibID")));
        dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
        rs.setIndex(QStringLiteral("pid"));
        EXPECT_TRUE(rs.Eof());
    }
    // Reading the adopted tables, and setting an index on an empty table, must not write a single
    // byte.
    EXPECT_EQ(testsupport::readFile(p), before);
}

TEST_F(DaoDatabase, IdentifiersAreQuoted)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    // The name holds a double quote, a closing bracket, a semicolon and an SQL comment. If it were
    // pasted into SQL unquoted, creating or using the table could drop table t.
    const QString odd = QStringLiteral("a\"b]; DROP TABLE t; --");
    dao::TableDef t = sampleTable(db, odd);
    db.appendTableDef(t);
    dao::TableDef victim = sampleTable(db, QStringLiteral("t"));
    db.appendTableDef(victim);
    dao::Recordset rs = db.OpenTable(odd);
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), 5);
    rs.setValue(QStringLiteral("code"), QStringLiteral("x"));
    rs.Update();
    rs.Seek(QStringLiteral("="), 5);
    EXPECT_FALSE(rs.NoMatch());
    // t survives creating, writing to and then deleting the odd table, and stays the only table
    // left.
    EXPECT_TRUE(db.tableExists(QStringLiteral("t")));
    EXPECT_EQ(db.TableDefs().size(), 2);
    db.deleteTableDef(odd);
    EXPECT_EQ(db.TableDefs(), QStringList{QStringLiteral("t")});
}

TEST_F(DaoDatabase, TransactionIsAllOrNothing)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    dao::TableDef t = sampleTable(db, QStringLiteral("t"));
    db.appendTableDef(t);
    dao::Recordset rs = db.OpenTable(QStringLiteral("t"));
    const auto add = [&](int id) {
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.setValue(QStringLiteral("code"), QStringLiteral("c"));
        rs.Update();
    };
    try {
        dao::Transaction tx(db);
        add(1);
        add(2);
        // The duplicate id throws before commit is reached. The test expects ids 1 and 2 to be
        // gone as well, so leaving the scope without a commit undoes the whole transaction.
        add(1); // duplicate key: the whole transaction goes
        tx.commit();
    } catch (const dao::Error &e) {
        EXPECT_EQ(e.code(), dao::ErrorCode::DuplicateKey);
    }
    EXPECT_EQ(rs.RecordCount(), 0);
    {
        dao::Transaction tx(db);
        add(3);
        tx.commit();
    }
    // A committed transaction keeps its single row.
    EXPECT_EQ(rs.RecordCount(), 1);
}

TEST_F(DaoDatabase, AFileOpenHereCannotBeRemoved)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    EXPECT_TRUE(dao::Database::isOpenInProcess(p));
    // While any handle in this process has the file open, removal is refused with Busy and the
    // file stays.
    EXPECT_EQ(errorOf([&] { dao::Database::removeDatabaseFile(p); }), dao::ErrorCode::Busy);
    EXPECT_TRUE(QFile::exists(p));
    db.Close();
    EXPECT_FALSE(dao::Database::isOpenInProcess(p));
    dao::Database::removeDatabaseFile(p);
    EXPECT_FALSE(QFile::exists(p));
}

// A reader for another thread opens the very file its handle opened, read-only, and counts as open here.
TEST_F(DaoDatabase, AReaderOpensOnlyTheFileItsHandleOpened)
{
    const QString p = path(QStringLiteral("x.mdb"));
    dao::Database db = dao::Database::CreateDatabase(p, QString());
    dao::TableDef t = sampleTable(db, QStringLiteral("t"));
    db.appendTableDef(t);
    db.Execute(QStringLiteral("INSERT INTO t (id, code) VALUES (1, 'a')"));
    {
        // The reader is read-only and keeps the file counted as open after the main handle closes,
        // so removal is still refused until the reader goes out of scope.
        dao::Database reader = db.OpenReader();
        EXPECT_TRUE(reader.isReadOnly());
        EXPECT_EQ(reader.OpenRecordset(QStringLiteral("SELECT code FROM t WHERE id = 1")).value(0).toString(), "a");
        db.Close();
        EXPECT_TRUE(dao::Database::isOpenInProcess(p)) << "the reader still has it";
        EXPECT_EQ(errorOf([&] { dao::Database::removeDatabaseFile(p); }), dao::ErrorCode::Busy);
    }
    EXPECT_FALSE(dao::Database::isOpenInProcess(p));

    db = dao::Database::OpenDatabase(p);
    // The identity records which file was opened, not just its path, so a reader can later be
    // refused when the name points to another file.
    const dao::Connection::FileIdentity opened = db.connection()->identity();
    // Renamed away: nothing by that name. Another file under the name: refused before anything opens it.
    const QString aside = path(QStringLiteral("aside.mdb"));
    ASSERT_TRUE(QFile::rename(p, aside));
    // Once the file has been renamed away, nothing exists under its name and the reader reports
    // FileNotFound.
    EXPECT_EQ(errorOf([&] { dao::Database::OpenReader(opened); }), dao::ErrorCode::FileNotFound);
    dao::Database::CreateDatabase(path(QStringLiteral("other.mdb")), QString()).Close();
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("other.mdb")), p));
    // A different database under the same name is refused with NotFound, not opened.
    EXPECT_EQ(errorOf([&] { db.OpenReader(); }), dao::ErrorCode::NotFound);
    ASSERT_TRUE(QFile::remove(p));
    ASSERT_TRUE(QFile::rename(aside, p));
    // With the original file renamed back, its identity matches again and a reader opens.
    EXPECT_NO_THROW(db.OpenReader());
}

TEST_F(DaoDatabase, CleanCloseLeavesOneFile)
{
    const QString p = path(QStringLiteral("x.mdb"));
    {
        dao::Database db = dao::Database::CreateDatabase(p, QString());
        dao::TableDef t = sampleTable(db, QStringLiteral("t"));
        db.appendTableDef(t);
        dao::Database other = dao::Database::OpenDatabase(p);
        EXPECT_TRUE(other.tableExists(QStringLiteral("t")));
    }
    // Once both handles close, only the database file remains, with no side files left next to it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.mdb")});
}

// Every commit waits for the disk, so that it survives a power cut: a reopened write-ahead library syncs its
// log at each commit as a new one does, and a file kept in a rollback journal keeps its full sync.
TEST_F(DaoDatabase, SyncLevelFollowsTheJournalOnEveryOpen)
{
    const auto syncLevel = [](const dao::Database &db) {
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db.connection()->handle(), "PRAGMA synchronous", -1, &s, nullptr), SQLITE_OK);
        const int level = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return level;
    };
    const QString wal = path(QStringLiteral("wal.mdb"));
    const QString rollback = path(QStringLiteral("rollback.mdb"));
    dao::Database::CreateDatabase(wal, QString());
    dao::Database::CreateDatabase(rollback, QString());
    // The file is switched to a rollback journal outside the layer, so the open below must set the
    // sync level for that journal by itself.
    rawsqlite::rawSql(rollback, "PRAGMA journal_mode=DELETE");
    EXPECT_EQ(syncLevel(dao::Database::CreateDatabase(path(QStringLiteral("new.mdb")), QString())), 2); // FULL
    // A reopened write-ahead file must get level 2, the same as the newly created file on the line
    // above.
    EXPECT_EQ(syncLevel(dao::Database::OpenDatabase(wal)), 2);
    EXPECT_EQ(syncLevel(dao::Database::OpenDatabase(rollback)), 2); // FULL
}

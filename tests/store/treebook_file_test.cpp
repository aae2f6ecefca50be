/*
 * Tests how ctreebook and clsFilePath make, recognise, open, upgrade and replace library files on
 * disk. Results are read back through SQLite directly with rawRows, so the tests see the stored
 * schema and property tables rather than what ctreebook reports. ScriptedBoxes takes over the
 * store's message-box hook for its lifetime, answers every prompt with a chosen value and records
 * each prompt and title, so tests can tell whether a question was asked at all. Replacement tests
 * cover a library held open in this process or by a forked process, missing folders, power cuts at
 * each recorded file step, and leftovers of an earlier cut try.
 */
#include "cutcheck.h"
#include "libfixture.h"

#include "common/clsFilePath.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/libformat.h"
#include "store/storehooks.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using rawsqlite::rawSql;

// Rows of a query as "a|b|c" lines, read with SQLite alone.
QStringList rawRows(const QString &path, const char *sql)
{
    QStringList out;
    sqlite3 *db = nullptr;
    // Opened read-only so a check never writes to the file it inspects; a file that cannot be
    // opened gives an empty list.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return out;
    sqlite3_stmt *st = nullptr;
    // A statement that fails to prepare also yields an empty list; sqlite3_finalize accepts the
    // null statement left behind.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cols;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cols << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            out << cols.join(QLatin1Char('|'));
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Scripted answers for the store's message boxes; records every prompt.
struct ScriptedBoxes
{
    QStringList prompts;
    QStringList titles;
    // Read each time a box is shown, so a test may set it after construction.
    int answer = storehooks::vbNo;
    ScriptedBoxes()
    {
        // The lambda keeps this; the destructor clears the hook so no box reaches a destroyed
        // object. A second live instance would take the hook over, and the first one's destructor
        // would then clear it.
        storehooks::setMessageBox([this](const QString &prompt, int, const QString &title) {
            prompts << prompt;
            titles << title;
            return answer;
        });
    }
    ~ScriptedBoxes() { storehooks::setMessageBox(nullptr); }
};

class TreebookFile : public libfixture::LibraryFolderTest
{
protected:
    // Joins a name onto the fixture's temporary folder.
    QString path(const QString &name) const { return dir.filePath(name); }
};
} // namespace

TEST_F(TreebookFile, NewLibraryIsRecognisedAndHasNoBookmarkTableUntilOpened)
{
    // A new file passes both recognition checks and holds note, but bookmark appears only once a
    // ctreebook opens it, and stays after close.
    const QString lib = newLibrary();
    clsFilePath fp;
    EXPECT_TRUE(fp.isZELVFile(lib));
    EXPECT_TRUE(fp.isTreeBookDB(lib));
    EXPECT_TRUE(fp.dbContainTab(lib, QStringLiteral("note")));
    EXPECT_FALSE(fp.dbContainTab(lib, QStringLiteral("bookmark")));

    ctreebook book;
    ASSERT_TRUE(book.openDB(lib)) << book.lastError().toStdString();
    EXPECT_TRUE(book.noteOK());
    EXPECT_TRUE(book.bookmarkOK());
    book.closeDB();
    EXPECT_TRUE(fp.dbContainTab(lib, QStringLiteral("bookmark")));
    EXPECT_TRUE(fp.isZELVFile(lib));
}

TEST_F(TreebookFile, SchemaIsReadableWithSqliteAlone)
{
    const QString lib = newLibrary();
    {
        ctreebook book;
        ASSERT_TRUE(book.openDB(lib)); // adds the bookmark table
    }
    // The filter on sql IS NOT NULL drops rows that have no statement text, and rowid order is
    // creation order, so the exact statements are compared in the order they were made;
    // sqlite_sequence is there because bookmark's id uses AUTOINCREMENT.
    const QStringList sql = rawRows(lib, "SELECT sql FROM sqlite_master WHERE name NOT LIKE 'dao%' AND sql IS NOT NULL "
                                         "ORDER BY rowid");
    const QStringList expected = {
        "CREATE TABLE \"tree\"(\"id\" INTEGER PRIMARY KEY, \"pid\" INTEGER DEFAULT 0, \"bt\" TEXT DEFAULT '', "
        "\"path\" INTEGER NOT NULL DEFAULT 0, \"size\" INTEGER DEFAULT 0, \"attr\" INTEGER DEFAULT 0, "
        "\"dt\" REAL DEFAULT (julianday('now','localtime') - 2415018.5), \"readed\" INTEGER NOT NULL DEFAULT 0)",
        "CREATE INDEX \"tree:pid\" ON \"tree\"(\"pid\",\"id\")",
        "CREATE TABLE \"nr\"(\"id\" INTEGER PRIMARY KEY, \"zed\" INTEGER NOT NULL DEFAULT 0, \"size\" INTEGER DEFAULT "
        "0, \"nr\" BLOB, \"gs\" TEXT DEFAULT '', \"crc\" INTEGER DEFAULT 0)",
        "CREATE INDEX \"nr:facts\" ON \"nr\"(\"id\",\"gs\" COLLATE NOCASE,\"size\",\"crc\",\"zed\")",
        "CREATE TABLE \"note\"(\"id\" INTEGER PRIMARY KEY, \"link1\" INTEGER DEFAULT 0, \"link2\" INTEGER DEFAULT 0, "
        "\"link3\" INTEGER DEFAULT 0, \"Note1\" BLOB, \"gs\" TEXT DEFAULT '', \"Note2\" TEXT DEFAULT '', \"pycode\" "
        "TEXT DEFAULT '')",
        "CREATE TABLE \"bookmark\"(\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"bookmarkName\" TEXT DEFAULT '', "
        "\"bookID\" INTEGER DEFAULT 0, \"bookPos\" INTEGER DEFAULT 0)",
        "CREATE TABLE sqlite_sequence(name,seq)",
        "CREATE UNIQUE INDEX \"bookmark:bookmarkName\" ON \"bookmark\"(\"bookmarkName\" COLLATE NOCASE)",
    };
    EXPECT_EQ(sql, expected);

    // Rows of type 10 carry a size per column: 70 for tree.bt and 6 for both gs columns, the
    // limits the edit tests run into.
    const QStringList sizes = rawRows(lib, "SELECT tbl || '.' || name || '=' || size FROM dao_fields WHERE type=10 "
                                           "ORDER BY tbl, ord");
    EXPECT_EQ(sizes, (QStringList{"bookmark.bookmarkName=20", "note.gs=6", "note.pycode=10", "nr.gs=6", "tree.bt=70"}));

    // The expected creation date is the number of days from 1899-12-30 to today, written as a
    // whole number with .0.
    const QString today = QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    const QStringList props = rawRows(lib, "SELECT tbl, name, value FROM dao_properties ORDER BY tbl, ord");
    // The empty table name sorts first, so the file-wide Locale row leads the list.
    QStringList expectedProps{"|Locale|;LANGID=0x0804;CP=936;COUNTRY=0"};
    const QList<QPair<QString, int>> tables{{"bookmark", 5018}, {"note", 4018}, {"nr", 3018}, {"tree", 2018}};
    for (const auto &[tbl, id] : tables) {
        // Each table's type is (id - 1018) / 1000: tree 2018 gives 1, nr 3018 gives 2, note 4018
        // gives 3, bookmark 5018 gives 4.
        expectedProps << tbl + "|ZelvaneLibID|" + QString::number(id) << tbl + "|ZelvaneLibDT|" + today + ".0"
                      << tbl + "|ZELVuser|zelvUser" << tbl + "|ZELVpassword|qomyHeirloom"
                      << tbl + "|ZELVtableType|" + QString::number((id - 1018) / 1000);
    }
    EXPECT_EQ(props, expectedProps);
    EXPECT_EQ(rawRows(lib, "PRAGMA integrity_check"), QStringList{"ok"});
}

TEST_F(TreebookFile, IdentityValuesComeFromTheSetting)
{
    // setIdentity changes what every later library is stamped with, so the usual pair is put back
    // right after the file is made, before any check can fail and end the test.
    libformat::setIdentity(QStringLiteral("someone"), QStringLiteral("other"));
    const QString lib = newLibrary();
    libformat::setIdentity(QStringLiteral("zelvUser"), QStringLiteral("qomyHeirloom"));
    // DISTINCT folds the per-table copies of the two values into one row each.
    EXPECT_EQ(rawRows(lib, "SELECT DISTINCT value FROM dao_properties WHERE name IN ('ZELVuser','ZELVpassword') "
                           "ORDER BY value"),
              (QStringList{"other", "someone"}));
}

TEST_F(TreebookFile, OverwriteAnsweredNoLeavesTheFileUntouched)
{
    const QString lib = newLibrary();
    // The bytes before the question are kept to show that a No answer writes nothing.
    const QByteArray before = testsupport::readFile(lib);
    ScriptedBoxes boxes;
    boxes.answer = storehooks::vbNo;
    ctreebook book;
    EXPECT_FALSE(book.createBookMDB(lib));
    ASSERT_EQ(boxes.prompts.size(), 1);
    EXPECT_EQ(boxes.prompts[0], lib + QStringLiteral(" 存在. 要覆盖吗?"));
    EXPECT_EQ(testsupport::readFile(lib), before);
}

TEST_F(TreebookFile, OverwriteAnsweredYesMakesAFreshLibrary)
{
    const QString lib = newLibrary();
    {
        // Opening adds the bookmark table; the scope closes the file before the overwrite.
        ctreebook book;
        ASSERT_TRUE(book.openDB(lib));
    }
    ScriptedBoxes boxes;
    boxes.answer = storehooks::vbYes;
    ctreebook book;
    EXPECT_TRUE(book.createBookMDB(lib));
    clsFilePath fp;
    EXPECT_TRUE(fp.isZELVFile(lib));
    // No bookmark table means the file was rebuilt from scratch rather than kept.
    EXPECT_FALSE(fp.dbContainTab(lib, QStringLiteral("bookmark")));
}

TEST_F(TreebookFile, OverwriteIsRefusedWhileALibraryObjectHasTheFileOpen)
{
    const QString lib = newLibrary();
    // reader keeps the file open through the whole createBookMDB call.
    ctreebook reader;
    ASSERT_TRUE(reader.openDB(lib));
    ScriptedBoxes boxes;
    boxes.answer = storehooks::vbYes;
    ctreebook book;
    EXPECT_FALSE(book.createBookMDB(lib));
    // Refused before any question, with what the file is.
    ASSERT_EQ(boxes.prompts.size(), 1);
    EXPECT_TRUE(boxes.prompts[0].contains(QStringLiteral("是本程序打开着的书库"))) << boxes.prompts[0].toStdString();
    // The open library is still there and still works.
    EXPECT_EQ(reader.BTByID(1), QStringLiteral("lib"));
    reader.closeDB();
    clsFilePath fp;
    EXPECT_TRUE(fp.isZELVFile(lib));
}

TEST_F(TreebookFile, OverwriteIsRefusedWhileAnotherProcessHasTheFileOpen)
{
    const QString lib = newLibrary();
    // ready tells the parent that the child has the file open; release lets the child close it.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program with the library open and idle.
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(lib).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The child runs a statement on the file before it signals, so the file is in use and not
        // just named.
        sqlite3_exec(db, "SELECT count(*) FROM tree", nullptr, nullptr, nullptr);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        sqlite3_close(db);
        // _exit skips the exit handlers and test-framework teardown the child inherited from the
        // parent.
        _exit(0);
    }
    char c = 0;
    // Waiting here makes createBookMDB always meet the file in use.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ScriptedBoxes boxes;
    boxes.answer = storehooks::vbYes;
    ctreebook book;
    // The fourth argument is the title for any box the call shows.
    const bool created = book.createBookMDB(lib, QString(), QString(), QStringLiteral("建立新书库"));
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(created);
    // Refused at once, by the other program's lock: the question whether to replace it is never asked.
    ASSERT_EQ(boxes.prompts.size(), 1);
    EXPECT_TRUE(boxes.prompts[0].contains(QStringLiteral("正在使用, 不能覆盖."))) << boxes.prompts[0].toStdString();
    // Titled by the command that asked, not by whatever window was last up.
    EXPECT_EQ(boxes.titles[0], QStringLiteral("建立新书库"));
    EXPECT_TRUE(clsFilePath().isZELVFile(lib));
}

// A folder that is not there, or a file where a folder should be, is said by its own name; the program's work
// file never shows, and nothing is made.
TEST_F(TreebookFile, AFolderThatIsNotThereIsSaidByItsName)
{
    // A plain file that later stands where a folder is expected.
    testsupport::writeFile(path(QStringLiteral("一个文件")), "x");
    struct folderCase
    {
        const char *what;
        QString target;
        QString folder;
        QString said;
    };
    const QList<folderCase> cases = {
        {"a missing folder", path(QStringLiteral("新目录/书.mdb")), path(QStringLiteral("新目录")),
         QStringLiteral("文件夹 <%1> 不存在")},
        {"a missing folder two deep", path(QStringLiteral("甲/乙/书.mdb")), path(QStringLiteral("甲/乙")),
         QStringLiteral("文件夹 <%1> 不存在")},
        {"a file for a folder", path(QStringLiteral("一个文件/书.mdb")), path(QStringLiteral("一个文件")),
         QStringLiteral("<%1> 不是文件夹")},
    };
    // Listing taken first, so the end can show that no folder, library or work file was made.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const folderCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedBoxes boxes;
        ctreebook book;
        // The outcome form returns the reason instead of showing it, which is why no box is
        // expected.
        const writeOutcome made = book.createBookMDBOutcome(c.target);
        EXPECT_FALSE(made.complete());
        EXPECT_EQ(made.reason(), c.said.arg(c.folder));
        // zelvane-part is the work file's name pattern, as in the leftover test; it must not show
        // in the reason.
        EXPECT_FALSE(made.reason().contains(QStringLiteral("zelvane-part")));
        EXPECT_TRUE(boxes.prompts.isEmpty());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST_F(TreebookFile, OlderLayoutIsUpgradedOnce)
{
    const QString lib = path(QStringLiteral("old.mdb"));
    // An older layout: only tree and nr, with declared widths TEXT(50) and TEXT(6), no dao tables
    // and no note table.
    rawSql(lib, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(50) DEFAULT '', "
                "path INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, attr INTEGER DEFAULT 0, dt REAL, "
                "readed INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE nr(id INTEGER PRIMARY KEY, zed INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, "
                "nr BLOB, gs TEXT(6) DEFAULT '', crc INTEGER DEFAULT 0);");
    clsFilePath fp;
    EXPECT_TRUE(fp.isTreeBookDB(lib));
    EXPECT_FALSE(fp.isZELVFile(lib));
    // Looking at the file wrote nothing into it.
    EXPECT_TRUE(rawRows(lib, "SELECT name FROM sqlite_master WHERE name LIKE 'dao%'").isEmpty());

    ctreebook book;
    // The first upgrade answers true, adds the dao tables and note but not bookmark, and gives
    // tree and nr no ZELVtableType.
    EXPECT_TRUE(book.convertToNewVer(lib));
    EXPECT_TRUE(fp.isZELVFile(lib));
    EXPECT_TRUE(fp.dbContainTab(lib, QStringLiteral("note")));
    EXPECT_FALSE(fp.dbContainTab(lib, QStringLiteral("bookmark")));
    EXPECT_TRUE(
        rawRows(lib, "SELECT name FROM dao_properties WHERE name='ZELVtableType' AND tbl IN ('tree','nr')").isEmpty());
    const QStringList props = rawRows(lib, "SELECT tbl, name FROM dao_properties ORDER BY tbl, ord");

    // A second run answers false and leaves the properties as they were.
    EXPECT_FALSE(book.convertToNewVer(lib));
    EXPECT_EQ(rawRows(lib, "SELECT tbl, name FROM dao_properties ORDER BY tbl, ord"), props);

    // The title width the file declared is kept.
    ASSERT_TRUE(book.openDB(lib));
    // The upgrade kept the declared title width of 50 rather than the default 70.
    EXPECT_EQ(book.btSize(), 50);
}

TEST_F(TreebookFile, UpgradeOfAnUpgradedFileStillBuildsAMissingNoteTable)
{
    const QString lib = newLibrary();
    // With note removed from an otherwise current file, convertToNewVer still answers false, as
    // for an upgraded file, yet builds the table again.
    rawSql(lib, "DROP TABLE note");
    ctreebook book;
    EXPECT_FALSE(book.convertToNewVer(lib));
    EXPECT_TRUE(clsFilePath().dbContainTab(lib, QStringLiteral("note")));
}

TEST_F(TreebookFile, TableNamesIgnoreCase)
{
    const QString lib = path(QStringLiteral("upper.mdb"));
    // Upper-case table names, found by the lower-case checks as well.
    rawSql(lib, "CREATE TABLE TREE(id INTEGER PRIMARY KEY, pid INTEGER, bt TEXT, path INTEGER);"
                "CREATE TABLE Nr(id INTEGER PRIMARY KEY, gs TEXT);");
    clsFilePath fp;
    EXPECT_TRUE(fp.dbContainTab(lib, QStringLiteral("tree")));
    EXPECT_TRUE(fp.dbContainTab(lib, QStringLiteral("TREE")));
    EXPECT_TRUE(fp.isTreeBookDB(lib));
    ctreebook book;
    EXPECT_TRUE(book.convertToNewVer(lib));
    EXPECT_TRUE(fp.isZELVFile(lib));

    // A library built with the tree table named "TREE" is the same to every test.
    const QString lib2 = path(QStringLiteral("upper2.mdb"));
    // Made with upper-case table names and opened with lower-case ones; record 1's title is the
    // file's base name either way.
    EXPECT_TRUE(book.createBookMDB(lib2, QStringLiteral("TREE"), QStringLiteral("NR")));
    EXPECT_TRUE(fp.isZELVFile(lib2));
    ASSERT_TRUE(book.openDB(lib2, QStringLiteral("tree"), QStringLiteral("nr")));
    EXPECT_EQ(book.BTByID(1), QStringLiteral("upper2"));
}

TEST_F(TreebookFile, LibraryTypeIsOneWholeValue)
{
    const QString lib = newLibrary();
    ctreebook book;
    ASSERT_TRUE(book.openDB(lib));
    EXPECT_FALSE(book.isTestPaperLibrary());
    EXPECT_FALSE(book.isDictionaryLibrary());
    // 8192 and 16384 set alone each mark one kind; set together the value matches neither, because
    // each check compares the whole value, not single bits.
    EXPECT_TRUE(book.setLibraryType(8192));
    EXPECT_TRUE(book.isTestPaperLibrary());
    EXPECT_TRUE(book.setLibraryType(16384));
    EXPECT_FALSE(book.isTestPaperLibrary());
    EXPECT_TRUE(book.isDictionaryLibrary());
    EXPECT_TRUE(book.setLibraryType(8192 | 16384));
    EXPECT_FALSE(book.isTestPaperLibrary());
    EXPECT_FALSE(book.isDictionaryLibrary());
    // Table and property names match regardless of case; a table without the property, or a table
    // that does not exist, reads 0.
    EXPECT_EQ(book.getTabProperty(QStringLiteral("TREE"), QStringLiteral("booktype")), 8192 | 16384);
    EXPECT_EQ(book.getTabProperty(QStringLiteral("nr"), QStringLiteral("bookType")), 0);
    EXPECT_EQ(book.getTabProperty(QStringLiteral("nosuch"), QStringLiteral("bookType")), 0);
    EXPECT_FALSE(book.setTabProperty(QStringLiteral("nosuch"), QStringLiteral("x"), 1));
    book.closeDB();
    // Once closed, setting fails and reading gives 0.
    EXPECT_FALSE(book.setLibraryType(8192));
    EXPECT_EQ(book.getTabProperty(QStringLiteral("tree"), QStringLiteral("bookType")), 0);
}

TEST_F(TreebookFile, FilesThatAreNoLibraryFailToOpenAndStayUntouched)
{
    const QString lib = newLibrary();
    // The real library's bytes are used to build cut-short copies.
    const QByteArray whole = testsupport::readFile(lib);

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"text.mdb", QByteArray("This is a plain text file, not a library.\r\n").repeated(50)},
        {"empty.mdb", QByteArray()},
        {"truncated.mdb", whole.left(whole.size() / 2)},
        {"header-only.mdb", whole.left(100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        testsupport::writeFile(p, c.bytes);
        ctreebook book;
        // Every case must fail each way without writing: the byte comparison at the end shows that
        // open and convert left the file as it was.
        EXPECT_FALSE(book.openDB(p));
        EXPECT_FALSE(book.openOK());
        EXPECT_EQ(book.BTByID(1), QString());
        EXPECT_FALSE(clsFilePath().isZELVFile(p));
        EXPECT_FALSE(book.convertToNewVer(p));
        EXPECT_EQ(testsupport::readFile(p), c.bytes);
    }
    // A failed open of a missing file does not create it.
    EXPECT_FALSE(ctreebook().openDB(path(QStringLiteral("missing.mdb"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.mdb"))));
}

TEST_F(TreebookFile, ReadOnlyLibraryFailsToOpen)
{
    const QString lib = newLibrary();
    // With the file read-only, open fails and clsFilePath does not recognise it either; once write
    // permission is back, the same object opens it.
    ASSERT_EQ(chmod(QFile::encodeName(lib).constData(), 0444), 0);
    ctreebook book;
    EXPECT_FALSE(book.openDB(lib));
    EXPECT_FALSE(book.openOK());
    EXPECT_FALSE(clsFilePath().isZELVFile(lib));
    ASSERT_EQ(chmod(QFile::encodeName(lib).constData(), 0644), 0);
    EXPECT_TRUE(book.openDB(lib));
}

TEST_F(TreebookFile, TitleWidthOfANewTreeFollowsTheLastOpenedLibrary)
{
    const QString old = path(QStringLiteral("narrow.mdb"));
    rawSql(old, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(12) DEFAULT '', "
                "path INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, attr INTEGER DEFAULT 0, dt REAL, "
                "readed INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE nr(id INTEGER PRIMARY KEY, zed INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, "
                "nr BLOB, gs TEXT(6) DEFAULT '', crc INTEGER DEFAULT 0);");
    ctreebook book;
    // Before any open the width is 70; opening a file that declares TEXT(12) sets it to 12.
    EXPECT_EQ(book.btSize(), 70);
    ASSERT_TRUE(book.openDB(old));
    EXPECT_EQ(book.btSize(), 12);
    // The raw tables had no rows, yet after the open record 1 reads as the file's base name.
    EXPECT_EQ(book.BTByID(1), QStringLiteral("narrow"));
    book.closeDB();
    const QString lib = path(QStringLiteral("new.mdb"));
    // The width read by the last open stays with book after close, so the new library declares 12
    // for tree.bt.
    ASSERT_TRUE(book.createBookMDB(lib));
    EXPECT_EQ(rawRows(lib, "SELECT size FROM dao_fields WHERE tbl='tree' AND name='bt'"), QStringList{"12"});
}

TEST_F(TreebookFile, AdoptedTitleWithoutDeclaredWidthGetsSeventy)
{
    const QString old = path(QStringLiteral("a-very-long-library-file-name-that-goes-on.mdb"));
    // bt is declared without a width, so open falls back to 70, and the 42-character base name
    // fits whole.
    rawSql(old, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT, path INTEGER);"
                "CREATE TABLE nr(id INTEGER PRIMARY KEY, gs TEXT, size INTEGER, crc INTEGER, zed INTEGER, nr BLOB);");
    ctreebook book;
    ASSERT_TRUE(book.openDB(old));
    EXPECT_EQ(book.btSize(), 70);
    EXPECT_EQ(book.BTByID(1), QStringLiteral("a-very-long-library-file-name-that-goes-on"));
}

// A power cut at any moment of making a library, new or in the place of one, leaves under the name the library
// that was there (or none) or the whole new one; once the call answered true, the new one.
TEST_F(TreebookFile, APowerCutLeavesTheOldLibraryOrTheWholeNewOne)
{
    // Three starting points: no file, a closed library, and a library whose newest row exists only
    // in its -wal log.
    enum Old { None, Closed, WithLog };
    for (const Old was : {None, Closed, WithLog}) {
        SCOPED_TRACE(was == None ? "new" : was == Closed ? "replacing" : "replacing one a killed program left");
        const bool replacing = was != None;
        QTemporaryDir folder;
        const QString lib = folder.filePath(QStringLiteral("lib.mdb"));
        QString old;
        if (was == Closed) {
            ctreebook b;
            libfixture::openNewLibrary(b, folder);
            libfixture::addCategory(b, 2, 1, QStringLiteral("旧类"));
            // snapshotOf gives the rows as a comparable string; this is what a cut may leave under
            // the name.
            old = libfixture::snapshotOf(b);
        } else if (was == WithLog) {
            // The files as a program killed while it had the library open leaves them: its last rows only in the
            // log beside the file.
            QTemporaryDir elsewhere;
            {
                ctreebook b;
                libfixture::openNewLibrary(b, elsewhere);
                // Built and closed in another folder first, then reopened and given one more row
                // while b stays open.
                for (int id = 2; id < 40; ++id)
                    libfixture::addCategory(b, id, 1, QStringLiteral("旧类%1").arg(id));
            }
            ctreebook b;
            ASSERT_TRUE(b.openDB(elsewhere.filePath(QStringLiteral("lib.mdb"))));
            libfixture::addCategory(b, 40, 1, QStringLiteral("后加的类"));
            old = libfixture::snapshotOf(b);
            const QString from = elsewhere.filePath(QStringLiteral("lib.mdb"));
            // The log must hold data, or the case would not test a pending log; main file and log
            // are then copied while b still has them open.
            ASSERT_GT(QFileInfo(from + QStringLiteral("-wal")).size(), 0);
            for (const QString &suffix : {QString(), QStringLiteral("-wal")})
                ASSERT_TRUE(QFile::copy(from + suffix, lib + suffix));
        }
        ScriptedBoxes boxes;
        boxes.answer = storehooks::vbYes;
        // Records each file step from here on, so every state a cut could leave can be rebuilt
        // afterwards.
        testsupport::PowerCutRecorder recorder(folder.path());
        ctreebook book;
        ASSERT_TRUE(book.createBookMDB(lib)) << book.lastError().toStdString();
        // States recorded after this mark come after createBookMDB answered true.
        recorder.mark(QStringLiteral("done"));
        recorder.stop();
        QString made;
        {
            ctreebook b;
            // The finished library's rows, read read-only so taking them changes nothing.
            ASSERT_TRUE(b.openDBReadOnly(lib));
            made = libfixture::snapshotOf(b);
        }
        for (const testsupport::CutState &s : recorder.cutStates()) {
            SCOPED_TRACE(s.describe().toStdString());
            // No value means no library opens in that state, which is allowed only when none was
            // there before.
            const std::optional<QString> rows = libfixture::rowsAfterCut(s, "lib.mdb");
            if (s.passed(QStringLiteral("done")))
                EXPECT_EQ(rows, std::optional<QString>(made));
            else if (replacing)
                EXPECT_TRUE(rows == old || rows == made) << rows.value_or(QString()).toStdString();
            else
                EXPECT_TRUE(!rows || rows == made) << rows->toStdString();
        }
    }
}

// What a cut left of an earlier try (the hidden library and its log, of a program no longer running) neither
// blocks the next try nor stays behind.
TEST_F(TreebookFile, LeftoversOfACutTryGoAtTheNextOne)
{
    const QString lib = dir.filePath(QStringLiteral("lib.mdb"));
    // Named with the id of a process that has ended, as a cut try by a stopped program would leave
    // it.
    const QString part = dir.filePath(QStringLiteral(".lib.mdb.zelvane-part-%1").arg(testsupport::endedPid()));
    testsupport::writeFile(part, QByteArray(4096, 'x'));
    testsupport::writeFile(part + QStringLiteral("-wal"), QByteArray(100, 'w'));
    ctreebook book;
    // The leftovers do not block the new library.
    ASSERT_TRUE(book.createBookMDB(lib)) << book.lastError().toStdString();
    clsFilePath fp;
    EXPECT_TRUE(fp.isZELVFile(lib));
    // Only lib.mdb is left: the leftover work file and its log are gone, and the new library has
    // no log beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("lib.mdb")});
}

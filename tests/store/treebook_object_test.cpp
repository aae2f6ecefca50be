/*
 * Checks how a ctreebook behaves over its lifetime against temporary library files. Opening
 * creates the root row or rebuilds missing tables. Ids come from whichever library is open, and a
 * deleted id is not handed out again while that library stays open. Two objects on one file never
 * get the same id. Moves, deletes and pass-through calls report through beeps and lastError.
 * ctreebookTestAccess reaches the library's id and progress helpers, insertRecord writes rows the
 * way the object's writers do, and BeepCounter counts beeps through the storehooks callback for as
 * long as it lives. Each test calls openDB before reading or writing, and closeDB or a later
 * openDB changes what the next calls see.
 */
#include "libfixture.h"

#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "store/storehooks.h"
#include "testsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The id and event helpers the store's areas share, reached through the object's open library.
struct ctreebookTestAccess
{
    // Each call asks the open library for a fresh id. At the top of the range it keeps answering
    // 2147483647 instead of wrapping, as IdsStopAtTheLargestLong shows.
    static qint32 nextID(ctreebook &b) { return b.openLib().nextID(); }
    // Passes the chosen id to the callback and returns it. It returns 0 when the write inside
    // fails, and that id is still used up.
    static qint32 writeWithNewID(ctreebook &b, const std::function<void(qint32)> &write)
    {
        return b.openLib().writeWithNewID(write);
    }
    // Returns 1 when a showmsg handler set its handled flag and 0 when none did.
    static int showProgress(ctreebook &b, const QString &text) { return b.openLib().showProgress(text); }
    static qint32 lastID(const ctreebook &b) { return b.openLib().m_lastID; }
};

namespace {
using rawsqlite::rawSql;

// Adds a tree row (and, for an item, a content row) through the object's own recordsets, as the writers do.
qint32 insertRecord(ctreebook &b, qint32 pid, const QString &title, bool category = false)
{
    // The category flag goes into the path field. Only an item also gets a content row with format
    // txt, so a category has no content row.
    return ctreebookTestAccess::writeWithNewID(b, [&](qint32 id) {
        dao::Recordset rs = b.myRS();
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.setValue(QStringLiteral("pid"), pid);
        rs.setValue(QStringLiteral("bt"), title);
        rs.setValue(QStringLiteral("path"), category);
        rs.Update();
        if (!category) {
            dao::Recordset nr = b.nrRS();
            nr.AddNew();
            nr.setValue(QStringLiteral("id"), id);
            nr.setValue(QStringLiteral("gs"), QStringLiteral("txt"));
            nr.Update();
        }
    });
}

// The hook lambda captures this, so the destructor clears the hook; otherwise a beep in a later
// test would write into a destroyed counter.
struct BeepCounter
{
    int beeps = 0;
    BeepCounter()
    {
        storehooks::setBeep([this] { ++beeps; });
    }
    ~BeepCounter() { storehooks::setBeep(nullptr); }
};

// The base supplies dir and newLibrary, which the tests below use to make library files.
class TreebookObject : public libfixture::LibraryFolderTest
{
};
} // namespace

TEST_F(TreebookObject, FirstOpenAddsTheRootTitledAfterTheFile)
{
    // The non-ASCII file name shows that the root's title is the file's base name without the
    // extension.
    const QString lib = newLibrary(QStringLiteral("我的书库.mdb"));
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_TRUE(b.openOK());
    dao::Recordset rs = b.myRS();
    EXPECT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(b.BTByID(1), QStringLiteral("我的书库"));
    EXPECT_EQ(b.pidByID(1), 0);
    EXPECT_TRUE(b.isPath(1));
    // The root holds id 1, so the first inserted row gets 2. The reopen then counts both stored
    // rows.
    EXPECT_EQ(insertRecord(b, 1, QStringLiteral("a")), 2);
    b.closeDB();
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_EQ(b.myRS().RecordCount(), 2);
}

TEST_F(TreebookObject, RootTitleIsCutToTheTitleWidth)
{
    const QString lib = dir.filePath(QStringLiteral("narrow.mdb"));
    // The title column is built as TEXT(4), so the root title that openDB adds from "narrow.mdb"
    // is cut to "narr".
    rawSql(lib, "CREATE TABLE tree(id INTEGER PRIMARY KEY, pid INTEGER DEFAULT 0, bt TEXT(4) DEFAULT '', "
                "path INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, attr INTEGER DEFAULT 0, dt REAL, "
                "readed INTEGER NOT NULL DEFAULT 0);"
                "CREATE TABLE nr(id INTEGER PRIMARY KEY, zed INTEGER NOT NULL DEFAULT 0, size INTEGER DEFAULT 0, "
                "nr BLOB, gs TEXT(6) DEFAULT '', crc INTEGER DEFAULT 0);");
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_EQ(b.BTByID(1), QStringLiteral("narr"));
}

TEST_F(TreebookObject, IdsFollowTheOpenLibrary)
{
    const QString a = newLibrary(QStringLiteral("a.mdb"));
    const QString bLib = newLibrary(QStringLiteral("b.mdb"));
    rawSql(a, "INSERT INTO tree(id, pid, bt, path) VALUES(1, 0, 'a', 1), (500, 1, 'x', 0)");
    rawSql(bLib, "INSERT INTO tree(id, pid, bt, path) VALUES(1, 0, 'b', 1), (100, 1, 'y', 0)");
    ctreebook b;
    ASSERT_TRUE(b.openDB(a));
    // Library a stores 500 as its highest id, so the next id is 501.
    EXPECT_EQ(ctreebookTestAccess::nextID(b), 501);
    // Reopening on library b starts again from b's highest id, 100, instead of carrying 501 over.
    ASSERT_TRUE(b.openDB(bLib));
    EXPECT_EQ(insertRecord(b, 1, QStringLiteral("z")), 101);
}

TEST_F(TreebookObject, DeletedHighestIdIsNotHandedOutAgainWhileOpen)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    const qint32 id = insertRecord(b, 1, QStringLiteral("a"));
    ASSERT_EQ(id, 2);
    dao::Recordset rs = b.myRS();
    dao::Recordset nr = b.nrRS();
    ASSERT_TRUE(rs.isOpen());
    // Seek with "=" positions on the id, so Delete removes exactly that row. Both the tree row and
    // the content row go, so neither table still holds 2.
    rs.Seek(QStringLiteral("="), id);
    rs.Delete();
    nr.Seek(QStringLiteral("="), id);
    nr.Delete();
    // The object remembers the highest id it has handed out, so 2 is skipped and 3 is used.
    EXPECT_EQ(insertRecord(b, 1, QStringLiteral("b")), 3);

    // After a reopen the count starts from what is stored.
    rs = b.myRS();
    rs.Seek(QStringLiteral("="), 3);
    rs.Delete();
    nr = b.nrRS();
    nr.Seek(QStringLiteral("="), 3);
    nr.Delete();
    // Reopening reads the stored rows again. Only the root (1) is left, so the next id is 2.
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_EQ(insertRecord(b, 1, QStringLiteral("c")), 2);
}

TEST_F(TreebookObject, FailedInsertStillUsesUpItsId)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    const qint32 failed = ctreebookTestAccess::writeWithNewID(b, [&](qint32 id) {
        dao::Recordset rs = b.myRS();
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        // The 200-character title cannot be stored, so Update fails inside the write.
        rs.setValue(QStringLiteral("bt"), QString(200, QLatin1Char('x'))); // wider than the title field
        rs.Update();
    });
    EXPECT_EQ(failed, 0);
    EXPECT_FALSE(b.lastError().isEmpty());
    // No edit is left pending after the failure, so the next AddNew starts clean.
    EXPECT_EQ(b.myRS().EditMode(), dao::dbEditNone);
    // The failed write used up 2, so this insert gets 3. The table holds only the root and this
    // row, which makes the count 2.
    EXPECT_EQ(insertRecord(b, 1, QStringLiteral("a")), 3);
    EXPECT_EQ(b.myRS().RecordCount(), 2);
}

TEST_F(TreebookObject, IdsStopAtTheLargestLong)
{
    const QString lib = newLibrary();
    rawSql(lib, "INSERT INTO tree(id, pid, bt, path) VALUES(1, 0, 'r', 1), (2147483646, 1, 'x', 0)");
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    // The highest stored id is 2147483646, so the next is the largest qint32. The second call
    // shows it stays there instead of overflowing.
    EXPECT_EQ(ctreebookTestAccess::nextID(b), 2147483647);
    EXPECT_EQ(ctreebookTestAccess::nextID(b), 2147483647);
}

TEST_F(TreebookObject, TwoObjectsOnOneFileNeverCollide)
{
    const QString lib = newLibrary();
    ctreebook one, two;
    ASSERT_TRUE(one.openDB(lib));
    ASSERT_TRUE(two.openDB(lib));
    QList<qint32> ids;
    for (int i = 0; i < 20; ++i) {
        // i % 3 sends i = 0, 3, 6, … to two and every other i to one, so the two objects' writes
        // interleave on the file.
        ids << insertRecord(i % 3 ? one : two, 1, QStringLiteral("t%1").arg(i));
        ASSERT_GT(ids.last(), 0) << (i % 3 ? one : two).lastError().toStdString();
    }
    EXPECT_EQ(QSet<qint32>(ids.begin(), ids.end()).size(), ids.size());
    // Twenty inserts plus the root gives 21 rows, and one sees the rows two wrote.
    EXPECT_EQ(one.myRS().RecordCount(), 21);
    // A content row written by the other object counts as taken, too.
    rawSql(lib, "INSERT INTO nr(id, gs) VALUES(900, 'txt')");
    // An id already used in the content table counts as taken, so after the outside row with id
    // 900 the next id is 901.
    EXPECT_EQ(insertRecord(one, 1, QStringLiteral("after")), 901);
}

TEST_F(TreebookObject, IdTakenBetweenLookUpAndInsertIsRetriedOnce)
{
    const QString lib = newLibrary();
    ctreebook one, two;
    ASSERT_TRUE(one.openDB(lib));
    ASSERT_TRUE(two.openDB(lib));
    // The other object looks its id up while this one's write is open: it cannot see this one's row yet, so it
    // takes the same id, waits for this write to end, meets the id taken and takes the next.
    std::thread other;
    std::atomic<qint32> theirs{0};
    int calls = 0;
    // calls counts how many times this object's callback runs. It must be exactly once, so any
    // retry happens only on the other object's side.
    const qint32 id = ctreebookTestAccess::writeWithNewID(one, [&](qint32 newId) {
        ++calls;
        // The thread starts while this write is still open, so its lookup overlaps it. It captures
        // locals by reference, so it must be joined before they go out of scope.
        other = std::thread([&] { theirs = insertRecord(two, 1, QStringLiteral("theirs")); });
        // Whether the other looks up before or after this write ends, the outcome below is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        dao::Recordset rs = one.myRS();
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), newId);
        rs.setValue(QStringLiteral("pid"), 1);
        rs.setValue(QStringLiteral("bt"), QStringLiteral("mine"));
        // When this Update and the content row commit, id 2 is taken. The other object then meets
        // that id and moves on to 3.
        rs.Update();
        dao::Recordset nr = one.nrRS();
        nr.AddNew();
        nr.setValue(QStringLiteral("id"), newId);
        nr.Update();
    });
    // Destroying a joinable std::thread calls std::terminate, and theirs is only final after the
    // join.
    other.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(theirs, 3) << two.lastError().toStdString();
    EXPECT_EQ(one.BTByID(2), QStringLiteral("mine"));
    EXPECT_EQ(one.BTByID(3), QStringLiteral("theirs"));
}

TEST_F(TreebookObject, OpenWithEmptyTableNamesKeepsTheNamesSetBefore)
{
    const QString lib = dir.filePath(QStringLiteral("named.mdb"));
    ctreebook maker;
    // Here the library is created with its own table names instead of the usual ones.
    ASSERT_TRUE(maker.createBookMDB(lib, QStringLiteral("books"), QStringLiteral("contents")));
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib, QStringLiteral("books"), QStringLiteral("contents")));
    // Reopening with only the path keeps books and contents from the earlier call instead of
    // resetting them.
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_EQ(b.myTabName(), QStringLiteral("books"));
    EXPECT_EQ(b.myNRTabName(), QStringLiteral("contents"));
    b.setMyDBName(lib);
    // Initialize succeeds from the stored file name and the kept table names.
    EXPECT_TRUE(b.Initialize());
}

TEST_F(TreebookObject, OpenBuildsMissingNoteAndBookmarkTables)
{
    const QString lib = newLibrary();
    // Only note is dropped, and opening rebuilds it. The bookmark check confirms that the other
    // table is still in place.
    rawSql(lib, "DROP TABLE note");
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    EXPECT_TRUE(b.noteOK());
    EXPECT_TRUE(b.bookmarkOK());
    EXPECT_FALSE(b.noteRS().isNull());
    // The rebuilt note recordset is opened on the primaryKey index.
    EXPECT_EQ(b.noteRS().Index(), QStringLiteral("primaryKey"));
}

TEST_F(TreebookObject, OpenAddsThePinyinFieldToAnOlderNoteTable)
{
    const QString lib = newLibrary();
    // The note table is copied without pycode, and its dao_fields row is deleted too, so the
    // column is gone from both.
    rawSql(lib, "CREATE TABLE note2 AS SELECT id, link1, link2, link3, Note1, gs, Note2 FROM note; DROP TABLE note; "
                "ALTER TABLE note2 RENAME TO note; DELETE FROM dao_fields WHERE tbl='note' AND name='pycode'");
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    // A lookup by "PYCODE" and one by "pycode" reach the same added field, so field names match
    // regardless of case. The added field is text of size 10.
    EXPECT_TRUE(b.noteRS().field(QStringLiteral("PYCODE")).Type == dao::dbText);
    EXPECT_EQ(b.noteRS().field(QStringLiteral("pycode")).Size, 10);
}

TEST_F(TreebookObject, AfterCloseEveryReaderAnswersItsDefault)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    ASSERT_EQ(insertRecord(b, 1, QStringLiteral("a")), 2);
    b.closeDB();
    // After closeDB each reader returns its empty or false default instead of reading, and
    // lastError says why.
    EXPECT_FALSE(b.openOK());
    EXPECT_TRUE(b.myRS().isNull());
    EXPECT_EQ(b.BTByID(1), QString());
    EXPECT_EQ(b.gsByid(2), QString());
    EXPECT_FALSE(b.isPath(1));
    EXPECT_FALSE(b.MoveNext());
    EXPECT_FALSE(b.lastError().isEmpty());
}

TEST_F(TreebookObject, MoveNextAtTheEndBeepsAndStays)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    insertRecord(b, 1, QStringLiteral("a"));
    BeepCounter beeps;
    ASSERT_TRUE(b.MoveLast());
    // At the last record MoveNext still returns true, beeps once and stays on id 2. MovePrevious
    // at the first record acts the same way.
    EXPECT_TRUE(b.MoveNext());
    EXPECT_EQ(beeps.beeps, 1);
    EXPECT_EQ(b.myRS().value(QStringLiteral("id")).toInt(), 2);
    ASSERT_TRUE(b.MoveFirst());
    EXPECT_TRUE(b.MovePrevious());
    EXPECT_EQ(beeps.beeps, 2);
    EXPECT_EQ(b.myRS().value(QStringLiteral("id")).toInt(), 1);

    // An empty table: no beep.
    ASSERT_TRUE(b.MoveFirst2());
    // The content table held only row 2's row, so deleting it empties the table without a beep.
    ASSERT_TRUE(b.Delete2());
    EXPECT_EQ(beeps.beeps, 2);
    // On an empty content table MoveNext2 returns true and lands on Eof without beeping.
    EXPECT_TRUE(b.MoveNext2());
    EXPECT_TRUE(b.nrRS().Eof());
    EXPECT_EQ(beeps.beeps, 2);
}

TEST_F(TreebookObject, DeleteMovesOnAndBeepsOnlyAtTheEnd)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    for (int i = 0; i < 3; ++i)
        insertRecord(b, 1, QStringLiteral("t%1").arg(i)); // ids 2, 3, 4
    BeepCounter beeps;
    dao::Recordset rs = b.myRS();
    rs.Seek(QStringLiteral("="), 2);
    // Delete moves on to the next row, 3, without a beep while rows remain after it.
    ASSERT_TRUE(b.Delete());
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 3);
    EXPECT_EQ(beeps.beeps, 0);

    // Delete2 moves the content recordset only.
    dao::Recordset nr = b.nrRS();
    nr.Seek(QStringLiteral("="), 3);
    ASSERT_TRUE(b.Delete2());
    EXPECT_EQ(nr.value(QStringLiteral("id")).toInt(), 4);
    // Delete2 moved the content recordset from 3 to 4 but left the tree recordset on 3.
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 3);

    ASSERT_TRUE(b.MoveLast());
    ASSERT_TRUE(b.Delete());
    // Deleting the last row, 4, beeps and steps back to 3, the row before it.
    EXPECT_EQ(beeps.beeps, 1);
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 3);

    // Deleting the only row gives no beep.
    ASSERT_TRUE(b.MoveFirst());
    // Deleting the root leaves 3 as the only row. Deleting that one empties the table with no
    // beep, so the count is 1 beep and 0 rows.
    ASSERT_TRUE(b.Delete());
    ASSERT_TRUE(b.MoveFirst());
    ASSERT_TRUE(b.Delete());
    EXPECT_EQ(beeps.beeps, 1);
    EXPECT_EQ(rs.RecordCount(), 0);
}

TEST_F(TreebookObject, PassThroughsReportEngineErrorsInTheirResult)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    ASSERT_TRUE(b.AddNew());
    // The root already holds id 1, so the Update below breaks the primary key.
    b.myRS().setValue(QStringLiteral("id"), 1); // the root's id
    EXPECT_FALSE(b.Update());
    EXPECT_FALSE(b.lastError().isEmpty());
    EXPECT_TRUE(b.Cancel());
    // After Cancel no edit is pending, so Update fails again instead of writing.
    EXPECT_FALSE(b.Update());
    EXPECT_TRUE(b.Requery());
    // Requery succeeds and leaves the recordset on the first row, the root.
    EXPECT_EQ(b.myRS().value(QStringLiteral("id")).toInt(), 1);
}

TEST_F(TreebookObject, GetAutoNumDAONamesTheAutoIncrementField)
{
    const QString lib = newLibrary();
    ctreebook b;
    ASSERT_TRUE(b.openDB(lib));
    dao::Database db = b.myDB();
    // The bookmark table reports its auto-increment field as "id", and afterwards the handle
    // passed in is null.
    EXPECT_EQ(b.GetAutoNumDAO(db, QStringLiteral("bookmark")), std::optional<QString>(QStringLiteral("id")));
    EXPECT_TRUE(db.isNull());
    db = b.myDB();
    // The tree table has no auto-increment field, so the answer is an empty string rather than no
    // answer.
    EXPECT_EQ(b.GetAutoNumDAO(db, QStringLiteral("tree")), std::optional<QString>(QString()));
    db = b.myDB();
    EXPECT_EQ(b.GetAutoNumDAO(db, QStringLiteral("nosuch")), std::nullopt);
    // An unknown table gives nullopt and leaves the passed handle set, while the object's own
    // database stays open in every case.
    EXPECT_FALSE(db.isNull());
    EXPECT_TRUE(b.myDB().isOpen());
}

TEST_F(TreebookObject, SettingARecordsetMarksTheObjectOpen)
{
    const QString lib = newLibrary();
    ctreebook owner;
    ASSERT_TRUE(owner.openDB(lib));
    ctreebook borrower;
    EXPECT_FALSE(borrower.openOK());
    // Handing an unopened object the owner's recordsets is enough to make openOK true. Reads then
    // go through the owner's rows, and the next id after the root is 2.
    EXPECT_TRUE(borrower.setMyRS(owner.myRS()));
    EXPECT_TRUE(borrower.setNrRS(owner.nrRS()));
    EXPECT_TRUE(borrower.openOK());
    EXPECT_EQ(borrower.BTByID(1), QStringLiteral("lib"));
    EXPECT_EQ(ctreebookTestAccess::nextID(borrower), 2);
}

TEST_F(TreebookObject, ShowProgressRaisesShowmsgWithTheOwnersHandle)
{
    ctreebook b;
    b.setIhwnd(4242);
    QList<QPair<qintptr, QString>> seen;
    // hwnd and handled are passed by reference. The handled flag this handler writes is what
    // showProgress turns into its 1 or 0.
    QObject::connect(&b, &ctreebook::showmsg, [&](qintptr &hwnd, const QString &text, bool &handled) {
        seen << qMakePair(hwnd, text);
        handled = hwnd == 4242;
    });
    EXPECT_EQ(ctreebookTestAccess::showProgress(b, QStringLiteral("导入 <a.txt>")), 1);
    b.setIhwnd(7);
    EXPECT_EQ(ctreebookTestAccess::showProgress(b, QStringLiteral("x")), 0);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].first, 4242);
    EXPECT_EQ(seen[0].second, QStringLiteral("导入 <a.txt>"));
    // The text goes out only through the signal; msg() stays empty.
    EXPECT_EQ(b.msg(), QString());
}

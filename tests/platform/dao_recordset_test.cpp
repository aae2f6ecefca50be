/*
 * Tests of dao::Recordset over a table of id, pid, text, flag, date, count and binary fields that
 * SetUp builds fresh in a temporary file for each test. Each test opens it with OpenTable, adds
 * rows through add(), and checks Seek on single and two-part indexes, ordering by index including
 * null and case-blind text keys, and walks that stay right while rows change. They also check
 * Bof/Eof, type checks on setValue, engine defaults, chunked binary values, auto-increment ids and
 * refusal after Close. A call that should fail goes through recordsetErrorOf so its dao::ErrorCode
 * can be compared.
 */
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/oledate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Runs f and returns the code of the dao::Error it throws; any other exception propagates.
template <typename F> dao::ErrorCode recordsetErrorOf(F f)
{
    try {
        f();
    } catch (const dao::Error &e) {
        return e.code();
    }
    // Returned when f throws nothing, so a test expecting any other code fails if the call
    // succeeds.
    return dao::ErrorCode::Engine;
}

// A tree-shaped table: id (the primary key), pid, a title of width 10 ("" allowed), a code of width 3 ("" not
// allowed, unique without case), a flag, a date defaulting to now, a count, and a binary value.
class DaoRecordset : public ::testing::Test
{
protected:
    // Owns the database file for the whole test; tests that open a second connection reuse file.
    QTemporaryDir dir;
    QString file;
    dao::Database db;

    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("r.mdb"));
        db = dao::Database::CreateDatabase(file, QString());
        dao::TableDef t = db.CreateTableDef(QStringLiteral("tree"));
        // id, pid and n are dbLong with a default of 0, so a new row reads 0 in them even before
        // Update (see EngineFillsDefaultsIncludingNow).
        const auto longField = [&](const char *name) {
            dao::Field f = t.CreateField(QString::fromLatin1(name), dao::dbLong);
            f.setDefaultValue(QStringLiteral("0"));
            t.appendField(f);
        };
        longField("id");
        longField("pid");
        dao::Field bt = t.CreateField(QStringLiteral("bt"), dao::dbText, 10);
        // bt accepts the empty string and defaults to it; code below does not set AllowZeroLength,
        // so an empty code is refused with ZeroLength while an unset code stays null.
        bt.AllowZeroLength = true;
        bt.setDefaultValue(QString());
        t.appendField(bt);
        t.appendField(t.CreateField(QStringLiteral("code"), dao::dbText, 3));
        t.appendField(t.CreateField(QStringLiteral("flag"), dao::dbBoolean));
        dao::Field dt = t.CreateField(QStringLiteral("dt"), dao::dbDate);
        dt.setDefaultValue(QStringLiteral("Now()"));
        t.appendField(dt);
        longField("n");
        t.appendField(t.CreateField(QStringLiteral("data"), dao::dbLongBinary));
        // Fields lists the indexed fields separated by ';', each with a '+' prefix.
        const auto index = [&](const char *name, const char *fields, bool primary, bool unique) {
            dao::Index ix = t.CreateIndex(QString::fromLatin1(name));
            ix.Fields = QString::fromLatin1(fields);
            ix.Primary = primary;
            ix.Unique = unique;
            t.appendIndex(ix);
        };
        index("primaryKey", "+id", true, true);
        // Orders rows by pid and then id, so all children of one parent sit together, lowest id
        // first.
        index("pid", "+pid;+id", false, false);
        // Unique without case: "ABD" and "Abd" collide in TextKeysCompareWithoutCase.
        index("code", "+code", false, true);
        db.appendTableDef(t);
    }

    // Adds one row and commits it; bt defaults to "t" plus the id, e.g. add(rs, 7, 1) stores "t7",
    // which fits the width of 10 for ids up to nine digits.
    void add(dao::Recordset &rs, int id, int pid, const QString &bt = QString())
    {
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.setValue(QStringLiteral("pid"), pid);
        rs.setValue(QStringLiteral("bt"), bt.isEmpty() ? QStringLiteral("t%1").arg(id) : bt);
        rs.Update();
    }

    // The ids met walking from the current row to the end.
    static QList<int> walk(dao::Recordset &rs)
    {
        QList<int> ids;
        while (!rs.Eof()) {
            ids << rs.value(QStringLiteral("id")).toInt();
            rs.MoveNext();
        }
        return ids;
    }
};
} // namespace

// In pid-index order the rows are (0,1),(1,3),(1,4),(1,7),(2,5),(2,9),(3,2). "=", ">=" and ">"
// land on the first qualifying row, "<" and "<=" on the last: "<" {2} ends at (1,7), so 7; ">="
// {1,5} starts at (1,7); ">" {1,7} moves on to (2,5); "<=" {0,1} finds (0,1). A text key "1" is
// compared as the number 1.
TEST_F(DaoRecordset, SeekOnTheParentIndexLandsOnTheLowestIdAndWalksUp)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    for (const auto &[id, pid] : QList<QPair<int, int>>{{1, 0}, {7, 1}, {3, 1}, {5, 2}, {4, 1}, {9, 2}, {2, 3}})
        add(rs, id, pid);
    rs.setIndex(QStringLiteral("pid"));

    struct Case
    {
        const char *op;
        QVariantList keys;
        // No row has id 0, so 0 cannot be confused with a real match.
        int expected; // 0: no match
    };
    const QList<Case> cases{
        {"=", {1}, 3},  {"=", {2}, 5},     {"=", {4}, 0},     {"=", {1, 4}, 4}, {"=", {1, 5}, 0},
        {">=", {2}, 5}, {">=", {1, 5}, 7}, {">", {1}, 5},     {">", {1, 7}, 5}, {">", {3}, 0},
        {"<", {2}, 7},  {"<=", {1}, 7},    {"<=", {0, 1}, 1}, {"<", {0}, 0},    {"=", {QStringLiteral("1")}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.op)).arg(c.keys.first().toString()).toStdString());
        rs.Seek(QString::fromLatin1(c.op), c.keys);
        EXPECT_EQ(rs.NoMatch(), c.expected == 0);
        if (c.expected) {
            EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), c.expected);
        } else {
            // A failed Seek leaves the recordset at Eof, not on the row it was on.
            EXPECT_TRUE(rs.Eof());
        }
    }
    rs.Seek(QStringLiteral("="), 1);
    QList<int> children;
    // The walk stops at the first row of another pid, which works only because the index keeps
    // siblings together.
    while (!rs.Eof() && rs.value(QStringLiteral("pid")).toInt() == 1) {
        children << rs.value(QStringLiteral("id")).toInt();
        rs.MoveNext();
    }
    EXPECT_EQ(children, (QList<int>{3, 4, 7}));
    // Three keys on a two-field index and the unsupported "<>" operator are both refused.
    EXPECT_EQ(recordsetErrorOf([&] {
                  rs.Seek(QStringLiteral("="), QVariantList{1, 2, 3});
              }),
              dao::ErrorCode::InvalidOperation);
    EXPECT_EQ(recordsetErrorOf([&] { rs.Seek(QStringLiteral("<>"), 1); }), dao::ErrorCode::InvalidOperation);
}

TEST_F(DaoRecordset, TextKeysCompareWithoutCase)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    const QStringList codes{"abc", "ABD", "b", "A"};
    for (int i = 0; i < codes.size(); ++i) {
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), i + 1);
        rs.setValue(QStringLiteral("code"), codes[i]);
        rs.Update();
    }
    rs.setIndex(QStringLiteral("code"));
    rs.Seek(QStringLiteral("="), QStringLiteral("ABC"));
    ASSERT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 1);
    rs.MoveFirst();
    // The code index orders without case: A, abc, ABD, b.
    EXPECT_EQ(walk(rs), (QList<int>{4, 1, 2, 3})); // A, abc, ABD, b
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), 9);
    rs.setValue(QStringLiteral("code"), QStringLiteral("Abd"));
    // "Abd" equals "ABD" without case, so the unique index refuses it; CancelUpdate then drops the
    // pending row and the count stays 4.
    EXPECT_EQ(recordsetErrorOf([&] { rs.Update(); }), dao::ErrorCode::DuplicateKey);
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 4);
}

// Rows 10 to 50 have pid 1 and row 99 has pid 2. At id 20 the other connection adds 15, behind the
// position, and 45, ahead of it, and deletes 30, the next row, and rs deletes its own current row.
// MoveNext from the deleted row 20 then reaches 40, so the walk sees 10, 20, 40, 45, 50 and stops
// at 99.
TEST_F(DaoRecordset, WalkStaysRightWhileRowsChangeUnderIt)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    for (int id = 10; id <= 50; id += 10)
        add(rs, id, 1);
    add(rs, 99, 2);
    // Another connection, as another program would be.
    dao::Database other = dao::Database::OpenDatabase(file);
    dao::Recordset w = other.OpenTable(QStringLiteral("tree"));

    rs.setIndex(QStringLiteral("pid"));
    rs.Seek(QStringLiteral("="), 1);
    QList<int> seen;
    while (!rs.Eof() && rs.value(QStringLiteral("pid")).toInt() == 1) {
        const int id = rs.value(QStringLiteral("id")).toInt();
        seen << id;
        if (id == 20) {
            add(w, 15, 1); // behind the walk: not met
            add(w, 45, 1); // ahead of it: met in order
            w.Seek(QStringLiteral("="), 30);
            w.Delete();  // the next row: skipped
            rs.Delete(); // the current row itself
        }
        rs.MoveNext();
    }
    EXPECT_EQ(seen, (QList<int>{10, 20, 40, 45, 50}));

    // Backwards too, from a deleted row.
    rs.setIndex(QStringLiteral("primaryKey"));
    // The primary index now holds 10, 15, 40, 45, 50, 99; after deleting 45, MovePrevious finds
    // 40.
    rs.Seek(QStringLiteral("="), 45);
    rs.Delete();
    rs.MovePrevious();
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 40);
}

// An empty table is at Bof and Eof together, and both moving and reading fail with
// NoCurrentRecord.
TEST_F(DaoRecordset, BofEofAndCounts)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(recordsetErrorOf([&] { rs.MoveNext(); }), dao::ErrorCode::NoCurrentRecord);
    EXPECT_EQ(recordsetErrorOf([&] { rs.value(QStringLiteral("id")); }), dao::ErrorCode::NoCurrentRecord);
    add(rs, 1, 0);
    add(rs, 2, 0);
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.MoveLast();
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_FALSE(rs.Bof());
    // MovePrevious from past the end comes back to the last row, 2.
    rs.MovePrevious();
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 2);
    rs.MoveFirst();
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_FALSE(rs.Eof());
}

// All checks run against one pending AddNew; a refused setValue does not end it, so the same row
// is completed and stored below.
TEST_F(DaoRecordset, WritesAreCheckedAgainstTheFieldType)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    rs.AddNew();
    struct Case
    {
        const char *field;
        QVariant value;
        dao::ErrorCode code;
    };
    // "01234567890" has 11 characters against a width of 10, and so does the CJK title, whose
    // 10-character form is accepted below: the width counts characters. 2147483648 and -2147483649
    // lie one past each end of the 32-bit range.
    const QList<Case> cases{
        {"bt", QStringLiteral("01234567890"), dao::ErrorCode::FieldTooSmall},
        {"bt", QStringLiteral("中文标题中文标题中文标"), dao::ErrorCode::FieldTooSmall},
        {"code", QString(), dao::ErrorCode::ZeroLength},
        {"n", 2147483648.0, dao::ErrorCode::Overflow},
        {"n", QVariant(qlonglong(-2147483649LL)), dao::ErrorCode::Overflow},
        {"n", QStringLiteral("abc"), dao::ErrorCode::TypeMismatch},
        {"dt", QStringLiteral("not a date"), dao::ErrorCode::TypeMismatch},
        {"nosuch", 1, dao::ErrorCode::NotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(recordsetErrorOf([&] { rs.setValue(QString::fromLatin1(c.field), c.value); }), c.code);
    }
    // What fits goes in.
    rs.setValue(QStringLiteral("id"), 1);
    rs.setValue(QStringLiteral("bt"), QStringLiteral("中文标题中文标题中文"));
    // -2147483647 - 1 is the lowest 32-bit value, written this way so the literal stays an int.
    rs.setValue(QStringLiteral("n"), -2147483647 - 1);
    rs.setValue(QStringLiteral("flag"), QVariant());
    rs.Update();
    rs.MoveFirst();
    EXPECT_EQ(rs.value(QStringLiteral("bt")).toString(), QStringLiteral("中文标题中文标题中文"));
    EXPECT_EQ(rs.value(QStringLiteral("n")).toInt(), -2147483647 - 1);
    // The null written to flag reads back as false, while the unset code and data stay null.
    EXPECT_EQ(rs.value(QStringLiteral("flag")), QVariant(false));
    EXPECT_TRUE(rs.value(QStringLiteral("code")).isNull());
    EXPECT_TRUE(rs.value(QStringLiteral("data")).isNull());
    // After Update no AddNew or Edit is pending, so even a fitting value is refused.
    EXPECT_EQ(recordsetErrorOf([&] { rs.setValue(QStringLiteral("bt"), QStringLiteral("x")); }),
              dao::ErrorCode::InvalidOperation); // no AddNew or Edit
}

TEST_F(DaoRecordset, EngineFillsDefaultsIncludingNow)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    // Two seconds of slack each side leaves room for the moment at which the engine fills Now().
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    rs.AddNew();
    // The default shows on the pending row before Update.
    EXPECT_EQ(rs.value(QStringLiteral("n")).toInt(), 0);
    rs.setValue(QStringLiteral("id"), 1);
    rs.Update();
    rs.MoveFirst();
    const QDateTime dt = rs.value(QStringLiteral("dt")).toDateTime();
    EXPECT_GE(dt, before);
    EXPECT_LE(dt, QDateTime::currentDateTime().addSecs(2));
    EXPECT_EQ(rs.value(QStringLiteral("bt")).toString(), QString());
    EXPECT_EQ(rs.value(QStringLiteral("pid")).toInt(), 0);

    rs.Edit();
    const QDateTime when(QDate(1999, 12, 31), QTime(23, 59, 58));
    rs.setValue(QStringLiteral("dt"), when);
    rs.Update();
    // Read without a move: after Update the recordset is still on the edited row.
    EXPECT_EQ(rs.value(QStringLiteral("dt")).toDateTime(), when);
}

TEST_F(DaoRecordset, ChunksReplaceThenAppend)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    rs.AddNew();
    rs.setValue(QStringLiteral("id"), 1);
    rs.AppendChunk(QStringLiteral("data"), QByteArray("abc"));
    // The explicit size 3 keeps the leading NUL byte, so the value becomes the 6 bytes "abc\0de".
    rs.AppendChunk(QStringLiteral("data"), QByteArray("\0de", 3));
    rs.Update();
    rs.MoveFirst();
    EXPECT_EQ(rs.FieldSize(QStringLiteral("data")), 6);
    EXPECT_EQ(rs.GetChunk(QStringLiteral("data"), 0, 6), QByteArray("abc\0de", 6));
    // GetChunk takes an offset and a length: offset 2, length 2 gives "c\0"; offset 10 lies past
    // the 6 bytes and gives an empty array.
    EXPECT_EQ(rs.GetChunk(QStringLiteral("data"), 2, 2), QByteArray("c\0", 2));
    EXPECT_EQ(rs.GetChunk(QStringLiteral("data"), 10, 2), QByteArray());
    rs.Edit();
    // The first AppendChunk of a new Edit replaces the stored value instead of adding to it,
    // leaving only "new".
    rs.AppendChunk(QStringLiteral("data"), QByteArray("new"));
    rs.Update();
    EXPECT_EQ(rs.GetChunk(QStringLiteral("data"), 0, rs.FieldSize(QStringLiteral("data"))), QByteArray("new"));
    EXPECT_EQ(recordsetErrorOf([&] {
                  rs.Edit();
                  // n is a dbLong field, so chunks are refused with TypeMismatch.
                  rs.AppendChunk(QStringLiteral("n"), QByteArray("1"));
              }),
              dao::ErrorCode::TypeMismatch);
}

// All four rows have pid 1; Seek {1,2} lands on id 2. Setting pid to 5 moves it to the end of the
// index, after (1,4). The position follows the row, so MovePrevious then reaches 4.
TEST_F(DaoRecordset, EditThatChangesTheKeyKeepsThePositionOnTheRow)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    for (int id = 1; id <= 4; ++id)
        add(rs, id, 1);
    rs.setIndex(QStringLiteral("pid"));
    rs.Seek(QStringLiteral("="), QVariantList{1, 2});
    rs.Edit();
    rs.setValue(QStringLiteral("pid"), 5);
    rs.Update();
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 2);
    EXPECT_EQ(rs.value(QStringLiteral("pid")).toInt(), 5);
    rs.MovePrevious();
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 4);
}

TEST_F(DaoRecordset, ClosedRecordsetAndClosedDatabaseRefuseWork)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    add(rs, 1, 0);
    // A copy shares the underlying recordset: closing rs also stops same.
    dao::Recordset same = rs;
    rs.Close();
    EXPECT_EQ(recordsetErrorOf([&] { same.MoveFirst(); }), dao::ErrorCode::InvalidOperation);
    dao::Recordset again = db.OpenTable(QStringLiteral("tree"));
    // Closing the database stops its open recordsets and any further OpenTable.
    db.Close();
    EXPECT_EQ(recordsetErrorOf([&] { again.MoveFirst(); }), dao::ErrorCode::InvalidOperation);
    EXPECT_EQ(recordsetErrorOf([&] { db.OpenTable(QStringLiteral("tree")); }), dao::ErrorCode::InvalidOperation);
}

TEST_F(DaoRecordset, AutoIncrementIdIsGivenByTheEngine)
{
    dao::TableDef t = db.CreateTableDef(QStringLiteral("marks"));
    dao::Field id = t.CreateField(QStringLiteral("id"), dao::dbLong);
    // The engine assigns id and refuses any value written to it.
    id.Attributes |= dao::dbAutoIncrField;
    t.appendField(id);
    dao::Field name = t.CreateField(QStringLiteral("name"), dao::dbText, 20);
    name.AllowZeroLength = true;
    t.appendField(name);
    dao::Index pk = t.CreateIndex(QStringLiteral("primaryKey"));
    pk.Fields = QStringLiteral("+id");
    pk.Primary = pk.Unique = true;
    t.appendIndex(pk);
    db.appendTableDef(t);
    dao::Recordset rs = db.OpenTable(QStringLiteral("marks"));
    for (int i = 0; i < 3; ++i) {
        rs.AddNew();
        rs.setValue(QStringLiteral("name"), QStringLiteral("m%1").arg(i));
        rs.Update();
        // LastModified gives the new row's id: 1, 2, 3.
        EXPECT_EQ(rs.LastModified(), i + 1);
    }
    rs.MoveLast();
    rs.Delete();
    rs.AddNew();
    // The refused write does not cancel AddNew, so the Update below still adds a row.
    EXPECT_EQ(recordsetErrorOf([&] { rs.setValue(QStringLiteral("id"), 3); }), dao::ErrorCode::InvalidOperation);
    rs.Update();
    EXPECT_EQ(rs.LastModified(), 4); // never reused
}

// Null pids sort ahead of 0 in the pid index: (null,4),(null,5),(0,2),(1,1),(1,3), walked forwards
// and then in reverse.
TEST_F(DaoRecordset, RowsWithNullKeysAreWalkedBothWays)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    add(rs, 1, 1);
    add(rs, 2, 0);
    add(rs, 3, 1);
    for (int id : {4, 5}) {
        rs.AddNew();
        rs.setValue(QStringLiteral("id"), id);
        rs.setValue(QStringLiteral("pid"), QVariant());
        rs.Update();
    }
    rs.setIndex(QStringLiteral("pid"));
    rs.MoveFirst();
    EXPECT_EQ(walk(rs), (QList<int>{4, 5, 2, 1, 3}));
    rs.MoveLast();
    QList<int> back;
    while (!rs.Bof()) {
        back << rs.value(QStringLiteral("id")).toInt();
        rs.MovePrevious();
    }
    EXPECT_EQ(back, (QList<int>{3, 1, 2, 5, 4}));
}

// The other connection deletes row 1 while rs holds a pending Edit on it. Update then fails with
// NoCurrentRecord, and MoveNext from the vanished row still reaches row 2.
TEST_F(DaoRecordset, EditOfARowDeletedElsewhereFails)
{
    dao::Recordset rs = db.OpenTable(QStringLiteral("tree"));
    add(rs, 1, 0);
    add(rs, 2, 0);
    rs.Seek(QStringLiteral("="), 1);
    rs.Edit();
    rs.setValue(QStringLiteral("bt"), QStringLiteral("changed"));
    dao::Database other = dao::Database::OpenDatabase(file);
    other.Execute(QStringLiteral("DELETE FROM tree WHERE id = 1"));
    EXPECT_EQ(recordsetErrorOf([&] { rs.Update(); }), dao::ErrorCode::NoCurrentRecord);
    EXPECT_EQ(rs.RecordCount(), 1);
    rs.MoveNext();
    EXPECT_EQ(rs.value(QStringLiteral("id")).toInt(), 2);
}

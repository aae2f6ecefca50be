/*
 * Checks the answer normaliser and the answer database, each test with a fresh temporary folder
 * set as the app path, so that ModTKtest::answerDBPath points at a file inside that folder. One
 * file holds a table for each title. Rows are keyed by (qid, qbookid), and a later save for the
 * same key replaces the earlier answer and day. Titles that clash with reserved tables are
 * refused. A file not made by the database is left byte for byte. Read, write, sync and rename
 * faults from IoFaultScope must fail with a reason and never leave a broken file at the database's
 * name.
 */
#include "browser/quiz/ModTKtest.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/iofault.h"
#include "store/answerDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// SetUp must set the app path before any answerDatabase opens. TearDown clears it so that no later
// test writes into this test's folder after the folder is removed.
class AnswerDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
    }
    void TearDown() override { platform::setAppPath(QString()); }

    // rightAnswer is always "b". Only the four fields that rows() prints vary between records.
    static answerRecord record(qint32 qid, qint32 qbookid, const QString &answer, int rn)
    {
        answerRecord r;
        r.qid = qid;
        r.qbookid = qbookid;
        r.rightAnswer = QStringLiteral("b");
        r.yourAnswer = answer;
        r.rn = rn;
        return r;
    }
    // (qid, qbookid, youranswer, rn) of a day's rows, in the query's order.
    static QStringList rows(const answerDatabase &db, qint32 day)
    {
        // A failed read is only reported, not fatal. Each row prints as qid/qbookid/answer/rn, so
        // (1, 7, "b", 1) gives "1/7/b/1".
        const readResult<QList<answerRecord>> r = db.answersOfDay(day);
        EXPECT_FALSE(r.isFailed()) << r.reason().toStdString();
        QStringList out;
        for (const answerRecord &a : r.value())
            out << QStringLiteral("%1/%2/%3/%4").arg(a.qid).arg(a.qbookid).arg(a.yourAnswer).arg(a.rn);
        return out;
    }
    QTemporaryDir dir;
};
} // namespace

TEST(NormalizeAnswer, MapsEveryListedCharacter)
{
    const struct
    {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"3×4＝12", u"3x4=12"}, {u"X ≥ 3", u"x>=3"}, {u"A　B", u"ab"},
        {u"a\tb\nc", u"abc"},    {u"", u""},          {u"  ", u""},
        {u"1，2；3", u"1,2,3"},  {u"a;b", u"a;b"}, // the ASCII semicolon stays
        {u"√×*", u"vxx"},        {u"6÷2", u"6/2"},    {u"＞＜﹥﹤", u"><><"},
        {u"﹢﹣＋－", u"+-+-"},  {u"≠≤≥", u"<><=>="}, {u"ＡＢ１", u"ａｂ１"}, // full-width letters are only lower-cased
        {u"ABC", u"abc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModTKtest::normalizeAnswer(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
    // A full-width semicolon matches a comma, never an ASCII semicolon.
    EXPECT_EQ(ModTKtest::normalizeAnswer(QStringLiteral("a；b")), ModTKtest::normalizeAnswer(QStringLiteral("A, B")));
    // "a；b" and "A, B" both become "a,b", the second by dropping its space and lower-casing. "a;b"
    // stays as it is, so the two cannot match.
    EXPECT_NE(ModTKtest::normalizeAnswer(QStringLiteral("a；b")), ModTKtest::normalizeAnswer(QStringLiteral("a;b")));
}

TEST_F(AnswerDBTest, OpenCreatesTheDatabaseAndTableWithItsLayout)
{
    answerDatabase answers;
    // Opening with a title makes the file at the app path and a table of that name.
    const readResult<bool> opened = answers.open(QStringLiteral("物理题库"));
    ASSERT_TRUE(opened.ok()) << opened.reason().toStdString();
    EXPECT_EQ(ModTKtest::answerDBPath(), dir.filePath(QStringLiteral("题库答题.mdb")));
    dao::Database db = dao::Database::OpenDatabaseReadOnly(ModTKtest::answerDBPath());
    EXPECT_EQ(db.property(QStringLiteral("Locale")).Value.toString(),
              QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0"));
    const dao::TableDef t = db.tableDef(QStringLiteral("物理题库"));
    QStringList names;
    for (const dao::Field &f : t.Fields())
        names << f.Name;
    // The fields are listed in the order they were created, with id first.
    EXPECT_EQ(names, (QStringList{"id", "qid", "qbookid", "rightanswer", "youranswer", "rn", "adate"}));
    bool found = false;
    for (const dao::Index &ix : t.Indexes())
        if (ix.Name == QLatin1String("primaryKey")) {
            found = true;
            EXPECT_TRUE(ix.Primary && ix.Unique);
            EXPECT_EQ(ix.columns(), (QStringList{"qid", "qbookid"}));
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(t.propertyValue(QStringLiteral("ZelvaneLibID")).toInt(), 9018);
    EXPECT_EQ(t.propertyValue(QStringLiteral("ZELVtableType")).toInt(), 91);
    // The table carries exactly these five properties, in this order.
    EXPECT_EQ(t.propertyNames(),
              (QStringList{"ZelvaneLibID", "ZelvaneLibDT", "ZELVuser", "ZELVpassword", "ZELVtableType"}));
    db.Close();
    // Existing table: not replaced unless asked; another letter case is the same table.
    const writeOutcome kept = answers.createTable(QStringLiteral("物理题库"), false);
    // With replacement off, an existing table counts as done and drops no rows (count 0).
    EXPECT_TRUE(kept.complete());
    EXPECT_EQ(kept.count(), 0);
    EXPECT_TRUE(answers.hasTable(QStringLiteral("物理题库")).value());
    answers.close();
    answerDatabase again;
    // "Lib", "LIB" and "lib" all name one table, so the row saved through "Lib" is read back
    // through "LIB".
    ASSERT_TRUE(again.open(QStringLiteral("Lib")).ok());
    ASSERT_TRUE(again.save(record(1, 5, QStringLiteral("b"), 1), QDate(2024, 3, 1)).complete());
    again.close();
    answerDatabase upper;
    ASSERT_TRUE(upper.open(QStringLiteral("LIB")).ok());
    EXPECT_EQ(rows(upper, 20240301), QStringList{"1/5/b/1"});
    // Replacing starts the table anew.
    EXPECT_EQ(upper.createTable(QStringLiteral("lib"), true).count(), 1);
    EXPECT_TRUE(rows(upper, 20240301).isEmpty());
    // The table opened anew takes records again.
    EXPECT_TRUE(upper.save(record(2, 5, QStringLiteral("c"), 0), QDate(2024, 3, 1)).complete());
    EXPECT_EQ(rows(upper, 20240301), QStringList{"2/5/c/0"});
}

TEST_F(AnswerDBTest, OneRecordPerQuestionPositionWithTheLaterAnswerAndDay)
{
    answerDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral("lib")).ok());
    const QDate d1(2024, 1, 31), d2(2024, 2, 1);
    ASSERT_TRUE(db.save(record(2, 7, QStringLiteral("a"), 0), d1).complete());
    ASSERT_TRUE(db.save(record(1, 9, QStringLiteral("c"), 0), d1).complete());
    ASSERT_TRUE(db.save(record(1, 7, QStringLiteral("b"), 1), d1).complete()); // same item, other pool place
    // A day's rows come back ordered by qid, then qbookid: (1,7), (1,9), (2,7).
    EXPECT_EQ(rows(db, 20240131), (QStringList{"1/7/b/1", "1/9/c/0", "2/7/a/0"}));
    // Saving (2,7) again on the next day moves that row to Feb 1, with answer "b" and rn 1,
    // instead of adding a second row.
    ASSERT_TRUE(db.save(record(2, 7, QStringLiteral("b"), 1), d2).complete());
    EXPECT_EQ(rows(db, 20240131), (QStringList{"1/7/b/1", "1/9/c/0"}));
    EXPECT_EQ(rows(db, 20240201), QStringList{"2/7/b/1"});
    // The database numbers its records.
    dao::Database raw = dao::Database::OpenDatabaseReadOnly(ModTKtest::answerDBPath());
    dao::Snapshot ids = raw.OpenRecordset(QStringLiteral("SELECT id FROM lib ORDER BY id"));
    QList<int> got;
    for (; !ids.Eof(); ids.MoveNext())
        got << ids.value(0).toInt();
    ids.Close();
    raw.Close();
    // Three keys give ids 1, 2 and 3. No fourth id appears, so the replacing save took no new
    // number.
    EXPECT_EQ(got, (QList<int>{1, 2, 3}));

    const writeOutcome cleared = db.deleteAll();
    EXPECT_TRUE(cleared.complete());
    EXPECT_EQ(cleared.count(), 3);
    EXPECT_TRUE(rows(db, 20240131).isEmpty());
    // After deleteAll a day with no rows reads as not there, which is different from a failed
    // read.
    EXPECT_TRUE(db.answersOfDay(20240201).isNotThere());
    // The day number is yyyymmdd: 5 Dec 2026 gives 20261205.
    EXPECT_EQ(ModTKtest::dayNumber(QDate(2026, 12, 5)), 20261205);
}

TEST_F(AnswerDBTest, HostileTitlesTouchOnlyTheirOwnTable)
{
    answerDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral("other")).ok());
    ASSERT_TRUE(db.save(record(1, 1, QStringLiteral("keep"), 1), QDate(2024, 1, 1)).complete());
    db.close();
    // Quotes, brackets and SQL text are used as table names. Each must only ever touch its own
    // table.
    const QString titles[] = {QStringLiteral("it's \"q\""), QStringLiteral("a]b"),
                              QStringLiteral("x; DROP TABLE other;--"), QStringLiteral("other]; DELETE FROM [other")};
    for (const QString &t : titles) {
        answerDatabase h;
        ASSERT_TRUE(h.open(t).ok()) << t.toStdString();
        ASSERT_TRUE(h.save(record(1, 1, t, 0), QDate(2024, 1, 1)).complete()) << t.toStdString();
        EXPECT_EQ(rows(h, 20240101), QStringList{"1/1/" + t + "/0"}) << t.toStdString();
        EXPECT_EQ(h.deleteAll().count(), 1) << t.toStdString();
        h.close();
    }
    // Metadata and sqlite table names, in any letter case, are refused by open with a reason.
    // deleteAll on a database that was never opened also fails.
    for (const char *bad : {"dao_fields", "DAO_Properties", "dao_indexes", "sqlite_master", "SQLITE_sequence", ""}) {
        answerDatabase refused;
        const readResult<bool> r = refused.open(QString::fromLatin1(bad));
        EXPECT_TRUE(r.isFailed()) << bad;
        EXPECT_FALSE(refused.isOpen()) << bad;
        EXPECT_FALSE(r.reason().isEmpty()) << bad;
        EXPECT_FALSE(refused.deleteAll().complete()) << bad;
    }
    answerDatabase check;
    ASSERT_TRUE(check.open(QStringLiteral("other")).ok());
    EXPECT_EQ(rows(check, 20240101), QStringList{"1/1/keep/1"});
    // Replacing a reserved table is refused too. The count below shows the metadata rows for
    // "other" are still there.
    EXPECT_FALSE(check.createTable(QStringLiteral("dao_fields"), true).complete());
    check.close();
    dao::Database raw = dao::Database::OpenDatabaseReadOnly(ModTKtest::answerDBPath());
    EXPECT_GT(raw.OpenRecordset(QStringLiteral("SELECT count(*) FROM dao_fields WHERE tbl='other'")).value(0).toInt(),
              0);
}

TEST_F(AnswerDBTest, AFileThatIsNotOursIsAFailureAndStaysAsItWas)
{
    // 4096 bytes, zero except for a text at offset 4: a file this database did not make.
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    const QString path = ModTKtest::answerDBPath();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jet);
    }
    answerDatabase db;
    const readResult<bool> r = db.open(QStringLiteral("lib"));
    EXPECT_TRUE(r.isFailed());
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(r.reason().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed open must not rewrite or truncate the foreign file.
    EXPECT_EQ(f.readAll(), jet);
}

// The answer database is made whole under another name and takes its own only once it is on the disk: a disk that
// fails while it is made leaves no file at its name (which would not open the next time), and says why.
TEST_F(AnswerDBTest, ADiskThatFailsWhileTheFileIsMadeLeavesNothingAtItsNameAndSaysWhy)
{
    using platform::IoFault;
    const struct
    {
        IoFault::Op op;
        int error;
    } cases[] = {{IoFault::Write, ENOSPC}, {IoFault::Write, EIO}, {IoFault::Sync, EIO}, {IoFault::Rename, EIO}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " errno " << c.error);
        QString why;
        {
            // The fault applies inside dir.path() and ends with the scope at the closing brace.
            platform::IoFaultScope scope({c.op, 1, c.error, true, dir.path()});
            answerDatabase db;
            why = db.open(QStringLiteral("题库")).reason();
            // This must fire, or the case would check nothing.
            ASSERT_TRUE(IoFault::fired());
            EXPECT_FALSE(db.isOpen());
        }
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(ModTKtest::answerDBPath()));
        // Neither the database's name nor any temporary file from the failed try is left in the
        // folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList())
            << "nothing of the try is left";
        // With room again the file is made and used.
        answerDatabase db;
        why = db.open(QStringLiteral("题库")).reason();
        ASSERT_TRUE(db.isOpen()) << why.toStdString();
        EXPECT_TRUE(db.hasTable(QStringLiteral("题库")).value());
        db.close();
        // The file is removed so the next case starts with no database again.
        ASSERT_TRUE(QFile::remove(ModTKtest::answerDBPath()));
    }
}

// A disk that fails to read under the answer database: every reader and writer answers the failure with its reason,
// and a day's list that could not be read is no day without answers.
TEST_F(AnswerDBTest, AFailedReadIsAResultWithItsReason)
{
    using platform::IoFault;
    answerDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral("lib")).ok());
    const QDate day(2024, 5, 6);
    ASSERT_TRUE(db.save(record(1, 3, QStringLiteral("a"), 1), day).complete());
    {
        // Another program writes into the file, so the next read of this connection goes to the disk.
        answerDatabase other;
        ASSERT_TRUE(other.open(QStringLiteral("别的书库")).ok());
        ASSERT_TRUE(other.save(record(1, 1, QStringLiteral("x"), 0), day).complete());
    }
    {
        // The fault applies only to reads of the answer file itself.
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, ModTKtest::answerDBPath()});
        const readResult<QList<answerRecord>> listed = db.answersOfDay(answerDatabase::dayNumber(day));
        EXPECT_TRUE(listed.isFailed());
        EXPECT_EQ(listed.reason(), QStringLiteral("磁盘读写错误"));
        const writeOutcome saved = db.save(record(2, 3, QStringLiteral("b"), 0), day);
        EXPECT_EQ(saved.outcome(), writeOutcome::failed);
        EXPECT_EQ(saved.reason(), QStringLiteral("磁盘读写错误"));
        const writeOutcome cleared = db.deleteAll();
        EXPECT_FALSE(cleared.complete());
        EXPECT_EQ(cleared.reason(), QStringLiteral("磁盘读写错误"));
        const readResult<bool> there = db.hasTable(QStringLiteral("lib"));
        EXPECT_TRUE(there.isFailed());
        answerDatabase late;
        const readResult<bool> opened = late.open(QStringLiteral("lib"));
        // A connection opened while reads fail also fails, with a reason, and stays closed.
        EXPECT_TRUE(opened.isFailed());
        EXPECT_FALSE(opened.reason().isEmpty());
        EXPECT_FALSE(late.isOpen());
        EXPECT_TRUE(IoFault::fired());
    }
    // The disk reads again: the record stored before is there, and nothing else of the failed calls.
    EXPECT_EQ(rows(db, answerDatabase::dayNumber(day)), QStringList{"1/3/a/1"});
    EXPECT_TRUE(db.save(record(2, 3, QStringLiteral("b"), 0), day).complete());
    EXPECT_EQ(rows(db, answerDatabase::dayNumber(day)), (QStringList{"1/3/a/1", "2/3/b/0"}));
}

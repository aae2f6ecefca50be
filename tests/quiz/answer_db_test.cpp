#include "browser/quiz/ModTKtest.h"
#include "platform/apppath.h"
#include "platform/db/Error.h"
#include "platform/iofault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
class AnswerDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
    }
    void TearDown() override { platform::setAppPath(QString()); }

    static QuestionRecord record(qint32 qid, qint32 qbookid, const QString &answer, int rn)
    {
        QuestionRecord r;
        r.qid = qid;
        r.qbookid = qbookid;
        r.rightAnswer = QStringLiteral("b");
        r.yourAnswer = answer;
        r.rn = rn;
        return r;
    }
    // (qid, qbookid, youranswer, adate) of a day's rows, in the query's order.
    static QStringList rows(const dao::Database &db, const QString &table, qint32 day)
    {
        dao::Snapshot s = ModTKtest::answersOfDay(db, table, day);
        QStringList out;
        for (; !s.Eof(); s.MoveNext())
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(s.value(QStringLiteral("qid")).toInt())
                       .arg(s.value(QStringLiteral("qbookid")).toInt())
                       .arg(s.value(QStringLiteral("youranswer")).toString())
                       .arg(s.value(QStringLiteral("rn")).toInt());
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
    EXPECT_NE(ModTKtest::normalizeAnswer(QStringLiteral("a；b")), ModTKtest::normalizeAnswer(QStringLiteral("a;b")));
}

TEST_F(AnswerDBTest, OpenCreatesTheDatabaseAndTableWithItsLayout)
{
    QString err;
    dao::Database db = ModTKtest::openAnswerDB(QStringLiteral("物理题库"), &err);
    ASSERT_FALSE(db.isNull()) << err.toStdString();
    EXPECT_EQ(ModTKtest::answerDBPath(), dir.filePath(QStringLiteral("题库答题.mdb")));
    EXPECT_EQ(db.property(QStringLiteral("Locale")).Value.toString(),
              QStringLiteral(";LANGID=0x0804;CP=936;COUNTRY=0"));
    const dao::TableDef t = db.tableDef(QStringLiteral("物理题库"));
    QStringList names;
    for (const dao::Field &f : t.Fields())
        names << f.Name;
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
    EXPECT_EQ(t.propertyNames(),
              (QStringList{"ZelvaneLibID", "ZelvaneLibDT", "ZELVuser", "ZELVpassword", "ZELVtableType"}));
    // Existing table: not replaced unless asked; another letter case is the same table.
    EXPECT_FALSE(ModTKtest::createAnswerTable(db, QStringLiteral("物理题库"), false));
    EXPECT_TRUE(ModTKtest::answerTableExists(db, QStringLiteral("物理题库")));
    db.Close();
    dao::Database again = ModTKtest::openAnswerDB(QStringLiteral("Lib"));
    dao::Recordset rs = again.OpenTable(QStringLiteral("Lib"));
    ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(1, 5, QStringLiteral("b"), 1), QDate(2024, 3, 1)));
    rs.Close();
    again.Close();
    dao::Database upper = ModTKtest::openAnswerDB(QStringLiteral("LIB"));
    ASSERT_FALSE(upper.isNull());
    EXPECT_EQ(rows(upper, QStringLiteral("LIB"), 20240301), QStringList{"1/5/b/1"});
    // Replacing starts the table anew.
    EXPECT_TRUE(ModTKtest::createAnswerTable(upper, QStringLiteral("lib"), true));
    EXPECT_TRUE(rows(upper, QStringLiteral("lib"), 20240301).isEmpty());
}

TEST_F(AnswerDBTest, OneRecordPerQuestionPositionWithTheLaterAnswerAndDay)
{
    dao::Database db = ModTKtest::openAnswerDB(QStringLiteral("lib"));
    ASSERT_FALSE(db.isNull());
    dao::Recordset rs = db.OpenTable(QStringLiteral("lib"));
    const QDate d1(2024, 1, 31), d2(2024, 2, 1);
    ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(2, 7, QStringLiteral("a"), 0), d1));
    ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(1, 9, QStringLiteral("c"), 0), d1));
    ASSERT_TRUE(
        ModTKtest::saveAnswerRecord(rs, record(1, 7, QStringLiteral("b"), 1), d1)); // same item, other pool place
    EXPECT_EQ(rows(db, QStringLiteral("lib"), 20240131), (QStringList{"1/7/b/1", "1/9/c/0", "2/7/a/0"}));
    ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(2, 7, QStringLiteral("b"), 1), d2));
    EXPECT_EQ(rows(db, QStringLiteral("lib"), 20240131), (QStringList{"1/7/b/1", "1/9/c/0"}));
    EXPECT_EQ(rows(db, QStringLiteral("lib"), 20240201), QStringList{"2/7/b/1"});
    EXPECT_EQ(rs.RecordCount(), 3);
    // The database numbers its records.
    dao::Snapshot ids = db.OpenRecordset(QStringLiteral("SELECT id FROM lib ORDER BY id"));
    QList<int> got;
    for (; !ids.Eof(); ids.MoveNext())
        got << ids.value(0).toInt();
    EXPECT_EQ(got, (QList<int>{1, 2, 3}));

    EXPECT_EQ(ModTKtest::deleteAllAnswers(db, QStringLiteral("lib")), 3);
    rs.Requery();
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(ModTKtest::dayNumber(QDate(2026, 12, 5)), 20261205);
}

TEST_F(AnswerDBTest, HostileTitlesTouchOnlyTheirOwnTable)
{
    dao::Database db = ModTKtest::openAnswerDB(QStringLiteral("other"));
    ASSERT_FALSE(db.isNull());
    {
        dao::Recordset rs = db.OpenTable(QStringLiteral("other"));
        ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(1, 1, QStringLiteral("keep"), 1), QDate(2024, 1, 1)));
    }
    db.Close();
    const QString titles[] = {QStringLiteral("it's \"q\""), QStringLiteral("a]b"),
                              QStringLiteral("x; DROP TABLE other;--"), QStringLiteral("other]; DELETE FROM [other")};
    for (const QString &t : titles) {
        dao::Database h = ModTKtest::openAnswerDB(t);
        ASSERT_FALSE(h.isNull()) << t.toStdString();
        dao::Recordset rs = h.OpenTable(t);
        ASSERT_TRUE(ModTKtest::saveAnswerRecord(rs, record(1, 1, t, 0), QDate(2024, 1, 1))) << t.toStdString();
        rs.Close();
        EXPECT_EQ(rows(h, t, 20240101), QStringList{"1/1/" + t + "/0"}) << t.toStdString();
        EXPECT_EQ(ModTKtest::deleteAllAnswers(h, t), 1) << t.toStdString();
        h.Close();
    }
    for (const char *bad : {"dao_fields", "DAO_Properties", "dao_indexes", "sqlite_master", "SQLITE_sequence", ""}) {
        QString err;
        EXPECT_TRUE(ModTKtest::openAnswerDB(QString::fromLatin1(bad), &err).isNull()) << bad;
        EXPECT_FALSE(err.isEmpty()) << bad;
    }
    dao::Database check = ModTKtest::openAnswerDB(QStringLiteral("other"));
    EXPECT_EQ(rows(check, QStringLiteral("other"), 20240101), QStringList{"1/1/keep/1"});
    EXPECT_EQ(ModTKtest::deleteAllAnswers(check, QStringLiteral("dao_fields")), -1);
    EXPECT_FALSE(ModTKtest::createAnswerTable(check, QStringLiteral("dao_fields"), true));
    EXPECT_GT(check.OpenRecordset(QStringLiteral("SELECT count(*) FROM dao_fields WHERE tbl='other'")).value(0).toInt(),
              0);
}

TEST_F(AnswerDBTest, AFileThatIsNotOursIsAFailureAndStaysAsItWas)
{
    QByteArray jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    const QString path = ModTKtest::answerDBPath();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jet);
    }
    QString err;
    EXPECT_TRUE(ModTKtest::openAnswerDB(QStringLiteral("lib"), &err).isNull());
    EXPECT_FALSE(err.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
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
            platform::IoFaultScope scope({c.op, 1, c.error, true, dir.path()});
            dao::Database db = ModTKtest::openAnswerDB(QStringLiteral("题库"), &why);
            ASSERT_TRUE(IoFault::fired());
            EXPECT_TRUE(db.isNull());
        }
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(QFile::exists(ModTKtest::answerDBPath()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList())
            << "nothing of the try is left";
        // With room again the file is made and used.
        dao::Database db = ModTKtest::openAnswerDB(QStringLiteral("题库"), &why);
        ASSERT_FALSE(db.isNull()) << why.toStdString();
        EXPECT_TRUE(ModTKtest::answerTableExists(db, QStringLiteral("题库")));
        db.Close();
        ASSERT_TRUE(QFile::remove(ModTKtest::answerDBPath()));
    }
}

// The practice window on a disk that fails under its answer database: an answer that was not stored says so
// with the reason, the records stored before stay, the database stays sound, and the day's list shows only
// what is really there.
#include "browser/quiz/Form试题库答题.h"
#include "browser/quiz/ModTKtest.h"
#include "platform/apppath.h"
#include "platform/db/Database.h"
#include "platform/iofault.h"
#include "store/libverify.h"

#include "crashcopy.h"
#include "quizlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using platform::IoFault;

namespace {
struct practiceFault
{
    IoFault::Op op;
    int nth;
    int error;
};

QString practiceCaseName(const practiceFault &c)
{
    static const char *const ops[] = {"write", "sync", "truncate", "rename"};
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(ops[c.op]))
        .arg(c.nth)
        .arg(c.error == ENOSPC ? "ENOSPC" : "EIO");
}

class PracticeWindowFault : public quizlibrary::QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        Form试题库答题::resetCounts();
        const qint32 ch = chapter(QStringLiteral("第一章"));
        textQuestion(ch, QStringLiteral("一"), QStringLiteral("1"));
        textQuestion(ch, QStringLiteral("二"), QStringLiteral("2"));
        textQuestion(ch, QStringLiteral("三"), QStringLiteral("3"));
        chapterId = ch;
    }
    void TearDown() override
    {
        IoFault::disarm();
        form.reset();
        QuizTest::TearDown();
    }

    void open()
    {
        form = std::make_unique<Form试题库答题>();
        form->cbook = &book;
        form->bookID = chapterId;
        form->show();
        QApplication::processEvents();
    }
    // Answers the question shown with its right answer (the title is the question's text, "一" → "1").
    void answerRight()
    {
        static const QHash<QString, QString> right = {{QStringLiteral("一"), QStringLiteral("1")},
                                                      {QStringLiteral("二"), QStringLiteral("2")},
                                                      {QStringLiteral("三"), QStringLiteral("3")}};
        form->Text2->setText(right.value(form->Label9->text()));
        QTest::keyClick(form->Text2, Qt::Key_Return);
    }
    void next() { QTest::mouseClick(form->Command1, Qt::LeftButton); }
    QString panel() const { return form->panelText(1); }

    // The records of today as "qid/yourAnswer", read from the file through a connection of their own.
    QStringList storedRecords()
    {
        answerDatabase db;
        const readResult<bool> opened = db.open(QStringLiteral("题库"));
        EXPECT_TRUE(opened.ok()) << opened.reason().toStdString();
        QStringList out;
        if (!db.isOpen())
            return out;
        const readResult<QList<answerRecord>> r = db.answersOfDay(ModTKtest::dayNumber(QDate::currentDate()));
        EXPECT_FALSE(r.isFailed()) << r.reason().toStdString();
        for (const answerRecord &a : r.value())
            out << QStringLiteral("%1/%2").arg(a.qid).arg(a.yourAnswer);
        db.close();
        dao::Database raw = dao::Database::OpenDatabaseReadOnly(ModTKtest::answerDBPath());
        EXPECT_EQ(raw.OpenRecordset(QStringLiteral("PRAGMA integrity_check")).value(0).toString(),
                  QStringLiteral("ok"));
        raw.Close();
        return out;
    }

    qint32 chapterId = 0;
    std::unique_ptr<Form试题库答题> form;
};

const QList<practiceFault> kPracticeCases = {
    {IoFault::Write, 1, ENOSPC}, {IoFault::Write, 2, ENOSPC}, {IoFault::Write, 3, ENOSPC}, {IoFault::Write, 1, EIO},
    {IoFault::Sync, 1, ENOSPC},  {IoFault::Sync, 2, EIO},     {IoFault::Truncate, 1, EIO},
};
} // namespace

TEST_F(PracticeWindowFault, AnAnswerNotStoredSaysWhyAndTheDayListsOnlyWhatIsStored)
{
    int fired = 0;
    for (const practiceFault &c : kPracticeCases) {
        SCOPED_TRACE(practiceCaseName(c).toStdString());
        QFile::remove(ModTKtest::answerDBPath());
        Form试题库答题::resetCounts();
        open();
        answerRight();
        const QStringList before = storedRecords();
        ASSERT_EQ(before.size(), 1);
        next();
        bool didFire = false;
        {
            platform::IoFaultScope scope({c.op, c.nth, c.error, true, ModTKtest::answerDBPath()});
            answerRight();
            didFire = IoFault::fired();
        }
        const QStringList after = storedRecords();
        if (didFire) {
            ++fired;
            // A commit that failed at its sync may stand: it is said so, and is neither counted nor denied.
            const bool mayStand =
                c.op == IoFault::Sync &&
                panel().startsWith(
                    IoFault::reason(c.error) +
                    QStringLiteral("，答题记录是否已存入题库答题.mdb不能确定，请重新打开答题窗口查看。"));
            if (!mayStand) {
                EXPECT_TRUE(panel().startsWith(QStringLiteral("答题记录没有保存：") + IoFault::reason(c.error)))
                    << panel().toStdString();
                EXPECT_EQ(after, before) << "the record stored before stays, the failed one is not there";
            }
            if (fired == 1)
                testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_answer_not_stored"));
        } else {
            EXPECT_FALSE(panel().contains(QStringLiteral("没有保存"))) << panel().toStdString();
            EXPECT_EQ(after.size(), 2);
        }
        // The day's list is of the file, not of the answers given.
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        EXPECT_EQ(form->lvw1->topLevelItemCount(), after.size());
        EXPECT_EQ(panel(), QStringLiteral("共 %1 题，答对 %1 题，得 100 分").arg(after.size()));
        QTest::mouseClick(form->Command6, Qt::LeftButton);
        // With room again the next answer is stored.
        next();
        answerRight();
        EXPECT_EQ(storedRecords().size(), after.size() + 1);
        form.reset();
    }
    EXPECT_GE(fired, 4) << "the plans reach the answer's write";
    ctreebook check;
    ASSERT_TRUE(check.openDBReadOnly(path));
    EXPECT_EQ(libverify::check(check).problems(), 0);
}

TEST_F(PracticeWindowFault, ClearingOnAFailingDiskKeepsEveryRecordAndSaysWhy)
{
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        QFile::remove(ModTKtest::answerDBPath());
        open();
        answerRight();
        next();
        answerRight();
        ASSERT_EQ(storedRecords().size(), 2);
        {
            platform::IoFaultScope scope({IoFault::Write, 1, error, true, ModTKtest::answerDBPath()});
            QTest::mouseClick(form->Command10, Qt::LeftButton);
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_TRUE(panel().startsWith(QStringLiteral("清除答题记录出错：") + IoFault::reason(error)))
            << panel().toStdString();
        EXPECT_EQ(storedRecords().size(), 2);
        QTest::mouseClick(form->Command10, Qt::LeftButton);
        EXPECT_EQ(panel(), QStringLiteral("共清除 2 条答题记录。"));
        EXPECT_TRUE(storedRecords().isEmpty());
        form.reset();
    }
}

// A clear whose commit failed at its sync may stand: it names the answer file and the window to open again, never
// the library, and every record is either still there or gone.
TEST_F(PracticeWindowFault, AClearInDoubtNamesTheAnswerFileAndTheWindow)
{
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        QFile::remove(ModTKtest::answerDBPath());
        open();
        answerRight();
        next();
        answerRight();
        ASSERT_EQ(storedRecords().size(), 2);
        {
            platform::IoFaultScope scope({IoFault::Sync, 1, error, true, ModTKtest::answerDBPath()});
            QTest::mouseClick(form->Command10, Qt::LeftButton);
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(panel(), IoFault::reason(error) +
                               QStringLiteral("，答题记录是否已清除出题库答题.mdb不能确定，请重新打开答题窗口查看。"));
        const qsizetype left = storedRecords().size();
        EXPECT_TRUE(left == 0 || left == 2) << left;
        form.reset();
    }
}

// A day's list that cannot be read is no "还没有答题。": the reason is shown instead.
TEST_F(PracticeWindowFault, AnUnreadableDayListSaysWhyInsteadOfNoAnswers)
{
    open();
    answerRight();
    {
        ASSERT_TRUE(answerDatabase().open(QStringLiteral("题库")).ok());
        dao::Database db = dao::Database::OpenDatabase(ModTKtest::answerDBPath());
        db.Execute(QStringLiteral("ALTER TABLE \"题库\" RENAME TO \"别处\""));
        db.Close();
    }
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_TRUE(panel().startsWith(QStringLiteral("读取答题记录出错："))) << panel().toStdString();
    EXPECT_EQ(form->lvw1->topLevelItemCount(), 0);
}

// The question is read through a temporary file: one the disk refuses is no question to judge, and says why.
TEST_F(PracticeWindowFault, AQuestionWhoseTemporaryFileIsRefusedSaysWhyAndRecordsNothing)
{
    for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE(error);
        QFile::remove(ModTKtest::answerDBPath());
        {
            platform::IoFaultScope scope({IoFault::Write, 1, error, true, platform::tmpDir()});
            open();
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_TRUE(panel().endsWith(QStringLiteral("无法写入临时文件：") + IoFault::reason(error)))
            << panel().toStdString();
        EXPECT_TRUE(form->Label9->text().isEmpty());
        form->Text2->setText(QStringLiteral("1"));
        QTest::keyClick(form->Text2, Qt::Key_Return);
        EXPECT_TRUE(storedRecords().isEmpty());
        form.reset();
    }
}

// A disk that fails to read under the answer database: the day's list says why instead of "还没有答题。", an answer
// that could not be stored says why, and with the disk well again both work.
TEST_F(PracticeWindowFault, ADiskThatFailsToReadSaysWhyInTheDayListAndForTheAnswer)
{
    open();
    answerRight();
    ASSERT_EQ(storedRecords().size(), 1);
    next();
    {
        // Another program writes into the file, so the window's connection reads the disk next time.
        answerDatabase other;
        ASSERT_TRUE(other.open(QStringLiteral("别的书库")).ok());
        answerRecord r;
        r.qid = 1;
        ASSERT_TRUE(other.save(r).complete());
    }
    {
        platform::IoFaultScope scope({IoFault::Read, 1, EIO, true, ModTKtest::answerDBPath()});
        answerRight();
        EXPECT_TRUE(panel().startsWith(QStringLiteral("答题记录没有保存：磁盘读写错误"))) << panel().toStdString();
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        EXPECT_TRUE(IoFault::fired());
    }
    EXPECT_EQ(panel(), QStringLiteral("读取答题记录出错：磁盘读写错误"));
    EXPECT_EQ(form->lvw1->topLevelItemCount(), 0);
    testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_day_list_unreadable"));
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_EQ(form->lvw1->topLevelItemCount(), 1);
    EXPECT_EQ(panel(), QStringLiteral("共 1 题，答对 1 题，得 100 分"));
}

// An answer whose record's commit failed at its sync (each sync in turn, once and from then on): a record that a
// copy of the file as a crash leaves it holds is said to be saved or in doubt, never "没有保存".
TEST_F(PracticeWindowFault, AnAnswerRecordThatMayStandIsNeverSaidNotSaved)
{
    // The records of the day in the file at path, opened afresh (its log replayed).
    const auto recordsIn = [](const QString &path) {
        dao::Database raw = dao::Database::OpenDatabase(path);
        const int n = raw.OpenRecordset(QStringLiteral("SELECT count(*) FROM \"题库\"")).value(0).toInt();
        raw.Close();
        return n;
    };
    const QString inDoubt =
        QStringLiteral("磁盘读写错误，答题记录是否已存入题库答题.mdb不能确定，请重新打开答题窗口查看。");
    bool shotTaken = false;
    // One run: the second answer with the plan armed on the answer database; what was said, and the records a
    // crash copy holds.
    int round = 0;
    const auto once = [&](const IoFault::Plan &armed, QString &said, int &held) {
        QFile::remove(ModTKtest::answerDBPath());
        QFile::remove(ModTKtest::answerDBPath() + QStringLiteral("-wal"));
        Form试题库答题::resetCounts();
        open();
        answerRight();
        next();
        IoFault::Plan plan = armed;
        plan.under = ModTKtest::answerDBPath();
        int seen = 0;
        {
            platform::IoFaultScope scope(plan);
            answerRight();
            seen = IoFault::seen();
        }
        said = panel();
        // The line reads as one and the panel shows it whole at the window's first width.
        EXPECT_FALSE(said.contains(QStringLiteral("。；"))) << said.toStdString();
        if (auto *p1 = form->StatusBar1->findChild<QLabel *>(QStringLiteral("panel1"))) {
            EXPECT_TRUE(p1->toolTip().isEmpty()) << "cut: " << said.toStdString();
        }
        if (said.startsWith(inDoubt) && !shotTaken) {
            shotTaken = true;
            testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_answer_in_doubt"));
        }
        const QString crashed = testsupport::libraryAsACrashLeavesIt(
            ModTKtest::answerDBPath(),
            QFileInfo(ModTKtest::answerDBPath()).path() + QStringLiteral("/crash%1/answers.mdb").arg(++round));
        held = recordsIn(crashed);
        form.reset();
        return seen;
    };
    QString said;
    int held = 0;
    const int syncs = once({IoFault::Sync, 0, 0, true, QString()}, said, held);
    ASSERT_GT(syncs, 0);
    EXPECT_EQ(held, 2);
    int inDoubtThatStands = 0;
    for (int n = 1; n <= syncs; ++n) {
        for (const bool sticky : {false, true}) {
            SCOPED_TRACE(testing::Message() << "sync " << n << (sticky ? " and every one after" : " alone"));
            once({IoFault::Sync, n, EIO, sticky, QString()}, said, held);
            const bool saidInDoubt = said.startsWith(inDoubt);
            if (held == 2) {
                EXPECT_FALSE(said.contains(QStringLiteral("没有保存"))) << said.toStdString();
                EXPECT_TRUE(saidInDoubt || said.startsWith(QStringLiteral("总共答题 "))) << said.toStdString();
            }
            inDoubtThatStands += saidInDoubt && held == 2 ? 1 : 0;
        }
    }
    EXPECT_GT(inDoubtThatStands, 0) << "some failed sync leaves the record standing, and says it may";
}

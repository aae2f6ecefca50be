/*
 * Drives the quiz practice window Form试题库答题 through its widgets as a user would, and checks the
 * question pane, the verdict labels, the score line and the answer records saved for today. Each
 * test builds chapters and questions against the fixture's book with the QuizTest helpers
 * (chapter, docxQuestion, textQuestion, rawQuestion, lock), then opens the form on a chapter or
 * item id through open(). The pass counters are static on Form试题库答题, so SetUp resets them, and
 * tests that reopen the form rely on them carrying over. Password and message dialogs raised while
 * loading are answered by testsupport::User scripts. todaysRecords reads the answer database
 * through its own connection.
 */
#include "browser/quiz/Form试题库答题.h"
#include "browser/quiz/ModTKtest.h"
#include "common/MessageBox.h"
#include "display/Form书库列表.h"
#include "modaluser.h"
#include "platform/OfficeConverter.h"
#include "ui/LibraryTreeSink.h"

#include "libraryfixture.h"
#include "quizlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {
// Fixture holding at most one practice form at a time; open() replaces any earlier form. The form
// is given a pointer to the fixture's book, so TearDown destroys the form before
// QuizTest::TearDown runs.
class PracticeWindowTest : public quizlibrary::QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        // The presented and correct counts are static and outlive any one form, so without this
        // reset a previous test's pass would show in the score line.
        Form试题库答题::resetCounts();
    }
    void TearDown() override
    {
        // The form goes first, while the book it points to still exists.
        form.reset();
        // Clears any converter lookup a test installed, so it does not carry into the next test.
        platform::OfficeConverter::setConverterLookup({});
        QuizTest::TearDown();
    }

    // Creates a fresh form, points it at the fixture's book and the given id, then shows it and
    // flushes events so loading and the first question are done before the caller inspects any
    // widget. The id may be a chapter or a single item; the first test shows that an item
    // practises its whole chapter.
    Form试题库答题 &open(qint32 id)
    {
        form = std::make_unique<Form试题库答题>();
        form->cbook = &book;
        form->bookID = id;
        form->show();
        QApplication::processEvents();
        return *form;
    }
    void closeForm()
    {
        // close() runs the form's close handling as a user's close would, and only then is the
        // object destroyed.
        form->close();
        form.reset();
    }
    // Types into the answer box and presses Enter there.
    void answer(const QString &text)
    {
        form->Text2->setText(text);
        QTest::keyClick(form->Text2, Qt::Key_Return);
    }
    // Command1 asks for the next question; after the last one it grades the pass instead.
    void next() { QTest::mouseClick(form->Command1, Qt::LeftButton); }
    // Label9 holds the current question's title and is empty when no question is on show.
    QString title() const { return form->Label9->text(); }
    // The rows of today's records: "qid/qbookid/youranswer/rn".
    QStringList todaysRecords()
    {
        // Reads through a separate connection, so the check sees what was saved and not what the
        // form holds in memory.
        answerDatabase db;
        EXPECT_TRUE(db.open(QStringLiteral("题库")).ok());
        QStringList out;
        // Only records filed under today's day number, as ModTKtest::dayNumber computes it, are
        // returned.
        const readResult<QList<answerRecord>> r = db.answersOfDay(ModTKtest::dayNumber(QDate::currentDate()));
        EXPECT_FALSE(r.isFailed()) << r.reason().toStdString();
        for (const answerRecord &a : r.value())
            out << QStringLiteral("%1/%2/%3/%4").arg(a.qid).arg(a.qbookid).arg(a.yourAnswer).arg(a.rn);
        return out;
    }

    std::unique_ptr<Form试题库答题> form;
};
} // namespace

TEST_F(PracticeWindowTest, SequentialPassAsksSecondToLastThenFirstAndGradesOnTheFourthRequest)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // a is the first item and the id passed to open(); the expected records below assume b and c
    // receive ids a+1 and a+2.
    const qint32 a = docxQuestion(ch, QStringLiteral("a"), {QStringLiteral("题目a"), QStringLiteral("答案：A")});
    // b carries bold text, a picture, a padded answer and three metadata paragraphs; Label6 below
    // keeps the source and difficulty and leaves out the type line.
    docxQuestion(ch, QStringLiteral("b"),
                 {QStringLiteral("**题目b"), QStringLiteral("[pic:R]"), QStringLiteral("答案：  B"),
                  QStringLiteral("题型：单选"), QStringLiteral("来源：2005年"), QStringLiteral("难度：易")});
    docxQuestion(ch, QStringLiteral("c"), {QStringLiteral("题目c"), QStringLiteral("答案：C")});

    open(a); // an item starts its chapter
    // Label7 counts all three questions of the chapter, not just the item opened.
    EXPECT_EQ(form->Label7->text(), QStringLiteral("共 3 题"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("试题库答题 -- 题库"));
    // The pass begins at the second question, b, and continues with c and then a.
    EXPECT_EQ(title(), QStringLiteral("题目b"));
    EXPECT_EQ(form->Label6->text(), QStringLiteral("来源：2005年，难度：易"));
    // The question part is drawn in the pane, bold text and picture included.
    EXPECT_TRUE(form->rt1->isVisible());
    EXPECT_TRUE(form->rt1->toPlainText().startsWith(QStringLiteral("题目b")));
    EXPECT_TRUE(form->rt1->toHtml().contains(QStringLiteral("font-weight:700")));
    EXPECT_TRUE(form->rt1->toHtml().contains(QStringLiteral("<img")));
    // The answer paragraphs stay out of the question pane.
    EXPECT_FALSE(form->rt1->toPlainText().contains(QStringLiteral("答案")));

    // The answer button before judging refuses.
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    // Before a verdict, Command2 only prompts for an answer and keeps the answer pane rt2 hidden.
    EXPECT_EQ(form->Label3->text(), QStringLiteral("请先回答。"));
    EXPECT_FALSE(form->rt2->isVisible());

    // The leading blanks are trimmed; the verdict compares against the right answer b shown later.
    answer(QStringLiteral("  B"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("你的回答是：B")); // Enter keeps the letter case
    EXPECT_EQ(form->Label3->text(), QStringLiteral("回答正确。"));
    // Score is correct over presented times 100: 1 of 1 gives 100.
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 1 个，回答正确 1 个，得分 100"));
    answer(QStringLiteral("B"));
    // A second answer to a judged question is refused and changes no count.
    EXPECT_EQ(form->Label3->text(), QStringLiteral("不能重复回答！"));
    EXPECT_EQ(Form试题库答题::correctCount(), 1);

    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_TRUE(form->rt2->isVisible());
    // Label3 shows the compared, lower-cased answer, while rt2 shows the answer paragraphs as
    // written, without their metadata lines.
    EXPECT_EQ(form->Label3->text(), QStringLiteral("正确答案是：b"));
    EXPECT_TRUE(form->rt2->toPlainText().startsWith(QStringLiteral("答案：  B")));
    EXPECT_FALSE(form->rt2->toPlainText().contains(QStringLiteral("来源")));
    QApplication::processEvents();
    testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_answer"));

    next();
    // Moving on hides the answer pane again.
    EXPECT_FALSE(form->rt2->isVisible());
    EXPECT_EQ(title(), QStringLiteral("题目c"));
    // The button lower-cases what is kept; a full-width letter is no match.
    form->Text2->setText(QStringLiteral("Ｃ"));
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("回答错误。"));
    // 1 right of 2 presented: 1 × 100 / 2 = 50.
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 2 个，回答正确 1 个，得分 50"));

    // Space in the answer box asks the next question.
    QTest::keyClick(form->Text2, Qt::Key_Space);
    EXPECT_EQ(title(), QStringLiteral("题目a"));
    // Asking for the next question also clears the answer box.
    EXPECT_TRUE(form->Text2->text().isEmpty());
    next();
    // The request after the last question grades the pass: 1 × 100 / 3 = 33.3, shown as 33 with
    // the remark for a poor result, and no question is left on show.
    EXPECT_EQ(form->panelText(1),
              QStringLiteral("本次答题完毕，你的成绩不好，加油啊。总共答题 3 个，回答正确 1 个，得分 33"));
    EXPECT_TRUE(title().isEmpty());
    next();
    // One more request starts a new pass at b.
    EXPECT_EQ(title(), QStringLiteral("题目b"));

    // Only answered questions are stored, in answer order: b as typed with rn 1 for right, c with
    // the lower-cased full-width letter and rn 0; a, never answered, leaves no record.
    EXPECT_EQ(todaysRecords(),
              (QStringList{QStringLiteral("2/%1/B/1").arg(a + 1), QStringLiteral("3/%1/ｃ/0").arg(a + 2)}));
}

TEST_F(PracticeWindowTest, ScoresAreGradedOnTheUnroundedScoreAndCountPastSixteenBits)
{
    const qint32 ch = chapter(QStringLiteral("四十八题"));
    for (int i = 1; i <= 48; ++i)
        textQuestion(ch, QStringLiteral("题%1").arg(i), QStringLiteral("A"));
    open(ch);
    for (int i = 1; i <= 48; ++i) {
        // 43 right of 48 gives 43 × 100 / 48 = 89.58.
        answer(i <= 43 ? QStringLiteral("a") : QStringLiteral("b"));
        next();
    }
    // 89.58 shows as 90 but is graded below 90.
    EXPECT_EQ(form->panelText(1), QStringLiteral("本次答题完毕，你的成绩良好，请继续努力。"
                                                 "总共答题 48 个，回答正确 43 个，得分 90"));
    // Closing ends this pass, but a reopened form would keep its counts, hence the reset that
    // follows.
    closeForm();

    // In random order a pass never ends: 400 right answers in a row still score.
    Form试题库答题::resetCounts();
    const qint32 one = chapter(QStringLiteral("一题"));
    textQuestion(one, QStringLiteral("唯一"), QStringLiteral("√"));
    open(one);
    // Option2[1] switches to random order, which randomOrder() confirms before the loop.
    form->Option2[1]->click();
    ASSERT_TRUE(form->randomOrder());
    // With one question in random order, next() asks it again instead of grading. 400 right
    // answers make 400 × 100 = 40000 in the score product, above the signed 16-bit limit of 32767,
    // yet the score must still read 100.
    for (int i = 1; i <= 400; ++i) {
        if (i > 1)
            next();
        // v is judged right against the √ answer, as the count of 400 correct below requires.
        answer(QStringLiteral("v"));
    }
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 400 个，回答正确 400 个，得分 100"));
}

TEST_F(PracticeWindowTest, CountsCarryOverToTheNextOpeningUntilAChapterIsChosen)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    textQuestion(ch, QStringLiteral("一"), QStringLiteral("1"));
    textQuestion(ch, QStringLiteral("二"), QStringLiteral("2"));
    const qint32 other = chapter(QStringLiteral("第二章"));
    textQuestion(other, QStringLiteral("三"), QStringLiteral("3"));
    open(ch);
    // The first question asked is 二, so 2 is right.
    answer(QStringLiteral("2"));
    closeForm();
    // The reopened form continues the pass, giving 2 presented and 2 right.
    open(ch);
    answer(QStringLiteral("2"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 2 个，回答正确 2 个，得分 100"));

    // A chapter from the history starts a new pass.
    ASSERT_GE(form->Combo1->count(), 1);
    // Choosing a history entry resets both counts, so only the question it then shows is counted.
    testsupport::chooseInCombo(form->Combo1, 0);
    EXPECT_EQ(Form试题库答题::presentedCount(), 1);
    answer(QStringLiteral("x"));
    // 0 of 1, not 2 of 3, proves the earlier counts are gone.
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 1 个，回答正确 0 个，得分 0"));
}

TEST_F(PracticeWindowTest, AnEmptyChapterAsksNothingAndScoresNothing)
{
    const qint32 ch = chapter(QStringLiteral("空章节"));
    open(ch);
    // With no questions, requests, answers and grading all do nothing: no pane, verdict, score
    // line, count or record.
    EXPECT_EQ(form->Label7->text(), QStringLiteral("共 0 题"));
    for (int i = 0; i < 3; ++i)
        next();
    answer(QStringLiteral("a"));
    EXPECT_FALSE(form->rt1->isVisible());
    EXPECT_TRUE(form->Label3->text().isEmpty());
    EXPECT_TRUE(form->panelText(1).isEmpty());
    EXPECT_EQ(Form试题库答题::presentedCount(), 0);
    EXPECT_TRUE(todaysRecords().isEmpty());
}

TEST_F(PracticeWindowTest, AnUnreadableQuestionSaysWhyAndIsNeitherJudgedNorRecorded)
{
    // A lookup that returns an empty path leaves no converter, so an item that needs conversion
    // cannot be read.
    platform::OfficeConverter::setConverterLookup([] { return QString(); });
    const qint32 ch = chapter(QStringLiteral("第一章"));
    textQuestion(ch, QStringLiteral("一"), QStringLiteral("1"));
    docxQuestion(ch, QStringLiteral("二"),
                 {QStringLiteral("题目二"), QStringLiteral("答案：2"), QStringLiteral("来源：书")});
    // These bytes are an item that kindOf classifies as NeedsConversion, as the document tests
    // check, so with no converter it is unreadable.
    rawQuestion(ch, QStringLiteral("旧文档"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'),
                QStringLiteral("doc"));
    open(ch);
    // The pass begins at the second item, the readable docx.
    EXPECT_EQ(title(), QStringLiteral("题目二"));
    // Reaching the unreadable item empties its title, metadata and right answer, hides the pane
    // and puts the converter's missing message in the status panel.
    next();
    EXPECT_TRUE(title().isEmpty());
    EXPECT_TRUE(form->Label6->text().isEmpty());
    EXPECT_TRUE(form->question().rightAnswer.isEmpty());
    EXPECT_FALSE(form->rt1->isVisible());
    EXPECT_TRUE(form->panelText(1).contains(platform::OfficeConverter::missingMessage()))
        << form->panelText(1).toStdString();
    answer(QString()); // an empty answer is no right answer to an unread question
    // The unread question gets no verdict and no record, and presentedCount stays at 1, counting
    // only 二.
    EXPECT_TRUE(form->Label3->text().isEmpty());
    EXPECT_TRUE(todaysRecords().isEmpty());
    EXPECT_EQ(Form试题库答题::presentedCount(), 1);
}

// A question whose document is far beyond what a question holds is refused with its reason, like any
// unreadable one.
TEST_F(PracticeWindowTest, AQuestionDocumentOfCountlessElementsIsRefusedWithItsReason)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // manyRuns(40000) yields a small docx with more elements than a question document may hold;
    // the document tests show 20000 still fits.
    const QByteArray hostile = questionfixture::manyRuns(40000);
    rawQuestion(ch, QStringLiteral("炸弹"), hostile, QStringLiteral("docx"));
    open(ch);
    // The reason for the refusal reaches the status panel, as an unreadable item's would.
    EXPECT_TRUE(title().isEmpty());
    EXPECT_TRUE(form->question().rightAnswer.isEmpty());
    EXPECT_TRUE(form->panelText(1).contains(QStringLiteral("题库文档过大或已损坏")))
        << form->panelText(1).toStdString();
}

TEST_F(PracticeWindowTest, AQuestionWithoutAnAnswerParagraphIsNeitherJudgedNorCounted)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // a's document has no 答案： paragraph, so there is no right answer to judge by.
    const qint32 a = docxQuestion(ch, QStringLiteral("a"), {QStringLiteral("题目a"), QStringLiteral("没有答案的说明")});
    docxQuestion(ch, QStringLiteral("b"), {QStringLiteral("题目b"), QStringLiteral("答案：B")});
    open(ch);
    // The pass begins at the second question, b.
    ASSERT_EQ(title(), QStringLiteral("题目b"));
    answer(QStringLiteral("b"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 1 个，回答正确 1 个，得分 100"));

    next();
    ASSERT_EQ(title(), QStringLiteral("题目a"));
    // An empty answer, then the button: neither is taken as right, both say why in the answer pane.
    answer(QString());
    // The empty answer gets no verdict, and the note in rt2 says why.
    EXPECT_TRUE(form->Label3->text().isEmpty()) << form->Label3->text().toStdString();
    EXPECT_TRUE(form->rt2->isVisible());
    EXPECT_TRUE(form->rt2->toPlainText().contains(QStringLiteral("不能判断")))
        << form->rt2->toPlainText().toStdString();
    form->Text2->setText(QStringLiteral("x"));
    // A typed answer through Command3 fares the same: no verdict, and the counts stay at 1
    // presented and 1 right, so a is counted in neither.
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    EXPECT_TRUE(form->Label3->text().isEmpty());
    EXPECT_EQ(form->panelText(1), QStringLiteral("总共答题 1 个，回答正确 1 个，得分 100"));
    EXPECT_EQ(Form试题库答题::presentedCount(), 1);
    EXPECT_EQ(Form试题库答题::correctCount(), 1);
    QApplication::processEvents();
    testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_no_answer"));

    next();
    // Grading after a still counts only b; the remark comes before the 1-of-1 score.
    EXPECT_TRUE(form->panelText(1).endsWith(QStringLiteral("总共答题 1 个，回答正确 1 个，得分 100")))
        << form->panelText(1).toStdString();
    // Only b's answer is stored; a leaves no record.
    EXPECT_EQ(todaysRecords(), QStringList{QStringLiteral("2/%1/b/1").arg(a + 1)});
}

TEST_F(PracticeWindowTest, DayListsAndClearingTheRecords)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // The right answers use a full-width comma, ×, and ＝.
    textQuestion(ch, QStringLiteral("一"), QStringLiteral("A，B"));
    textQuestion(ch, QStringLiteral("二"), QStringLiteral("3×4＝12"));
    open(ch);
    // The ASCII 3x4=12 is judged right against 3×4＝12, as the 对 row below shows.
    answer(QStringLiteral("3x4=12"));
    next();
    answer(QStringLiteral("a;b")); // the ASCII semicolon is no comma
    // Command4 replaces the question pane with the day list lvw1, one row per record, with the
    // compared right answer, your answer and 对 or 错.
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    ASSERT_TRUE(form->lvw1->isVisible());
    EXPECT_FALSE(form->rt1->isVisible());
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 2);
    const QTreeWidgetItem *first = form->lvw1->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("1"));
    EXPECT_EQ(first->text(1), QStringLiteral("a，b"));
    EXPECT_EQ(first->text(2), QStringLiteral("a;b"));
    EXPECT_EQ(first->text(3), QStringLiteral("错"));
    EXPECT_EQ(form->lvw1->topLevelItem(1)->text(3), QStringLiteral("对"));
    // Day summary: 2 answered, 1 right, 1 × 100 / 2 = 50 points.
    EXPECT_EQ(form->panelText(1), QStringLiteral("共 2 题，答对 1 题，得 50 分"));
    QApplication::processEvents();
    testsupport::saveScreenshot(form.get(), QStringLiteral("practice_window_records"));

    // Command7 empties only the list on screen; Command10 below still finds both stored records.
    QTest::mouseClick(form->Command7, Qt::LeftButton);
    EXPECT_EQ(form->lvw1->topLevelItemCount(), 0);
    EXPECT_EQ(form->panelText(1), QStringLiteral("还没有答题。"));
    // Command6 returns from the list to the question pane.
    QTest::mouseClick(form->Command6, Qt::LeftButton);
    EXPECT_FALSE(form->lvw1->isVisible());
    EXPECT_TRUE(form->rt1->isVisible());

    // Command10 deletes the stored records and reports how many; today's records are then empty.
    QTest::mouseClick(form->Command10, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("共清除 2 条答题记录。"));
    EXPECT_TRUE(todaysRecords().isEmpty());
}

TEST_F(PracticeWindowTest, AnAnswerDatabaseThatIsNotOursStopsTheLoadAndStaysAsItWas)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    textQuestion(ch, QStringLiteral("一"), QStringLiteral("1"));
    // A file that is not an answer database made by this program is written where the answer
    // database belongs.
    const QByteArray jet = QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(2029, '\x11');
    testsupport::writeFile(ModTKtest::answerDBPath(), jet);
    // The error box raised while loading is answered with OK.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    open(ch);
    EXPECT_TRUE(MessageBox::lastText().startsWith(QStringLiteral("错误信息：")));
    EXPECT_EQ(MessageBox::lastCaption(), QStringLiteral("提示"));
    // Loading stops: the pool is empty and no question is shown.
    EXPECT_TRUE(form->pool().empty());
    EXPECT_FALSE(form->rt1->isVisible());
    answer(QStringLiteral("1"));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("正确答案是：")); // no verdict
    closeForm();
    // The foreign file is left unchanged, byte for byte.
    EXPECT_EQ(testsupport::readFile(ModTKtest::answerDBPath()), jet);
}

TEST_F(PracticeWindowTest, TheChapterButtonPracticesTheChapterPickedAndStartsANewPass)
{
    const qint32 first = chapter(QStringLiteral("第一章"));
    textQuestion(first, QStringLiteral("一"), QStringLiteral("1"));
    textQuestion(first, QStringLiteral("二"), QStringLiteral("2"));
    const qint32 second = chapter(QStringLiteral("第二章"));
    textQuestion(second, QStringLiteral("三"), QStringLiteral("3"));
    open(first);
    // One right answer in the first chapter, which the new pass must drop from the counts.
    answer(QStringLiteral("2"));
    // The script handles the one dialog Command8 raises. A zero timer parented to the dialog
    // defers the work until the dialog's event loop runs; it then clicks the second chapter's node
    // in the library tree and closes the dialog.
    testsupport::User user({[this, second](QDialog *d) {
        QTimer::singleShot(0, d, [d, second] {
            QTreeWidget *tree = Form书库列表::instance().tvw1();
            // The node is looked up by the second chapter's record key through the tree's sink.
            QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(second));
            EXPECT_NE(node, nullptr);
            if (node) {
                tree->scrollToItem(node);
                // The node is scrolled into view first, so the centre of its rectangle lies inside
                // the viewport that receives the click.
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
            }
            d->close();
        });
    }});
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    // The picked chapter is now practised: one question, a second history entry made current, and
    // counts restarted at 1 presented and 0 right.
    EXPECT_EQ(form->Label7->text(), QStringLiteral("共 1 题"));
    EXPECT_EQ(form->Combo1->count(), 2);
    EXPECT_EQ(form->Combo1->currentText(), QStringLiteral("第二章"));
    EXPECT_EQ(title(), QStringLiteral("三"));
    EXPECT_EQ(Form试题库答题::presentedCount(), 1);
    EXPECT_EQ(Form试题库答题::correctCount(), 0);
}

TEST_F(PracticeWindowTest, ClosedSubChaptersAreAskedForOnceEachAndLeftOutWhenRefused)
{
    using libraryfixture::cancelPrompt;
    using libraryfixture::typePassword;
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // sub is nested under ch and deeper under sub.
    const qint32 sub = chapter(QStringLiteral("保密"), ch);
    const qint32 deeper = chapter(QStringLiteral("绝密"), sub);
    QSet<qint32> open4, closed4, inner2;
    for (int k = 1; k <= 4; ++k) {
        open4 << textQuestion(ch, QStringLiteral("公开%1").arg(k), QString::number(k));
        closed4 << textQuestion(sub, QStringLiteral("保密%1").arg(k), QString::number(k));
    }
    for (int k = 1; k <= 2; ++k)
        inner2 << textQuestion(deeper, QStringLiteral("绝密%1").arg(k), QString::number(k));
    // Both nested chapters are locked, so opening ch asks for their passwords.
    lock({sub, deeper});
    // Status suffix expected while one locked category stays unopened.
    const QString note = QStringLiteral("（另有1个带口令的类型未打开，其内容未列入）");

    // Each case gives the scripted prompt replies, the number of prompts expected, the question
    // ids expected in the pool and the status line; an empty status skips that check.
    struct Case
    {
        const char *what;
        std::deque<testsupport::Step> answers;
        int prompts;
        QSet<qint32> pool;
        QString status;
    };
    const QString right = QStringLiteral("芝麻开门");
    // A refused or wrong password at sub ends after one prompt and leaves out deeper as well,
    // giving only ch's 4 questions; opening sub but not deeper gives 4 + 4; opening both gives all
    // 10 with no note.
    const Case cases[] = {
        // Nothing is asked below a refused category: its own sub-category goes with it.
        {"refused", {cancelPrompt()}, 1, open4, QStringLiteral("共 4 题") + note},
        {"wrong password", {typePassword(QStringLiteral("不对"))}, 1, open4, QStringLiteral("共 4 题") + note},
        {"inner refused", {typePassword(right), cancelPrompt()}, 2, open4 + closed4, QStringLiteral("共 8 题") + note},
        {"both given", {typePassword(right), typePassword(right)}, 2, open4 + closed4 + inner2, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Reopening the book drops passwords given in the previous case, so each case is prompted
        // afresh.
        book.closeDB(); // no password given yet
        ASSERT_TRUE(book.openDB(path));
        {
            // The User answers the password prompts raised while the form loads; played counts the
            // prompts it answered.
            testsupport::User user(c.answers);
            open(ch);
            EXPECT_EQ(user.played(), c.prompts);
            EXPECT_EQ(user.unexpected(), 0);
        }
        const std::vector<qint32> &pool = form->pool();
        EXPECT_EQ(QSet<qint32>(pool.begin(), pool.end()), c.pool);
        EXPECT_EQ(form->Label7->text(), QStringLiteral("共 %1 题").arg(c.pool.size()));
        if (!c.status.isEmpty()) {
            EXPECT_EQ(form->panelText(1), c.status);
        }
        // The question shown first always comes from the pool.
        EXPECT_TRUE(c.pool.contains(form->question().qbookid));
        closeForm();
    }
}

TEST_F(PracticeWindowTest, AClosedChapterKeptClosedGivesNoQuestions)
{
    const qint32 ch = chapter(QStringLiteral("保密章"));
    textQuestion(ch, QStringLiteral("一"), QStringLiteral("1"));
    // With its only chapter locked and the prompt cancelled, nothing loads: empty pool, no history
    // entry, no title, and the refusal text in the panel.
    lock({ch});
    {
        testsupport::User user({libraryfixture::cancelPrompt()});
        open(ch);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_TRUE(form->pool().empty());
    EXPECT_EQ(form->Combo1->count(), 0);
    EXPECT_TRUE(form->Label9->text().isEmpty());
    EXPECT_EQ(form->panelText(1), QStringLiteral("口令不正确或操作取消!"));
}

TEST_F(PracticeWindowTest, TheDayListLeavesOutRecordsOfClosedCategoriesAndSaysSo)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    const qint32 shown = textQuestion(ch, QStringLiteral("一"), QStringLiteral("甲"));
    const qint32 sub = chapter(QStringLiteral("保密"));
    const qint32 hidden = textQuestion(sub, QStringLiteral("二"), QStringLiteral("秘密答案"));
    {
        // Answered in an earlier opening, when the category had been opened.
        answerDatabase db;
        ASSERT_TRUE(db.open(QStringLiteral("题库")).ok());
        QuestionRecord r;
        r.qid = 1;
        r.qbookid = shown;
        r.rightAnswer = r.yourAnswer = QStringLiteral("甲");
        r.rn = 1;
        // rn 1 marks the right answer here and rn 0 the wrong one for the hidden question.
        ASSERT_TRUE(db.save(ModTKtest::recordOf(r)).complete());
        r.qid = 2;
        r.qbookid = hidden;
        r.rightAnswer = QStringLiteral("秘密答案");
        r.yourAnswer = QStringLiteral("乙");
        r.rn = 0;
        ASSERT_TRUE(db.save(ModTKtest::recordOf(r)).complete());
        db.close();
    }
    // Locking sub after the saves leaves one stored record under a closed category.
    lock({sub});
    // A User with no script: opening ch and showing the day list must raise no prompt, since sub
    // is not under ch.
    testsupport::User user;
    open(ch);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    ASSERT_EQ(form->lvw1->topLevelItemCount(), 1);
    EXPECT_EQ(form->lvw1->topLevelItem(0)->text(1), QStringLiteral("甲"));
    // Only 甲's record is listed and scored, 1 of 1 for 100, with a note counting the one record
    // left out.
    EXPECT_EQ(form->panelText(1),
              QStringLiteral("共 1 题，答对 1 题，得 100 分（另有1条记录属于未打开的带口令类型，未列入）"));
    EXPECT_EQ(user.unexpected(), 0);
}

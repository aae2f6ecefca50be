#include "browser/quiz/Form出卷.h"
#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "display/Form书库列表.h"
#include "modaluser.h"
#include "platform/OfficeConverter.h"
#include "platform/iofault.h"
#include "platform/pump.h"
#include "ui/FilePaneDiskJob.h"
#include "ui/LibraryTreeSink.h"

#include "diskwait.h"
#include "hangingmount.h"
#include "libraryfixture.h"
#include "quizlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>

namespace {
class ComposerWindowTest : public quizlibrary::QuizTest
{
protected:
    void TearDown() override
    {
        form.reset();
        platform::OfficeConverter::setConverterLookup({});
        QuizTest::TearDown();
    }

    // A chapter of n questions: a bold question line with a picture, the answer, and metadata lines.
    qint32 chapterOf(const QString &title, int n, qint32 parent = 1)
    {
        const qint32 ch = chapter(title, parent);
        for (int k = 1; k <= n; ++k) {
            const qint32 id =
                docxQuestion(ch, QStringLiteral("题%1").arg(k),
                             {QStringLiteral("**%1题目%2").arg(title).arg(k), QStringLiteral("[pic:R]"), QString(),
                              QStringLiteral("答案：%1").arg(k), QStringLiteral("解析：见教材"),
                              QStringLiteral(" 来源：2005年"), QStringLiteral("难度：易")});
            questionText[id] = QStringLiteral("%1题目%2").arg(title).arg(k);
            answerText[id] = QStringLiteral("答案：%1").arg(k);
        }
        return ch;
    }

    Form出卷 &open(qint32 id)
    {
        form = std::make_unique<Form出卷>();
        form->cbook = &book;
        form->bookID = id;
        form->show();
        QApplication::processEvents();
        return *form;
    }
    void compose(const QString &count)
    {
        form->Text1->setText(count);
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    }

    // Checks that a composed document holds, for each drawn question in order, its heading in the heading
    // font and then the expected paragraphs of that question.
    void expectDocument(const QString &file, bool answers)
    {
        platform::DocxDocument doc;
        ASSERT_TRUE(doc.load(file));
        const std::vector<qint32> &sel = form->selected();
        const int per = 2; // question: text and picture; answers: marker and explanation
        ASSERT_EQ(doc.paragraphCount(), int(sel.size()) * (1 + per));
        for (int i = 0; i < int(sel.size()); ++i) {
            const int at = i * (1 + per);
            EXPECT_EQ(doc.paragraphText(at), QStringLiteral("【第%1题】\r").arg(i + 1));
            const QList<platform::DocxRun> head = doc.runs(at);
            ASSERT_EQ(head.size(), 1);
            EXPECT_EQ(head[0].font, QStringLiteral("楷体_GB2312"));
            EXPECT_EQ(head[0].sizePt, 12);
            EXPECT_TRUE(head[0].bold);
            const qint32 id = sel[size_t(i)];
            if (answers) {
                EXPECT_EQ(doc.paragraphText(at + 1), answerText[id] + QStringLiteral("\r"));
                EXPECT_EQ(doc.paragraphText(at + 2), QStringLiteral("解析：见教材\r"));
            } else {
                EXPECT_EQ(doc.paragraphText(at + 1), questionText[id] + QStringLiteral("\r"));
                ASSERT_FALSE(doc.runs(at + 1).isEmpty());
                EXPECT_TRUE(doc.runs(at + 1)[0].bold);
                const QList<platform::DocxRun> pic = doc.runs(at + 2);
                ASSERT_EQ(pic.size(), 1);
                EXPECT_FALSE(doc.part(pic[0].picturePart).isEmpty());
            }
        }
    }

    QHash<qint32, QString> questionText;
    QHash<qint32, QString> answerText;
    std::unique_ptr<Form出卷> form;
};

bool allDifferent(const std::vector<qint32> &ids)
{
    return QSet<qint32>(ids.begin(), ids.end()).size() == qsizetype(ids.size());
}
} // namespace

TEST_F(ComposerWindowTest, FifteenOfFortyDifferentQuestionsHeadedInDrawOrderInBothDocuments)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 40);
    open(ch);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("试卷生成 -- 题库"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("现共有 40 道题。"));
    EXPECT_EQ(form->List1->count(), 1);
    compose(QStringLiteral("15"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("出卷完成！"));
    ASSERT_EQ(form->selected().size(), 15u);
    EXPECT_TRUE(allDifferent(form->selected()));
    for (qint32 id : form->selected())
        EXPECT_TRUE(questionText.contains(id));
    expectDocument(form->paperFile(), false);
    expectDocument(form->answersFile(), true);
    // The paper is shown in the window's pane.
    EXPECT_TRUE(form->rt1->isVisible());
    EXPECT_TRUE(form->rt1->toPlainText().startsWith(QStringLiteral("【第1题】\n") + questionText[form->selected()[0]]));
    QApplication::processEvents();
    testsupport::saveScreenshot(form.get(), QStringLiteral("composer_window_paper"));
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    EXPECT_TRUE(form->rt1->toPlainText().contains(answerText[form->selected()[0]]));
}

// Each question is read from the library in its own step, after the pump that shows its number: the window
// repaints between questions, and a click on 中止 is seen before the next question is read, the paper keeping
// the questions composed before it.
TEST_F(ComposerWindowTest, EachQuestionIsReadAfterItsPumpAndStopIsSeenWithinOne)
{
    // Questions of pages of their own: a long paragraph that does not compress, so that no two share a page.
    const qint32 ch = chapter(QStringLiteral("第一章"));
    QRandomGenerator random(78);
    for (int k = 1; k <= 8; ++k) {
        QString filler;
        for (int i = 0; i < 16000; ++i)
            filler += QChar(u'a' + random.bounded(26));
        docxQuestion(ch, QStringLiteral("题%1").arg(k),
                     {QStringLiteral("**题目%1").arg(k), filler, QString(), QStringLiteral("答案：%1").arg(k)});
    }
    // A fresh opening: no question's pages are in the engine's cache, each is read from the file.
    book.closeDB();
    ASSERT_TRUE(book.openDB(path));
    open(ch);
    form->Text1->setText(QStringLiteral("8"));

    struct PaintCount : QObject
    {
        QWidget *window = nullptr;
        int paints = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->window() == window)
                ++paints;
            return false;
        }
    } painted;
    painted.window = form.get();
    qApp->installEventFilter(&painted);
    // The library's page reads, and the window's paints, when each question's number was shown; 中止 is clicked
    // when the fifth is.
    platform::IoFaultScope reads({platform::IoFault::Read, 0, EIO, true, path});
    std::map<int, std::pair<int, int>> atQuestion;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QString line = form->panelText(1);
        if (!platform::commandScopeOpen() || !line.startsWith(QStringLiteral("正在处理第")))
            return;
        const int k = line.mid(5, line.indexOf(u'题') - 5).toInt();
        if (atQuestion.count(k))
            return;
        atQuestion[k] = {platform::IoFault::seen(), painted.paints};
        if (k == 5)
            QTest::mouseClick(form->Command7, Qt::LeftButton);
    });
    probe.start();
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    probe.stop();
    qApp->removeEventFilter(&painted);
    const int readsAtEnd = platform::IoFault::seen();

    EXPECT_EQ(form->panelText(1), QStringLiteral("出卷完成！"));
    ASSERT_EQ(atQuestion.size(), 5u);
    for (int k = 2; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(atQuestion[k].first, atQuestion[k - 1].first) << "question " << k - 1 << " read in its own step";
        EXPECT_GT(atQuestion[k].second, atQuestion[k - 1].second) << "the window painted meanwhile";
    }
    EXPECT_EQ(readsAtEnd, atQuestion[5].first) << "nothing read after the click";
    EXPECT_EQ(questionfixture::texts(form->paperFile()).filter(QStringLiteral("【第")).size(), 4);
    EXPECT_EQ(questionfixture::texts(form->answersFile()).filter(QStringLiteral("【第")).size(), 4);
}

TEST_F(ComposerWindowTest, TheButtonStripKeepsItsHeightBeforeAndAfterThePaper)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 3);
    open(ch);
    form->resize(900, 600);
    QApplication::processEvents();
    const int strip = form->Picture1->height();
    EXPECT_LE(strip, form->Picture1->sizeHint().height());
    EXPECT_LT(strip, form->height() / 4);
    testsupport::saveScreenshot(form.get(), QStringLiteral("composer_window_empty"));
    compose(QStringLiteral("2"));
    QApplication::processEvents();
    EXPECT_TRUE(form->rt1->isVisible());
    EXPECT_EQ(form->Picture1->height(), strip);
    EXPECT_GT(form->rt1->height(), form->height() / 2);
}

// 中止 takes the keys only while the chapter is read or the paper made: once the window is usable, Esc closes it as
// in any other window, and a paper made after a click on 出卷 gives the keys back to 出卷.
TEST_F(ComposerWindowTest, OnceReadOrComposedEscClosesTheWindowNotItsStop)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 3);
    for (const bool composed : {false, true}) {
        SCOPED_TRACE(composed ? "after a paper" : "after the chapter's read");
        open(ch);
        ASSERT_EQ(form->pool().size(), 3u);
        if (composed) {
            compose(QStringLiteral("2"));
            ASSERT_EQ(form->panelText(1), QStringLiteral("出卷完成！"));
            EXPECT_EQ(form->focusWidget(), form->Command1);
        }
        EXPECT_NE(form->focusWidget(), form->Command7);
        QWidget *keys = form->focusWidget() ? form->focusWidget() : form.get();
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible()) << "Esc left the window open";
        form.reset();
    }
}

TEST_F(ComposerWindowTest, DrawingNeverRepeatsAndGivesEveryQuestionWhenAskedForMore)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 40);
    open(ch);
    // The same chapter twice: every question stands twice in the pool.
    ASSERT_EQ(form->addChapter(ch), 80);
    ASSERT_EQ(form->List1->count(), 2);
    for (const QString &count : {QStringLiteral("40"), QStringLiteral("100")}) {
        compose(count);
        EXPECT_EQ(form->selected().size(), 40u) << count.toStdString();
        EXPECT_TRUE(allDifferent(form->selected()));
    }
    // 40 questions compose whole, none lost to reused temporary names.
    expectDocument(form->paperFile(), false);
    expectDocument(form->answersFile(), true);

    // Removing a chapter rebuilds the pool from the others.
    // A double click as a mouse makes it: the press of its first click picks the row, then the double click.
    const QPoint at = form->List1->visualItemRect(form->List1->item(0)).center();
    QTest::mouseClick(form->List1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->List1->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(form->List1->count(), 1);
    EXPECT_EQ(form->pool().size(), 40u);
}

TEST_F(ComposerWindowTest, NoCountOrNoPoolGivesTwoEmptyDocuments)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 3);
    const qint32 empty = chapter(QStringLiteral("空章节"));
    const struct
    {
        qint32 chapter;
        const char *count;
    } cases[] = {{ch, "abc"}, {ch, "0"}, {ch, "-3"}, {empty, "15"}, {0, "15"}};
    for (const auto &c : cases) {
        open(c.chapter);
        compose(QString::fromUtf8(c.count));
        EXPECT_EQ(form->panelText(1), QStringLiteral("出卷完成！")) << c.count;
        EXPECT_TRUE(form->selected().empty());
        EXPECT_EQ(questionfixture::texts(form->paperFile()), QStringList());
        EXPECT_EQ(questionfixture::texts(form->answersFile()), QStringList());
        form.reset();
    }
}

TEST_F(ComposerWindowTest, SavingWritesACopyOverTheAgreedFileAndKeepsThePaper)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 5);
    open(ch);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("试卷内容还没有生成。"));
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    EXPECT_EQ(form->panelText(1), QStringLiteral("答案内容还没有生成。"));

    compose(QStringLiteral("3"));
    const QByteArray paper = testsupport::readFile(form->paperFile());
    const QString target = dir.path() + QStringLiteral("/期中试卷.docx");
    testsupport::writeFile(target, "an older paper");
    CommonDialog::setNextFileName(target);
    MessageBox::setNextAnswer(MessageBox::vbYes); // replace it
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请输入试卷文件名"));
    EXPECT_EQ(CommonDialog::lastFileRequest().defaultSuffix, QStringLiteral("docx"));
    EXPECT_EQ(testsupport::readFile(target), paper);
    // The window still has its paper: it shows it and saves it again.
    EXPECT_TRUE(QFile::exists(form->paperFile()));
    const QString second = dir.path() + QStringLiteral("/答案.docx");
    CommonDialog::setNextFileName(second);
    QTest::mouseClick(form->Command5, Qt::LeftButton);
    EXPECT_EQ(CommonDialog::lastFileRequest().title, QStringLiteral("请输入答案文件名"));
    EXPECT_EQ(testsupport::readFile(second), testsupport::readFile(form->answersFile()));
    QTest::mouseClick(form->Command3, Qt::LeftButton);
    EXPECT_TRUE(form->rt1->toPlainText().startsWith(QStringLiteral("【第1题】")));

    // A failed save says so and changes nothing.
    CommonDialog::setNextFileName(dir.path() + QStringLiteral("/没有这个文件夹/试卷.docx"));
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("出错："))) << form->panelText(1).toStdString();
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/没有这个文件夹")).exists());
}

// A paper saved into a folder whose disk stops answering once its name is chosen: the window turns and says its
// seconds with 中止, Esc stops the wait, the save is said to be in doubt, and the older paper there is whole after.
TEST_F(ComposerWindowTest, SavingOntoAHungDiskWaitsVisiblyAndEscLeavesItInDoubt)
{
    open(chapterOf(QStringLiteral("第一章"), 3));
    compose(QStringLiteral("2"));
    const QString folder = dir.path() + QStringLiteral("/hung");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/期中试卷.docx");
    testsupport::writeFile(target, "an older paper");
    testsupport::HangingMount mount;
    std::atomic<int> mounted{0}; // 1 mounted, -1 refused
    FilePaneDiskJob::setBeforeWork([&mount, &mounted, folder] {
        if (mounted == 0)
            mounted = mount.mount(folder) ? 1 : -1;
    });
    CommonDialog::setNextFileName(target);
    MessageBox::setNextAnswer(MessageBox::vbYes); // replace it
    diskwait::StallMeter meter;
    diskwait::WhenWaitShows stopper(
        form.get(), [this] { return form->panelText(1); },
        [this](QPushButton *stop) {
            QDir().mkpath(QStringLiteral(ZELVANE_SHOTS));
            form->grab().save(QStringLiteral(ZELVANE_SHOTS "/paper-save-wait.png"));
            diskwait::press(stop, diskwait::StopBy::esc, form.get());
        },
        1200);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    FilePaneDiskJob::setBeforeWork({});
    if (mounted < 0)
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    ASSERT_TRUE(stopper.seen());
    EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在保存文件<") + target + QStringLiteral(">…（")))
        << stopper.said().toStdString();
    std::printf("[ stall ] paper save on a hung mount: longest %lld ms, said \"%s\"\n",
                static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
    EXPECT_LT(meter.longest(), 1000);
    EXPECT_EQ(form->panelText(1),
              QStringLiteral("已中止，<%1>是否已写入磁盘不能确定，请重新打开目录查看。").arg(target));
    EXPECT_TRUE(form->isVisible());
    mount.release();
    ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    // The stuck write either failed with the mount or ended once the disk answered: the older paper or the whole
    // new one, never a part.
    const QByteArray now = testsupport::readFile(target);
    EXPECT_TRUE(now == QByteArray("an older paper") || now == testsupport::readFile(form->paperFile()));
}

TEST_F(ComposerWindowTest, AQuestionThatCannotBeReadLeavesItsNumberEmptyAndSaysWhy)
{
    platform::OfficeConverter::setConverterLookup([] { return QString(); });
    const qint32 ch = chapter(QStringLiteral("旧文档"));
    const qint32 doc =
        rawQuestion(ch, QStringLiteral("旧"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'),
                    QStringLiteral("doc"));
    open(ch);
    compose(QStringLiteral("1"));
    ASSERT_EQ(form->selected(), std::vector<qint32>{doc});
    EXPECT_EQ(questionfixture::texts(form->paperFile()), QStringList());
    EXPECT_EQ(form->panelText(1),
              QStringLiteral("出卷完成！其中 1 题无法读取：") + platform::OfficeConverter::missingMessage());
}

TEST_F(ComposerWindowTest, AQuestionDocumentOfCountlessElementsLeavesItsNumberEmptyAndSaysWhy)
{
    const qint32 ch = chapter(QStringLiteral("炸弹"));
    const qint32 doc =
        rawQuestion(ch, QStringLiteral("炸弹"), questionfixture::manyRuns(40000), QStringLiteral("docx"));
    open(ch);
    compose(QStringLiteral("1"));
    ASSERT_EQ(form->selected(), std::vector<qint32>{doc});
    EXPECT_EQ(questionfixture::texts(form->paperFile()), QStringList());
    EXPECT_EQ(form->panelText(1), QStringLiteral("出卷完成！其中 1 题无法读取：题库文档过大或已损坏"));
}

TEST_F(ComposerWindowTest, AChapterPickedWithThePickerJoinsThePool)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 3);
    open(0);
    EXPECT_EQ(form->panelText(1), QStringLiteral("现共有 0 道题。"));
    testsupport::User user({[ch](QDialog *d) {
        QTimer::singleShot(0, d, [d, ch] {
            // Nothing was chosen before: the user opens the library's top first.
            QTreeWidget *tree = Form书库列表::instance().tvw1();
            if (QTreeWidgetItem *top = tree->topLevelItem(0))
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(top).center());
            QTreeWidgetItem *node = LibraryTreeSink::of(tree)->itemByKey(ctreebook::recordKey(ch));
            EXPECT_NE(node, nullptr);
            if (node) {
                tree->scrollToItem(node);
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
            }
            d->close();
        });
    }});
    QTest::mouseClick(form->Command8, Qt::LeftButton);
    EXPECT_EQ(user.played(), 1);
    ASSERT_EQ(form->List1->count(), 1);
    EXPECT_EQ(form->List1->item(0)->text(), QStringLiteral("第一章"));
    EXPECT_EQ(form->panelText(1), QStringLiteral("现共有 3 道题。"));
    compose(QStringLiteral("2"));
    EXPECT_EQ(form->selected().size(), 2u);
}

TEST_F(ComposerWindowTest, AClosedSubChapterGivesThePaperNothingUntilItIsOpened)
{
    const qint32 ch = chapterOf(QStringLiteral("第一章"), 4);
    const qint32 sub = chapterOf(QStringLiteral("保密"), 4, ch);
    const qint32 other = chapterOf(QStringLiteral("第二章"), 2);
    QSet<qint32> openIds;
    for (auto it = questionText.cbegin(); it != questionText.cend(); ++it)
        if (book.pidByID(it.key()) == ch)
            openIds << it.key();
    lock({sub, other});
    {
        testsupport::User user({libraryfixture::cancelPrompt()});
        open(ch);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(form->panelText(1), QStringLiteral("现共有 4 道题。（另有1个带口令的类型未打开，其内容未列入）"));
    compose(QStringLiteral("8"));
    EXPECT_EQ(QSet<qint32>(form->selected().begin(), form->selected().end()), openIds);
    for (const QString &line : questionfixture::texts(form->paperFile()))
        EXPECT_FALSE(line.contains(QStringLiteral("保密题目"))) << line.toStdString();

    // A chapter that is itself closed and kept so is not listed.
    {
        testsupport::User user({libraryfixture::cancelPrompt()});
        EXPECT_EQ(form->addChapter(other), 4);
        EXPECT_EQ(user.played(), 1);
    }
    EXPECT_EQ(form->List1->count(), 1);
    EXPECT_EQ(form->panelText(1), QStringLiteral("口令不正确或操作取消!"));

    // Opened, the sub-chapter's questions join; nothing is asked again.
    form.reset();
    book.closeDB();
    ASSERT_TRUE(book.openDB(path));
    {
        testsupport::User again({libraryfixture::typePassword(QStringLiteral("芝麻开门"))});
        open(ch);
        EXPECT_EQ(again.played(), 1);
        EXPECT_EQ(again.unexpected(), 0);
    }
    EXPECT_EQ(form->pool().size(), 8u);
    EXPECT_EQ(form->panelText(1), QStringLiteral("现共有 8 道题。"));
}

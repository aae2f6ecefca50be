// The paper composer on a disk that fails: a paper that could not be written is no "出卷完成！", leaves no
// half of itself behind, and a paper saved over an older file leaves that file as it was.
#include "browser/quiz/Form出卷.h"
#include "common/MessageBox.h"
#include "common/gui/CommonDialog.h"
#include "platform/apppath.h"
#include "platform/iofault.h"

#include "quizlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using platform::IoFault;

namespace {
// One injected disk failure: the operation that fails, which occurrence of it fails, and the errno
// it fails with.
struct faultCase
{
    IoFault::Op op;
    int nth;
    int error;
};

// In the first test a case with nth 2 can only fire because a paper writes two documents, so it
// fails the answers' document after the paper's. The second test keeps only the nth 1 cases.
const QList<faultCase> kCases = {
    {IoFault::Write, 1, ENOSPC}, {IoFault::Write, 2, ENOSPC},  {IoFault::Write, 1, EIO},  {IoFault::Sync, 1, ENOSPC},
    {IoFault::Sync, 2, EIO},     {IoFault::Rename, 1, ENOSPC}, {IoFault::Rename, 2, EIO},
};

// Builds the SCOPED_TRACE label from the operation's name, the occurrence and the errno. Any errno
// other than ENOSPC is printed as EIO.
QString nameOf(const faultCase &c)
{
    static const char *const ops[] = {"write", "sync", "truncate", "rename"};
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromLatin1(ops[c.op]))
        .arg(c.nth)
        .arg(c.error == ENOSPC ? "ENOSPC" : "EIO");
}

// Every test opens the window on a chapter of four questions, so a request for 3 always has enough
// to draw from.
class ComposerWindowFault : public quizlibrary::QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        chapterId = chapter(QStringLiteral("第一章"));
        for (int k = 1; k <= 4; ++k)
            docxQuestion(chapterId, QStringLiteral("题%1").arg(k),
                         {QStringLiteral("题目%1").arg(k), QStringLiteral("答案：%1").arg(k)});
    }
    void TearDown() override
    {
        // The fault is disarmed before the form and the base fixture are torn down, so a case left
        // armed cannot fail their file work.
        IoFault::disarm();
        form.reset();
        QuizTest::TearDown();
    }
    void open()
    {
        // cbook and bookID are set before show(), and processEvents() lets the window handle its
        // queued events before any click.
        form = std::make_unique<Form出卷>();
        form->cbook = &book;
        form->bookID = chapterId;
        form->show();
        QApplication::processEvents();
    }
    void compose()
    {
        form->Text1->setText(QStringLiteral("3"));
        QTest::mouseClick(form->Command1, Qt::LeftButton);
    }
    // Files of a paper in the program's temporary folder, finished or half written.
    QStringList paperFiles() const
    {
        QStringList out;
        // Returns bare file names. Callers join them straight onto platform::tmpDir().
        for (const QString &name : QDir(platform::tmpDir()).entryList(QDir::Files))
            if (name.contains(QStringLiteral("试卷")) || name.contains(QStringLiteral("参考答案")))
                out << name;
        return out;
    }

    qint32 chapterId = 0;
    std::unique_ptr<Form出卷> form;
};
} // namespace

TEST_F(ComposerWindowFault, APaperThatCannotBeWrittenIsNotDoneAndLeavesNothingBehind)
{
    open();
    for (const faultCase &c : kCases) {
        SCOPED_TRACE(nameOf(c).toStdString());
        // Each case starts with no paper files in the temporary folder, so the check below sees
        // only what this case left.
        for (const QString &name : paperFiles())
            QFile::remove(platform::tmpDir() + name);
        bool didFire = false;
        {
            // The scope is limited to the temporary folder and ends before the checks, so the
            // checks' own reads are not failed.
            platform::IoFaultScope scope({c.op, c.nth, c.error, true, platform::tmpDir()});
            compose();
            didFire = IoFault::fired();
        }
        // A case that never fired would prove nothing about failure.
        ASSERT_TRUE(didFire) << "both documents are written";
        const QString text = form->panelText(1);
        EXPECT_TRUE(text.startsWith(QStringLiteral("出卷失败！错误："))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(IoFault::reason(c.error))) << text.toStdString();
        // A failed paper keeps neither file name, which is why saving it afterwards reports that
        // there is nothing yet.
        EXPECT_TRUE(form->paperFile().isEmpty());
        EXPECT_TRUE(form->answersFile().isEmpty());
        EXPECT_EQ(paperFiles(), QStringList()) << "no half of a paper stays";
        // Only the first case saves a screenshot.
        if (&c == &kCases.front())
            testsupport::saveScreenshot(form.get(), QStringLiteral("composer_window_paper_failed"));
        // Nothing to save from a failed paper.
        QTest::mouseClick(form->Command4, Qt::LeftButton);
        EXPECT_EQ(form->panelText(1), QStringLiteral("试卷内容还没有生成。"));
    }
    // With no fault armed, composing succeeds and leaves exactly two files: the paper and its
    // answers.
    compose();
    EXPECT_EQ(form->panelText(1), QStringLiteral("出卷完成！"));
    EXPECT_EQ(paperFiles().size(), 2);
}

TEST_F(ComposerWindowFault, SavingOverAnOlderPaperOnAFailingDiskKeepsTheOlderOne)
{
    open();
    compose();
    ASSERT_EQ(form->panelText(1), QStringLiteral("出卷完成！"));
    // The target folder lies outside the temporary folder, so the fault hits the save and not the
    // composed paper it copies.
    const QString folder = dir.path() + QStringLiteral("/试卷夹");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/期中试卷.docx");
    testsupport::writeFile(target, "an older paper");
    for (const faultCase &c : kCases) {
        // A save writes a single file, so a case with nth 2 would never fire.
        if (c.nth != 1)
            continue; // one file is written
        SCOPED_TRACE(nameOf(c).toStdString());
        // The file dialog's name and the replace prompt's answer are set in advance; vbYes agrees
        // to replace the older file.
        CommonDialog::setNextFileName(target);
        MessageBox::setNextAnswer(MessageBox::vbYes);
        {
            platform::IoFaultScope scope({c.op, c.nth, c.error, true, folder});
            QTest::mouseClick(form->Command4, Qt::LeftButton);
            EXPECT_TRUE(IoFault::fired());
        }
        EXPECT_EQ(form->panelText(1), QStringLiteral("出错：") + IoFault::reason(c.error));
        EXPECT_EQ(testsupport::readFile(target), QByteArray("an older paper"));
        // Hidden files are listed too, so any leftover from the failed save would show.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("期中试卷.docx")});
    }
    CommonDialog::setNextFileName(target);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    QTest::mouseClick(form->Command4, Qt::LeftButton);
    // The same save with no fault armed copies the composed paper over the older one.
    EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(form->paperFile()));
}

// A paper that fails takes back only what this run wrote: a file an earlier paper left under a name the run did
// not write stays as it was.
TEST_F(ComposerWindowFault, AFailedPaperRemovesOnlyWhatItWrote)
{
    struct Case
    {
        const char *what;
        int nth;                // the write that fails: the paper's first, then the answers'
        bool paperKeepsEarlier; // the paper's own save failed before it took the name
    };
    // With nth 1 the paper's own write fails; with nth 2 the paper is written first and the
    // answers' write fails.
    const Case cases[] = {{"the paper's write", 1, true}, {"the answers' write", 2, false}};
    open();
    const QString paper = platform::tmpDir() + QStringLiteral("试卷.docx");
    const QString answers = platform::tmpDir() + QStringLiteral("参考答案.docx");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(paper, "an earlier paper");
        testsupport::writeFile(answers, "earlier answers");
        {
            platform::IoFaultScope scope({IoFault::Write, c.nth, EIO, false, platform::tmpDir()});
            compose();
            ASSERT_TRUE(IoFault::fired());
        }
        EXPECT_TRUE(form->panelText(1).startsWith(QStringLiteral("出卷失败！"))) << form->panelText(1).toStdString();
        // The answers' earlier file is expected intact in both cases.
        EXPECT_EQ(testsupport::readFile(answers), QByteArray("earlier answers"));
        if (c.paperKeepsEarlier) {
            EXPECT_EQ(testsupport::readFile(paper), QByteArray("an earlier paper"));
        } else {
            // Here the run had already replaced the earlier paper with its own, so removing the
            // run's paper leaves no file at that name.
            EXPECT_FALSE(QFile::exists(paper)) << "the run's own paper went with the failure";
        }
    }
}

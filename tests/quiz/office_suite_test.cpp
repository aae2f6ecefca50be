// Checks against the office suite itself: its .doc questions are read, and it opens the parts and papers we
// write. They skip where LibreOffice is not installed, which the set-up does not do.
#include "browser/quiz/Form出卷.h"
#include "browser/quiz/ModQuestionDoc.h"
#include "platform/OfficeConverter.h"

#include "quizlibrary.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QUrl>

namespace {
// A fixture that runs only where the office suite's converter program is found, and keeps that
// program's path in suite for convert.
class OfficeSuiteTest : public quizlibrary::QuizTest
{
protected:
    void SetUp() override
    {
        // The check comes before QuizTest::SetUp, so a skipped test never sets up a library.
        suite = platform::OfficeConverter::converterProgram();
        if (suite.isEmpty())
            GTEST_SKIP() << "LibreOffice (soffice) is not installed: "
                         << platform::OfficeConverter::missingMessage().toStdString();
        QuizTest::SetUp();
    }

    // The suite's own conversion of input into `format` ("doc", "txt:Text (encoded):UTF8"), in a folder of
    // its own; the output's path, "" when it made none.
    QString convert(const QString &input, const QString &format, const QString &ext)
    {
        // Each call gets a fresh folder, suite-1, suite-2 and so on, so two conversions of inputs
        // with the same base name cannot find each other's output.
        const QString out = dir.path() + QStringLiteral("/suite-") + QString::number(++runs);
        QDir().mkpath(out);
        QProcess p;
        // The suite gets a user profile inside that folder, given as a file URL, so every run
        // starts from a profile of its own.
        p.start(suite, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                        QStringLiteral("-env:UserInstallation=") +
                            QUrl::fromLocalFile(out + QStringLiteral("/profile")).toString(),
                        QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), out, input});
        // The suite gets 180000 ms, three minutes; a run still going after that counts as no
        // output.
        if (!p.waitForFinished(180000))
            return QString();
        // The output is named from the input's complete base name, so "q.docx" converted with ext
        // "doc" is looked for as out + "/q.doc"; the suite can finish without writing it, hence
        // the existence check.
        const QString made = out + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QLatin1Char('.') + ext;
        return QFileInfo::exists(made) ? made : QString();
    }
    QString docOf(const QString &name, const QStringList &paragraphs)
    {
        const QString docx = dir.path() + QLatin1Char('/') + name + QStringLiteral(".docx");
        questionfixture::write(docx, paragraphs);
        const QString doc = convert(docx, QStringLiteral("doc"), QStringLiteral("doc"));
        // An EXPECT, not an ASSERT, because a helper that returns a value cannot stop the test;
        // each caller asserts on the empty path itself.
        EXPECT_FALSE(doc.isEmpty()) << "the suite made no .doc of " << name.toStdString();
        return doc;
    }

    QString suite;
    int runs = 0;
};
} // namespace

TEST_F(OfficeSuiteTest, ADocQuestionIsConvertedAndSplit)
{
    // The test expects the leading "**" to come back as a bold run, and the spaced capital "B" as
    // the answer "b"; the 题型 line is not expected in the metadata.
    const QString doc = docOf(QStringLiteral("q"),
                              {QStringLiteral("**题目一"), QStringLiteral("答案：  B"), QStringLiteral("题型：单选"),
                               QStringLiteral("来源：2005年"), QStringLiteral("难度：易")});
    ASSERT_FALSE(doc.isEmpty());
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // The .doc bytes are stored as they are, as an item of type "doc", so the fetch below has to
    // convert them.
    const qint32 id = rawQuestion(ch, QStringLiteral("一"), testsupport::readFile(doc), QStringLiteral("doc"));
    QString why;
    const QString source = ModQuestionDoc::fetchQuestionDoc(book, id, &why);
    ASSERT_FALSE(source.isEmpty()) << why.toStdString();
    QString q, a;
    QuestionRecord rec;
    ASSERT_FALSE(ModQuestionDoc::splitQuestionDoc(source, q, a, rec, &why).isEmpty()) << why.toStdString();
    EXPECT_EQ(rec.title, QStringLiteral("题目一\r"));
    EXPECT_EQ(rec.rightAnswer, QStringLiteral("b"));
    EXPECT_EQ(rec.metadata, QStringLiteral("来源：2005年，难度：易"));
    // The question part q must load as a document of one paragraph whose first run is still bold.
    platform::DocxDocument part;
    ASSERT_TRUE(part.load(q));
    ASSERT_EQ(part.paragraphCount(), 1);
    ASSERT_FALSE(part.runs(0).isEmpty());
    EXPECT_TRUE(part.runs(0)[0].bold);
}

TEST_F(OfficeSuiteTest, APaperOfDocQuestionsIsComposedAndTheSuiteOpensIt)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    for (int k = 1; k <= 2; ++k) {
        const QString doc =
            docOf(QStringLiteral("q%1").arg(k), {QStringLiteral("题目%1").arg(k), QStringLiteral("答案：%1").arg(k)});
        ASSERT_FALSE(doc.isEmpty());
        rawQuestion(ch, QStringLiteral("题%1").arg(k), testsupport::readFile(doc), QStringLiteral("doc"));
    }
    Form出卷 form;
    form.cbook = &book;
    form.bookID = ch;
    form.show();
    QApplication::processEvents();
    // Asks for two questions, as many as the chapter holds, so both have to be selected.
    form.Text1->setText(QStringLiteral("2"));
    form.compose();
    EXPECT_EQ(form.panelText(1), QStringLiteral("出卷完成！"));
    ASSERT_EQ(form.selected().size(), 2u);
    // The suite converts both the paper and its answers to UTF-8 text; getting a file back shows
    // it opened the file, and both numbered headings must be in it.
    for (const QString &file : {form.paperFile(), form.answersFile()}) {
        const QString txt = convert(file, QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("txt"));
        ASSERT_FALSE(txt.isEmpty()) << "the suite could not open " << file.toStdString();
        const QString text = QString::fromUtf8(testsupport::readFile(txt));
        EXPECT_TRUE(text.contains(QStringLiteral("【第1题】")) && text.contains(QStringLiteral("【第2题】")))
            << text.toStdString();
    }
}

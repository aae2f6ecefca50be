/*
 * Checks ModQuestionDoc's handling of question documents: splitting a source into a question part
 * and an answer part, filling a QuestionRecord, recognising items by content, fetching items from
 * a library, running the external office converter, and refusing oversized packages. Each test
 * works in a fresh temporary directory set as the app path, writes sources with
 * questionfixture::write and reads the parts back with texts() or platform::DocxDocument. Two
 * splitQuestionDoc overloads are covered: the practice splitter, which fills a record and returns
 * the question part's path, and the composer splitter, which writes to the paths it is given.
 */
#include "browser/quiz/ModQuestionDoc.h"
#include "common/clsFilePath.h"
#include "platform/OfficeConverter.h"
#include "platform/apppath.h"
#include "platform/codepage.h"
#include "questionfixture.h"
#include "store/ctreebook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using questionfixture::texts;

namespace {
// Fixture that sets the app path to its own temporary directory for the length of each test.
class QuestionDocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::setAppPath(dir.path());
    }
    void TearDown() override
    {
        platform::OfficeConverter::setConverterLookup({});
        // Resetting to an empty path keeps later tests from using the removed directory.
        platform::setAppPath(QString());
    }
    // Writes the paragraphs as a docx with the given name in the temporary directory and returns
    // its path.
    QString source(const QStringList &paragraphs, const QString &name = QStringLiteral("src.docx"))
    {
        const QString path = dir.filePath(name);
        questionfixture::write(path, paragraphs);
        return path;
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(QuestionDocTest, PracticeSplitterSeparatesQuestionAnswerAndMetadata)
{
    // The marker splits only at the very start of a paragraph. The title is the first paragraph
    // plus \r. The right answer joins the answer paragraphs with the marker and the blanks after
    // it removed, lower-cased, so 答案：A and 解析：见教材 give a解析：见教材. Metadata joins the kept lines with
    // a full-width comma and begins with a comma when there is no source line, as in the fifth
    // case.
    const struct
    {
        const char *what;
        QStringList doc;
        QStringList question, answer;
        QString title, right, metadata;
    } cases[] = {
        {"marker first", {"答案：B", "解析在此"}, {}, {"答案：B", "解析在此"}, "答案：B\r", "b解析在此", ""},
        {"a marker behind a space stays in the question",
         {"题目", " 答案：A", "答案：C"},
         {"题目", " 答案：A"},
         {"答案：C"},
         "题目\r",
         "c",
         ""},
        {"metadata lines; a later source line drops an earlier type",
         {"1+1=?", "答案：  B", "题型：单选", "来源：2005年", "难度：易"},
         {"1+1=?"},
         {"答案：  B"},
         "1+1=?\r",
         "b",
         "来源：2005年，难度：易"},
        {"several answer paragraphs run together",
         {"题", "答案：A", "解析：见教材"},
         {"题"},
         {"答案：A", "解析：见教材"},
         "题\r",
         "a解析：见教材",
         ""},
        {"type and difficulty alone",
         {"题", "答案：D", "题型：单选", "难度：难"},
         {"题"},
         {"答案：D"},
         "题\r",
         "d",
         "，题型：单选，难度：难"},
        {"no marker", {"题一", "题二"}, {"题一", "题二"}, {}, "题一\r", "", ""},
    };
    for (const auto &c : cases) {
        QuestionRecord rec;
        // The record starts with a stale title, to show that each split overwrites it.
        rec.title = QStringLiteral("上一题");
        QString q, a, reason;
        const QString got = ModQuestionDoc::splitQuestionDoc(source(c.doc), q, a, rec, &reason);
        // The returned path is the question part, which is also stored in q and in
        // rec.questionFile.
        EXPECT_EQ(got, q) << c.what;
        EXPECT_NE(q, a) << c.what;
        // q and a are separate generated docx paths.
        EXPECT_TRUE(q.endsWith(QLatin1String(".docx"))) << c.what;
        EXPECT_EQ(texts(q), c.question) << c.what;
        EXPECT_EQ(texts(a), c.answer) << c.what;
        EXPECT_EQ(rec.title, c.title) << c.what;
        EXPECT_EQ(rec.rightAnswer, c.right) << c.what;
        EXPECT_EQ(rec.metadata, c.metadata) << c.what;
        EXPECT_EQ(rec.questionFile, q) << c.what;
        EXPECT_TRUE(reason.isEmpty()) << c.what;
    }
}

TEST_F(QuestionDocTest, ComposerSplitterLeavesOutBlankAndMetadataParagraphs)
{
    // Unlike the practice splitter, this one drops empty and whitespace-only paragraphs and
    // metadata lines (来源, 题型) from both parts, even after the marker; a marker behind a space
    // still stays in the question.
    const struct
    {
        const char *what;
        QStringList doc;
        QStringList question, answer;
    } cases[] = {
        {"blanks and metadata",
         {"", "题目", "   ", " 答案：X", "答案：A", "", "  来源：书", "题型：单选", "解析"},
         {"题目", " 答案：X"},
         {"答案：A", "解析"}},
        {"only blank paragraphs", {"", " ", ""}, {}, {}},
        {"no marker", {"甲", "", "乙"}, {"甲", "乙"}, {}},
    };
    // Fixed output paths reused by every case.
    const QString q = dir.filePath(QStringLiteral("q.docx")), a = dir.filePath(QStringLiteral("a.docx"));
    for (const auto &c : cases) {
        // Earlier parts under the same names are replaced.
        questionfixture::write(q, {"旧的"});
        questionfixture::write(a, {"旧的"});
        QString reason;
        // The composer splitter returns the question path it was given, even when no paragraphs
        // are left for either part.
        EXPECT_EQ(ModQuestionDoc::splitQuestionDoc(source(c.doc), q, a, &reason), q) << c.what;
        EXPECT_EQ(texts(q), c.question) << c.what;
        EXPECT_EQ(texts(a), c.answer) << c.what;
    }
}

TEST_F(QuestionDocTest, FormattingAndPicturesSurviveASplit)
{
    // ** makes the first run bold, and each [pic:…] paragraph holds a picture whose bytes are
    // compared below: red in the question, blue in the answer.
    const QString src = source({"**粗体题目", "[pic:R]", "答案：A", "[pic:B]"});
    QuestionRecord rec;
    QString q, a;
    ASSERT_FALSE(ModQuestionDoc::splitQuestionDoc(src, q, a, rec).isEmpty());
    // Each part keeps two paragraphs, and the picture it refers to has the same PNG bytes as in
    // the source.
    for (const auto &[file, colour] : {std::pair{q, QColor(Qt::red)}, std::pair{a, QColor(Qt::blue)}}) {
        platform::DocxDocument part;
        ASSERT_TRUE(part.load(file));
        ASSERT_EQ(part.paragraphCount(), 2);
        const QString pic = part.runs(1).value(0).picturePart;
        ASSERT_FALSE(pic.isEmpty());
        EXPECT_EQ(part.part(pic), questionfixture::png(colour));
    }
    platform::DocxDocument question;
    ASSERT_TRUE(question.load(q));
    EXPECT_TRUE(question.runs(0).value(0).bold);
    EXPECT_EQ(question.runs(0).value(0).text, QStringLiteral("粗体题目"));

    // The composer splitter keeps the bold run and the picture too.
    const QString cq = dir.filePath(QStringLiteral("cq.docx")), ca = dir.filePath(QStringLiteral("ca.docx"));
    ASSERT_EQ(ModQuestionDoc::splitQuestionDoc(src, cq, ca), cq);
    platform::DocxDocument composed;
    ASSERT_TRUE(composed.load(cq));
    EXPECT_TRUE(composed.runs(0).value(0).bold);
    EXPECT_FALSE(composed.runs(1).value(0).picturePart.isEmpty());
}

TEST_F(QuestionDocTest, UnreadableQuestionGivesNoPartAndClearsTheRecord)
{
    // A binary .doc without the converter, a refused package, and a zip that is no document.
    const QString doc = dir.filePath(QStringLiteral("q.doc"));
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes are classified as NeedsConversion, as ItemsAreRecognisedByContent checks.
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    // An empty converter path leaves the doc unreadable, with missingMessage as its reason.
    platform::OfficeConverter::setConverterLookup([] { return QString(); });

    const QString zipNoDoc = dir.filePath(QStringLiteral("x.docx"));
    {
        platform::DocxDocument d;
        QByteArray bytes = d.toBytes();
        // Renaming the main document entry leaves a zip that holds no document part.
        bytes.replace("word/document.xml", "word/documenX.xml");
        QFile f(zipNoDoc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const struct
    {
        const char *what;
        QString path;
        QString reason; // "" for any non-empty reason
    } cases[] = {
        {"doc without the converter", doc, platform::OfficeConverter::missingMessage()},
        {"zip that is no document", zipNoDoc, QString()},
        {"missing file", dir.filePath(QStringLiteral("none.docx")), QString()},
    };
    for (const auto &c : cases) {
        QuestionRecord rec;
        // Stale record fields and output paths, all of which must be cleared on failure.
        rec.title = QStringLiteral("上一题");
        rec.rightAnswer = QStringLiteral("a");
        rec.metadata = QStringLiteral("来源：旧");
        QString q = QStringLiteral("old"), a = QStringLiteral("old"), reason;
        // Failure returns an empty path, clears every output, and gives a reason.
        EXPECT_EQ(ModQuestionDoc::splitQuestionDoc(c.path, q, a, rec, &reason), QString()) << c.what;
        EXPECT_TRUE(rec.title.isEmpty() && rec.rightAnswer.isEmpty() && rec.metadata.isEmpty()) << c.what;
        EXPECT_TRUE(q.isEmpty() && a.isEmpty()) << c.what;
        if (c.reason.isEmpty())
            EXPECT_FALSE(reason.isEmpty()) << c.what;
        else
            EXPECT_EQ(reason, c.reason) << c.what;

        const QString cq = dir.filePath(QStringLiteral("cq.docx"));
        // Any earlier file is removed first, so the check shows that a failed composer split
        // writes no question part.
        QFile::remove(cq);
        EXPECT_EQ(ModQuestionDoc::splitQuestionDoc(c.path, cq, dir.filePath(QStringLiteral("ca.docx")), &reason),
                  QString())
            << c.what;
        EXPECT_FALSE(QFileInfo::exists(cq)) << c.what;
    }
}

TEST_F(QuestionDocTest, ItemsAreRecognisedByContent)
{
    EXPECT_EQ(ModQuestionDoc::kindOf(questionfixture::make({"x"}).toBytes()), ModQuestionDoc::Kind::Docx);
    // The content decides the kind: these leading bytes, RTF text and an OpenDocument zip with its
    // mimetype entry all need conversion, while anything unrecognised is plain text.
    EXPECT_EQ(ModQuestionDoc::kindOf(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1", 6)), ModQuestionDoc::Kind::NeedsConversion);
    EXPECT_EQ(ModQuestionDoc::kindOf("{\\rtf1\\ansi x}"), ModQuestionDoc::Kind::NeedsConversion);
    EXPECT_EQ(ModQuestionDoc::kindOf(QByteArray("PK\x03\x04", 4) + QByteArray(26, '\0') + "mimetype" +
                                     "application/vnd.oasis.opendocument.text"),
              ModQuestionDoc::Kind::NeedsConversion);
    EXPECT_EQ(ModQuestionDoc::kindOf("plain"), ModQuestionDoc::Kind::Text);

    // A text question, one paragraph per line, in the library's code page.
    const QString txt = dir.filePath(QStringLiteral("t.txt"));
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(platform::toAnsi(QStringLiteral("选择题\r\n答案： C \r\n来源：课本\r\n")));
    }
    QuestionRecord rec;
    QString q, a;
    // The text item is read line by line; the source line becomes the metadata.
    ASSERT_FALSE(ModQuestionDoc::splitQuestionDoc(txt, q, a, rec).isEmpty());
    EXPECT_EQ(texts(q), QStringList{"选择题"});
    // The paragraph mark keeps the trailing blank from the trim; the comparison form drops it.
    EXPECT_EQ(rec.rightAnswer, QStringLiteral("c "));
    EXPECT_EQ(rec.metadata, QStringLiteral("来源：课本"));
}

TEST_F(QuestionDocTest, QuestionItemIsFetchedFromTheLibrary)
{
    ctreebook book;
    const QString lib = dir.filePath(QStringLiteral("题库.mdb"));
    {
        ctreebook maker;
        // The library file is created by a separate ctreebook in its own scope, which ends before
        // book opens the file.
        ASSERT_TRUE(maker.createBookMDB(lib));
    }
    ASSERT_TRUE(book.openDB(lib));
    // A docx saved under a .doc name and stored with type doc; fetchQuestionDoc still returns a
    // .docx path, with no converter set up.
    const QString file = source({"库中题", "答案：A"}, QStringLiteral("item.doc"));
    const qint32 id = book.insertFile(1, file, QStringLiteral("doc"), false);
    ASSERT_GT(id, 0);
    QString err;
    const QString fetched = ModQuestionDoc::fetchQuestionDoc(book, id, &err);
    ASSERT_FALSE(fetched.isEmpty()) << err.toStdString();
    EXPECT_TRUE(fetched.endsWith(QLatin1String(".docx")));
    QuestionRecord rec;
    QString q, a;
    ASSERT_FALSE(ModQuestionDoc::splitQuestionDoc(fetched, q, a, rec).isEmpty());
    EXPECT_EQ(rec.title, QStringLiteral("库中题\r"));
    EXPECT_EQ(rec.rightAnswer, QStringLiteral("a"));
    // An id with no item gives an empty path.
    EXPECT_TRUE(ModQuestionDoc::fetchQuestionDoc(book, 9999, &err).isEmpty());
}

TEST_F(QuestionDocTest, ConverterRunsWithAnArgumentListAndATimeLimit)
{
    // A stand-in converter that records its arguments and writes the .docx the real one would.
    const QString script = dir.filePath(QStringLiteral("fake-office"));
    const QString log = dir.filePath(QStringLiteral("args.txt"));
    const QString docx = source({"转换后的题", "答案：B"}, QStringLiteral("converted.docx"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script appends each argument on its own line to the log, finds the directory after
        // --outdir, and copies the prepared docx there under each .doc argument's base name.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n"
                               "out=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; "
                               "prev=\"$a\"; done\n"
                               "for a in \"$@\"; do case \"$a\" in *.doc) b=$(basename \"$a\" .doc); "
                               "cp '%2' \"$out/$b.docx\";; esac; done\n")
                    .arg(log, docx)
                    .toUtf8());
        // The script must be executable to be run as the converter.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::OfficeConverter::setConverterLookup([script] { return script; });
    // The name contains a space, a semicolon and shell words, to show that it arrives unsplit.
    const QString input = dir.filePath(QStringLiteral("q 1; rm -rf x.doc"));
    ASSERT_TRUE(QFile::copy(docx, input)); // the stand-in does not look at the content
    QStringList outputs;
    QString err;
    ASSERT_TRUE(platform::OfficeConverter::convertToDocx({input}, outputs, &err)) << err.toStdString();
    ASSERT_EQ(outputs.size(), 1);
    // Converted outputs are placed under platform::tmpDir().
    EXPECT_TRUE(outputs[0].startsWith(platform::tmpDir()));
    EXPECT_EQ(texts(outputs[0]).value(0), QStringLiteral("转换后的题"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Expected order: the headless flags, a user profile under tmpDir, the conversion target and
    // --outdir, then the input last.
    ASSERT_GE(args.size(), 8);
    EXPECT_EQ(args[0], QStringLiteral("--headless"));
    EXPECT_EQ(args[1], QStringLiteral("--norestore"));
    EXPECT_TRUE(args[2].startsWith(QStringLiteral("-env:UserInstallation=file://") + platform::tmpDir()));
    EXPECT_EQ(args.mid(3, 3), (QStringList{"--convert-to", "docx", "--outdir"}));
    EXPECT_EQ(args.last(), input); // one argument, spaces and ";" included, never a shell line

    // A converter that hangs is stopped at the time limit.
    {
        QFile h(script);
        ASSERT_TRUE(h.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // exec replaces the shell with a 30-second sleep, so the conversion can only end by being
        // stopped at the 300 limit passed below.
        h.write("#!/bin/sh\nexec sleep 30\n");
    }
    EXPECT_FALSE(platform::OfficeConverter::convertToDocx({input}, outputs, &err, 300));
    EXPECT_FALSE(err.isEmpty());
}

TEST_F(QuestionDocTest, BinaryDocumentConvertsWhereTheOfficeSuiteIsInstalled)
{
    const QString soffice = platform::OfficeConverter::converterProgram();
    // Skipped where no converter program is found.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    // Make a binary .doc from our .docx with the suite itself, then read it as a question item.
    const QString docx = source({"二进制题", "答案：A"}, QStringLiteral("bin.docx"));
    QProcess p;
    // The suite makes the binary document itself, with a profile directory inside the test's
    // temporary directory.
    p.start(soffice,
            {"--headless", "--norestore", "-env:UserInstallation=file://" + dir.filePath(QStringLiteral("profile")),
             "--convert-to", "doc", "--outdir", dir.filePath(QStringLiteral("out")), docx});
    // Gives the suite up to 120000 ms to finish.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString doc = dir.filePath(QStringLiteral("out/bin.doc"));
    ASSERT_TRUE(QFileInfo::exists(doc));
    QuestionRecord rec;
    QString q, a, reason;
    // Reading the .doc goes through the converter, and the question and right answer come back
    // from it.
    ASSERT_FALSE(ModQuestionDoc::splitQuestionDoc(doc, q, a, rec, &reason).isEmpty()) << reason.toStdString();
    EXPECT_EQ(texts(q), QStringList{"二进制题"});
    EXPECT_EQ(rec.rightAnswer, QStringLiteral("a"));
}

// A small package of a great many tiny elements is refused with its reason, quickly and without taking
// memory in proportion; a document within the bounds still reads whole.
TEST_F(QuestionDocTest, ADocumentOfCountlessTinyElementsIsRefused)
{
    const QByteArray hostile = questionfixture::manyRuns(40000);
    // The package stays under 1 << 20 = 1048576 bytes, so the refusal comes from the element
    // count, not from the byte size.
    ASSERT_LT(hostile.size(), 1 << 20);
    platform::DocxDocument doc;
    QString reason;
    EXPECT_FALSE(ModQuestionDoc::parseQuestionBytes(hostile, doc, &reason));
    EXPECT_EQ(reason, QStringLiteral("题库文档过大或已损坏"));
    // A refused parse leaves the document empty.
    EXPECT_EQ(doc.paragraphCount(), 0);

    // Half as many runs fall within the bound and parse in full.
    const QByteArray fits = questionfixture::manyRuns(20000);
    ASSERT_TRUE(ModQuestionDoc::parseQuestionBytes(fits, doc, &reason)) << reason.toStdString();
    ASSERT_EQ(doc.paragraphCount(), 2);
    EXPECT_EQ(doc.paragraphText(0), QStringLiteral("题目\r"));
    // 20001 characters: with the \r paragraph mark seen in paragraph 0, that leaves 20000 for the
    // runs' text.
    EXPECT_EQ(doc.paragraphText(1).size(), 20001);
}

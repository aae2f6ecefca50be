// Reading a chapter for practice or a test paper is a long command: it says how far it got, repaints, stops at
// 中止 (a click, or Esc on it), and never reads an item too large to be a question (a novel in a library that is no
// question bank), judging it by the size its record gives. The bound is lowered here to keep the fixtures small.
#include "browser/quiz/Form出卷.h"
#include "browser/quiz/Form试题库答题.h"
#include "browser/quiz/ModQuestionDoc.h"
#include "platform/iofault.h"
#include "platform/pump.h"

#include "quizlibrary.h"
#include "readfaultrows.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
constexpr qint64 kSmallLimit = 16 * 1024;

// Bytes that do not compress, none of them a line break: stored about as large as they are.
QByteArray noise(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(0x20 + random.bounded(0x5f));
    return bytes;
}

// Collects, at each message the long command lets run, what status panel 1 shows, once per change.
class PanelWatch
{
public:
    explicit PanelWatch(std::function<QString()> panel) : m_panel(std::move(panel))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!platform::commandScopeOpen())
                return;
            const QString line = m_panel();
            if (seen.isEmpty() || seen.last() != line) {
                seen << line;
                if (onLine)
                    onLine(line);
            }
        });
        m_timer.start();
    }
    QStringList seen;
    std::function<void(const QString &)> onLine;

private:
    std::function<QString()> m_panel;
    QTimer m_timer;
};

class LongQuestionRead : public quizlibrary::QuizTest
{
protected:
    void SetUp() override
    {
        QuizTest::SetUp();
        ModQuestionDoc::setQuestionSizeLimit(kSmallLimit);
    }
    void TearDown() override
    {
        practice.reset();
        paper.reset();
        QuizTest::TearDown();
    }
    // A novel: a text item twice the bound.
    qint32 novel(qint32 chapterId, const QString &title, quint32 seed)
    {
        return rawQuestion(chapterId, title, noise(int(2 * kSmallLimit), seed), QStringLiteral("txt"));
    }
    void openPractice(qint32 id)
    {
        practice = std::make_unique<Form试题库答题>();
        practice->cbook = &book;
        practice->bookID = id;
        practice->show();
    }
    void openPaper(qint32 id)
    {
        paper = std::make_unique<Form出卷>();
        paper->cbook = &book;
        paper->bookID = id;
        paper->show();
    }

    std::unique_ptr<Form试题库答题> practice;
    std::unique_ptr<Form出卷> paper;
};

enum class Stop { Click, Esc };

void press(QPushButton *stop, Stop how)
{
    if (how == Stop::Click)
        QTest::mouseClick(stop, Qt::LeftButton);
    else
        QTest::keyClick(stop, Qt::Key_Escape);
}
} // namespace

// A library of novels with one question among them: the practice reads each item's size only, draws from the one
// question, and says, after its count of items looked at, how many it left out and why; the window repaints while
// it reads, and the progress lines give way to what was found.
TEST_F(LongQuestionRead, APracticeOverNovelsDrawsOnlyTheQuestionAndSaysWhatItLeftOut)
{
    const qint32 ch = chapter(QStringLiteral("小说"));
    novel(ch, QStringLiteral("长篇一"), 1);
    textQuestion(ch, QStringLiteral("问题一"), QStringLiteral("甲"));
    novel(ch, QStringLiteral("长篇二"), 2);
    novel(ch, QStringLiteral("长篇三"), 3);

    int paints = 0;
    struct PaintCount : QObject
    {
        int *paints = nullptr;
        const std::unique_ptr<Form试题库答题> *form = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && platform::commandScopeOpen() && o->isWidgetType() && *form &&
                static_cast<QWidget *>(o)->window() == form->get())
                ++*paints;
            return false;
        }
    } painted;
    painted.paints = &paints;
    painted.form = &practice;
    qApp->installEventFilter(&painted);
    PanelWatch watch([this] { return practice ? practice->panelText(1) : QString(); });
    bool stopShown = false;
    watch.onLine = [&](const QString &line) {
        stopShown = stopShown || practice->Command11->isVisible();
        if (line.endsWith(QStringLiteral("4 / 4")))
            testsupport::saveScreenshot(practice.get(), QStringLiteral("practice_window_reading"));
    };
    openPractice(ch);
    qApp->removeEventFilter(&painted);

    EXPECT_EQ(practice->Label7->text(), QStringLiteral("共 1 题"));
    EXPECT_EQ(practice->Label9->text(), QStringLiteral("问题一"));
    EXPECT_EQ(practice->panelText(1), QStringLiteral("共 1 题（另有 3 项内容超过 16 KB，太大不能读取，未列入）"));
    ASSERT_GE(watch.seen.size(), 3) << watch.seen.join(u" | ").toStdString();
    EXPECT_EQ(watch.seen.first(), QStringLiteral("正在读取章节 <小说> 的试题：1 / 4"));
    EXPECT_EQ(watch.seen.at(watch.seen.size() - 2), QStringLiteral("正在读取章节 <小说> 的试题：4 / 4"));
    EXPECT_EQ(watch.seen.last(), QStringLiteral("正在读取试题 <问题一> ……"));
    EXPECT_TRUE(stopShown) << "中止 shown while the chapter was read";
    EXPECT_FALSE(practice->Command11->isVisible()) << "and gone after";
    EXPECT_GT(paints, 0) << "the window painted during the read";
}

// An item over the bound is refused by its recorded size: its pages are not read; under the bound the same item is
// read whole.
TEST_F(LongQuestionRead, AnItemIsJudgedByItsRecordedSizeBeforeItsContentIsRead)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    // Twenty-four pages and more of content that hardly compresses.
    const qint32 big = rawQuestion(ch, QStringLiteral("大"), noise(128 * 1024, 7), QStringLiteral("txt"));
    struct Row
    {
        const char *what;
        qint64 limit;
        bool read;
    };
    for (const Row &row : {Row{"over the bound", kSmallLimit, false}, Row{"under it", 256 * 1024, true}}) {
        SCOPED_TRACE(row.what);
        ModQuestionDoc::setQuestionSizeLimit(row.limit);
        readfaultrows::changedElsewhere(path);
        QByteArray bytes;
        QString reason;
        int reads = 0;
        bool ok = false;
        {
            platform::IoFaultScope counted({platform::IoFault::Read, 0, EIO, true, path});
            ok = ModQuestionDoc::readQuestionBytes(book, big, bytes, reason);
            reads = platform::IoFault::seen();
        }
        EXPECT_EQ(ok, row.read) << reason.toStdString();
        if (row.read) {
            EXPECT_EQ(bytes.size(), 128 * 1024);
            EXPECT_GE(reads, 24);
        } else {
            EXPECT_TRUE(bytes.isEmpty());
            EXPECT_EQ(reason, QStringLiteral("内容有 128 KB，超过试题的上限 16 KB，不作为试题读取"));
            EXPECT_LT(reads, 8) << "the content's pages were read";
        }
    }
}

// 中止, clicked or Esc pressed on it, stops the practice's read where it is: while the chapter's items are looked at
// nothing of the chapter is taken; before a question is read, it is not read, counted or judged. The window says
// so last, and is left as it was.
TEST_F(LongQuestionRead, StopEndsThePracticesReadAndSaysSoLast)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    for (int k = 1; k <= 5; ++k)
        textQuestion(ch, QStringLiteral("题%1").arg(k), QStringLiteral("甲"));
    struct Row
    {
        const char *what;
        Stop how;
        const char16_t *at;
        const char16_t *said;
    };
    const Row rows[] = {
        {"click while the chapter is read", Stop::Click, u"正在读取章节",
         u"已中止：章节 <第一章> 的试题没有读完，未选用"},
        {"Esc while the chapter is read", Stop::Esc, u"正在读取章节", u"已中止：章节 <第一章> 的试题没有读完，未选用"},
        {"click before the question is read", Stop::Click, u"正在读取试题", u"<题2>: 已中止，试题没有读取"},
        {"Esc before the question is read", Stop::Esc, u"正在读取试题", u"<题2>: 已中止，试题没有读取"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Form试题库答题::resetCounts();
        PanelWatch watch([this] { return practice ? practice->panelText(1) : QString(); });
        bool pressed = false;
        watch.onLine = [&](const QString &line) {
            if (!pressed && line.startsWith(QString::fromUtf16(row.at))) {
                pressed = true;
                press(practice->Command11, row.how);
            }
        };
        openPractice(ch);
        EXPECT_TRUE(pressed);
        EXPECT_TRUE(practice->readStopped());
        EXPECT_EQ(practice->panelText(1), QString::fromUtf16(row.said));
        EXPECT_FALSE(practice->Command11->isVisible());
        EXPECT_TRUE(practice->Label9->text().isEmpty());
        EXPECT_FALSE(practice->rt1->isVisible());
        EXPECT_EQ(Form试题库答题::presentedCount(), 0);
        EXPECT_TRUE(practice->isVisible()) << "a stop is no close";
        practice.reset();
    }
}

// The test paper's chapter: items too large are left out and counted in what the window says; 中止 (click or Esc)
// while it is read leaves the chapter out of the list and the pool, and says so last.
TEST_F(LongQuestionRead, ThePapersChapterLeavesNovelsOutAndStopsAtStop)
{
    const qint32 ch = chapter(QStringLiteral("第一章"));
    textQuestion(ch, QStringLiteral("题1"), QStringLiteral("甲"));
    novel(ch, QStringLiteral("长篇"), 4);
    textQuestion(ch, QStringLiteral("题2"), QStringLiteral("乙"));

    openPaper(ch);
    EXPECT_EQ(paper->pool().size(), 2u);
    EXPECT_EQ(paper->panelText(1), QStringLiteral("现共有 2 道题。（另有 1 项内容超过 16 KB，太大不能读取，未列入）"));
    paper.reset();

    for (const Stop how : {Stop::Click, Stop::Esc}) {
        SCOPED_TRACE(how == Stop::Click ? "click" : "Esc");
        PanelWatch watch([this] { return paper ? paper->panelText(1) : QString(); });
        bool pressed = false;
        watch.onLine = [&](const QString &line) {
            if (!pressed && line.startsWith(u"正在读取章节的试题")) {
                pressed = true;
                press(paper->Command7, how);
            }
        };
        openPaper(ch);
        EXPECT_TRUE(pressed);
        EXPECT_EQ(paper->panelText(1), QStringLiteral("已中止：章节 <第一章> 没有读完，未加入。现共有 0 道题。"));
        EXPECT_EQ(paper->List1->count(), 0);
        EXPECT_TRUE(paper->pool().empty());
        EXPECT_TRUE(paper->isVisible());
        paper.reset();
    }
}

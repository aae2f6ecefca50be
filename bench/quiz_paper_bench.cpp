// Question banks: one question shown in the practice window (fetched, split at 答案： and drawn into its pane)
// and a 40-question paper composed from .docx items, beside the outside reference `pandoc q.docx -o out.docx`
// run once per question (package pandoc; skipped with a note when it is not installed). And 题库答题 opened on a
// library that is no bank, of ten 24 MB novels: the time to the window's first paint and to its chapter read.
#include "benchsupport.h"
#include "browser/quiz/Form出卷.h"
#include "browser/quiz/Form试题库答题.h"
#include "common/Settings.h"
#include "platform/DocxDocument.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "store/libformat.h"
#include "ui/ModPublicMain.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// The bank's size, the number of questions asked of each paper, and the number of pandoc runs in
// the forty-question reference.
constexpr int kQuestions = 40;

// A plain 120×80 picture encoded as PNG in memory; appendPicture places it at that same size, so
// every question carries identical image bytes.
QByteArray picture()
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// A question of a few formatted paragraphs, a picture, the answer and its metadata.
QByteArray questionDocx(int k)
{
    platform::DocxDocument d;
    platform::DocxRun title{QStringLiteral("第%1题 下列说法中正确的是（  ）").arg(k)};
    title.bold = true;
    d.appendParagraph({title});
    for (const char *choice : {"A. 水在标准大气压下100℃沸腾", "B. 光速小于声速", "C. 铁比水轻", "D. 月球自己发光"}) {
        platform::DocxRun r{QString::fromUtf8(choice)};
        r.font = QStringLiteral("宋体");
        r.sizePt = 10.5;
        d.appendParagraph({r});
    }
    d.appendPicture(picture(), QStringLiteral("png"), 120, 80);
    d.appendParagraph({platform::DocxRun{QStringLiteral("答案：A")}});
    d.appendParagraph({platform::DocxRun{QStringLiteral("解析：常识。")}});
    d.appendParagraph({platform::DocxRun{QStringLiteral("来源：练习册")}});
    d.appendParagraph({platform::DocxRun{QStringLiteral("难度：易")}});
    return d.toBytes();
}

// A test-paper library in a temporary directory: the tree is marked kTestPaperLibrary and holds
// one chapter of kQuestions docx items named 题1 to 题40. `dir` is declared first so its path exists
// when `book` creates the database there, and is removed only after `book` is destroyed.
struct Bank
{
    QTemporaryDir dir;
    ctreebook book;
    qint32 chapter = 0;
    Bank()
    {
        platform::setAppPath(dir.path());
        Settings::program().load(dir.path() + QStringLiteral("/ZelvaneBrowser.ini"));
        const QString path = dir.path() + QStringLiteral("/题库.mdb");
        book.createBookMDB(path);
        book.openDB(path);
        book.setTabProperty(QStringLiteral("tree"), QStringLiteral("bookType"), libformat::kTestPaperLibrary);
        chapter = book.insertPathBT(QStringLiteral("第一章"), 1, 0);
        for (int k = 1; k <= kQuestions; ++k) {
            QByteArray bytes = questionDocx(k);
            book.insertOrUpdateBin(chapter, QStringLiteral("题%1").arg(k), bytes, qint32(bytes.size()),
                                   QStringLiteral("docx"), 32);
        }
    }
};

Bank &bank()
{
    // Built on the first call and shared by the question and paper benchmarks, so the bank is made
    // before either timed loop.
    static Bank b;
    return b;
}

void BM_ShowOneQuestion(benchmark::State &state)
{
    Bank &b = bank();
    Form试题库答题 form;
    form.cbook = &b.book;
    form.bookID = b.chapter;
    form.show();
    // The first show's layout and paint are handled before timing starts, so iterations measure
    // only the click.
    QApplication::processEvents();
    for (auto _ : state) {
        form.Command1->click();
        // The click fetches and splits one question; reading its answer keeps that work from being
        // optimised away.
        benchmark::DoNotOptimize(form.question().rightAnswer);
    }
}

void BM_ComposeFortyQuestionPaper(benchmark::State &state)
{
    Bank &b = bank();
    Form出卷 form;
    form.cbook = &b.book;
    form.bookID = b.chapter;
    form.show();
    QApplication::processEvents();
    // The paper asks for all forty questions, so a full paper must select every item in the
    // chapter.
    form.Text1->setText(QString::number(kQuestions));
    for (auto _ : state) {
        form.compose();
        // A paper shorter than forty marks the run with an error, and the loop goes on.
        if (form.selected().size() != size_t(kQuestions))
            state.SkipWithError("the paper came out short");
    }
}

// A library of novels: ten texts of 24 MB in one category, as a user's library of books holds them.
struct Novels
{
    QTemporaryDir dir;
    ctreebook book;
    qint32 chapter = 0;
    Novels()
    {
        const QString path = dir.path() + QStringLiteral("/小说.mdb");
        book.createBookMDB(path);
        book.openDB(path);
        chapter = book.insertPathBT(QStringLiteral("小说"), 1, 0);
        QByteArray line =
            QStringLiteral("第一回　宴桃园豪杰三结义　斩黄巾英雄首立功。话说天下大势，分久必合。\r\n").toUtf8();
        QByteArray text;
        // 24 << 20 is 25,165,824 bytes; whole lines are appended until the text reaches that, so
        // each novel exceeds it by less than one line.
        while (text.size() < (24 << 20))
            text += line;
        for (int k = 1; k <= 10; ++k) {
            QByteArray bytes = text;
            book.insertOrUpdateBin(chapter, QStringLiteral("长篇%1").arg(k), bytes, qint32(bytes.size()),
                                   QStringLiteral("txt"), 32);
        }
    }
};

void BM_PracticeOnNovels(benchmark::State &state)
{
    QTemporaryDir app;
    platform::setAppPath(app.path());
    Settings::program().load(app.path() + QStringLiteral("/ZelvaneBrowser.ini"));
    // Built once, during the first run and before its timed loop; later runs reuse the same ten
    // novels.
    static Novels novels;
    // Records the clock at the first Paint of any widget in the form's window; `at` stays -1 if
    // nothing was painted, so the counter then shows a tiny negative value.
    struct FirstPaint : QObject
    {
        QWidget *window = nullptr;
        qint64 at = -1;
        QElapsedTimer *clock = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (at < 0 && e->type() == QEvent::Paint && o->isWidgetType() &&
                static_cast<QWidget *>(o)->window() == window)
                at = clock->nsecsElapsed();
            return false;
        }
    };
    for (auto _ : state) {
        Form试题库答题 form;
        form.cbook = &novels.book;
        form.bookID = novels.chapter;
        QElapsedTimer clock;
        FirstPaint painted;
        painted.window = &form;
        painted.clock = &clock;
        qApp->installEventFilter(&painted);
        clock.start();
        form.show();
        // Taken as show() returns, before any queued event is handled: the synchronous work of
        // opening the window on this library.
        const qint64 loaded = clock.nsecsElapsed();
        QApplication::processEvents();
        // Removed before `painted` goes out of scope, so paints of the next iteration are not seen
        // by a destroyed filter.
        qApp->removeEventFilter(&painted);
        state.counters["first_paint_ms"] = double(painted.at) / 1e6;
        state.counters["read_ms"] = double(loaded) / 1e6;
        // The label is the form's second status panel, showing what the window reported after
        // reading the chapter.
        state.SetLabel(form.panelText(1).toStdString());
    }
}

// pandoc reading and writing one question's .docx, n times per iteration.
void pandocRuns(benchmark::State &state, int n)
{
    const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc"));
    if (pandoc.isEmpty()) {
        state.SkipWithError("pandoc is not installed (package pandoc): no outside reference measured");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("q.docx")), out = dir.filePath(QStringLiteral("out.docx"));
    QFile f(in);
    // The input is written once, outside the timed loop; only the pandoc processes are measured.
    f.open(QIODevice::WriteOnly);
    f.write(questionDocx(1));
    f.close();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            QProcess p;
            p.start(pandoc, {in, QStringLiteral("-o"), out});
            // Each run may take up to a minute; a timeout or a non-zero exit ends the whole
            // benchmark with an error.
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                state.SkipWithError("pandoc failed");
                return;
            }
        }
    }
}

void BM_PandocOneQuestion(benchmark::State &state)
{
    pandocRuns(state, 1);
}

void BM_PandocFortyQuestions(benchmark::State &state)
{
    pandocRuns(state, kQuestions);
}
} // namespace

// Real time, since the work includes event processing and child processes; the heaviest benchmarks
// get three fixed iterations.
BENCHMARK(BM_PracticeOnNovels)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ShowOneQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PandocOneQuestion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeFortyQuestionPaper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PandocFortyQuestions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    const int rc = benchsupport::runOffscreen(argc, argv);
    // Cleared after all runs: the last path set names BM_PracticeOnNovels's temporary directory,
    // removed when that function returned.
    platform::setAppPath(QString());
    return rc;
}

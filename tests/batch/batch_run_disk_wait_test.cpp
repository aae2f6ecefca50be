// The file batch window's text, help-file and archive runs and the splitter window do their reads and writes on a
// worker inside the window's wait: a file or folder on a mount that does not answer holds the run and not the
// window, which keeps turning, says what it waits for with its seconds, and ends the run on 中止, Esc or the
// window's own 中止, counting only what was really done and saying in doubt what may still end in the system.
#include "batchfixture.h"
#include "diskwait.h"
#include "hangingmount.h"

#include "common/NameList.h"
#include "common/gui/CommonDialog.h"
#include "manager/batch/ChmConvert.h"
#include "manager/batch/Form批量分解文件.h"
#include "platform/codepage.h"
#include "ui/FilePaneDiskJob.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

using namespace batchfixture;

namespace {
enum class RunStop { esc, click, abortButton };

const char *runStopName(RunStop by)
{
    return by == RunStop::esc ? "Esc" : by == RunStop::click ? "中止" : "the window's 中止";
}

// Presses the stop as the user does: the wait's own 中止 (clicked, or Esc on it), or the run's 中止 of the window.
void pressStop(RunStop by, QPushButton *stop, QPushButton *windowStop)
{
    if (by == RunStop::esc)
        QTest::keyClick(stop, Qt::Key_Escape);
    else if (by == RunStop::click || !windowStop)
        QTest::mouseClick(stop, Qt::LeftButton);
    else
        QTest::mouseClick(windowStop, Qt::LeftButton);
}

// What a run held by a disk that does not answer showed, once stopped.
struct HeldRun
{
    bool seen = false;
    QString said;       // the status once the wait showed its seconds
    qint64 longest = 0; // the window's longest stall
    QPixmap picture;    // the window then, where asked for
};

// Clicks `start` and stops the wait once it shows with its seconds said (`ready` holding where given); a picture
// of the window taken just before is saved in /tmp/<picture>.png once the run has ended (the saving is no stall).
HeldRun runAndStop(QWidget *window, const QStringList *lines, QPushButton *start, RunStop by, QPushButton *windowStop,
                   const std::function<bool()> &ready = {}, const QString &picture = {})
{
    HeldRun held;
    diskwait::StallMeter meter;
    const diskwait::WhenWaitShows stopper(
        window, diskwait::lastOf(lines),
        [by, windowStop, window, picture, &held](QPushButton *stop) {
            if (!picture.isEmpty())
                held.picture = window->grab();
            pressStop(by, stop, windowStop);
        },
        0, 5,
        [lines, ready] {
            return lines->value(lines->size() - 1).contains(QStringLiteral(" 秒）")) && (!ready || ready());
        });
    QTest::mouseClick(start, Qt::LeftButton);
    held.seen = stopper.seen();
    held.said = stopper.said();
    held.longest = meter.longest();
    if (!held.picture.isNull())
        held.picture.save(QStringLiteral("/tmp/") + picture + QStringLiteral(".png"));
    return held;
}

QByteArray bookOfLines(qint64 bytes)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "line " + QByteArray::number(i) + " of the book\r\n";
    return out;
}

class BatchRunDiskWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("源"));
        hung = root + QStringLiteral("/挂起");
        ASSERT_TRUE(QDir().mkpath(hung));
        FilePaneDiskJob::setStopGrace(100);
    }
    void TearDown() override
    {
        w.reset();
        FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
        diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; });
    }
    void openWindow()
    {
        w = std::make_unique<Form批量处理文件>();
        w->resize(900, 600);
        w->setPath(root);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QObject::connect(w.get(), &BatchFrame::statusShown, w.get(), [this](const QString &t) { lines << t; });
    }
    // The page holding the button in front, as the user has it when clicking.
    QPushButton *buttonOnItsPage(const char *name)
    {
        auto *button = w->findChild<QPushButton *>(QString::fromLatin1(name));
        for (int i = 0; button && i < w->SSTab1->count(); ++i)
            if (w->SSTab1->widget(i)->isAncestorOf(button))
                w->SSTab1->setCurrentIndex(i);
        return button;
    }
    // The rows of the list, run from the last one up: `rows` in the order they are worked on.
    void listRows(int list, const QStringList &rows)
    {
        w->clearRows(list);
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            w->addRow(list, *it, QString(), QString());
        w->fillRowList(list, 1);
        selectAll(w->lvws[static_cast<size_t>(list)]);
    }
    static void report(const char *road, const HeldRun &held)
    {
        std::printf("[ stall ] %s: longest %lld ms, said \"%s\"\n", road, static_cast<long long>(held.longest),
                    qPrintable(held.said));
    }
    // The wait's line names the file on the mount: the files before it (their syncs on a busy disk) are past.
    std::function<bool()> namesHeld(const QString &held)
    {
        return [this, held] { return lines.value(lines.size() - 1).contains(NameList::isolated(held)); };
    }
    void waitForTheWorkers()
    {
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    }

    QTemporaryDir dir;
    QString root, hung;
    std::unique_ptr<Form批量处理文件> w;
    QStringList lines;
};

// A text run (replacing, and pages to texts) whose middle file lies on a mount that does not answer: the file
// before it is done, the wait for it shows with its seconds while the window turns, each stop ends the run there,
// the file after it is left as it was, and the closing line says why the run ended.
TEST_F(BatchRunDiskWait, TextRunsStopAtAFileOnAHungMount)
{
    struct Road
    {
        const char *button;
        int list;
        const char *ext;
        const char *waiting;
    };
    const Road roads[] = {{"Command32", 11, "txt", "正在改写<"}, {"Command31", 10, "htm", "正在转换<"}};
    openWindow();
    auto *rules = w->findChild<QPlainTextEdit *>(QStringLiteral("Text26"));
    ASSERT_NE(rules, nullptr);
    rules->setPlainText(u("甲\\#/乙"));
    w->findChild<QLineEdit *>(QStringLiteral("Text28"))->setText(root + QStringLiteral("/文本"));
    for (const Road &road : roads) {
        for (const RunStop by : {RunStop::esc, RunStop::abortButton}) {
            SCOPED_TRACE(std::string(road.button) + " " + runStopName(by));
            const QString first = root + QStringLiteral("/先.") + QLatin1String(road.ext);
            const QString after = root + QStringLiteral("/后.") + QLatin1String(road.ext);
            for (const QString &file : {first, after})
                testsupport::writeFile(file, platform::toAnsi(u("<p>甲</p>")));
            testsupport::HangingMount mount;
            if (!mount.mount(hung))
                GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
            const QString held = hung + QStringLiteral("/中.") + QLatin1String(road.ext);
            listRows(road.list, {first, held, after});
            lines.clear();
            const HeldRun run =
                runAndStop(w.get(), &lines, buttonOnItsPage(road.button), by, w->Command49, namesHeld(held),
                           by == RunStop::esc ? QStringLiteral("batch_run_wait_text%1").arg(road.list) : QString());
            EXPECT_TRUE(run.seen) << lines.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(run.said.startsWith(u(road.waiting) + NameList::isolated(held))) << run.said.toStdString();
            EXPECT_LT(run.longest, 1000) << "the window stalled";
            report(road.list == 11 ? "hung text replace" : "hung htm to txt", run);
            EXPECT_FALSE(w->busy());
            const QString last = w->statusText();
            EXPECT_TRUE(last.startsWith(QStringLiteral("出错中止: ") + u(road.waiting))) << last.toStdString();
            EXPECT_TRUE(last.contains(QStringLiteral("没有结束就中止了"))) << last.toStdString();
            if (road.list == 11) {
                EXPECT_EQ(testsupport::readFile(first), platform::toAnsi(u("<p>乙</p>\r\n")));
                EXPECT_EQ(testsupport::readFile(after), platform::toAnsi(u("<p>甲</p>"))) << "left as it was";
            } else {
                EXPECT_TRUE(QFile::exists(root + QStringLiteral("/文本/先.txt")));
                EXPECT_FALSE(QFile::exists(root + QStringLiteral("/文本/后.txt"))) << "the run ended at the hung page";
                QFile::remove(root + QStringLiteral("/文本/先.txt"));
            }
            mount.release();
            waitForTheWorkers();
        }
    }
}

// The rule file of the text tab on a mount that does not answer: loading it waits visibly, Esc ends the wait,
// and the rules in the box stay as they were.
TEST_F(BatchRunDiskWait, ARuleFileOnAHungMountIsWaitedForVisibly)
{
    openWindow();
    auto *rules = w->findChild<QPlainTextEdit *>(QStringLiteral("Text26"));
    ASSERT_NE(rules, nullptr);
    rules->setPlainText(u("甲\\#/乙"));
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    CommonDialog::setNextFileName(hung + QStringLiteral("/规则.txt"));
    lines.clear();
    const HeldRun run = runAndStop(w.get(), &lines, buttonOnItsPage("Command19"), RunStop::esc, nullptr);
    CommonDialog::setNextFileName(QString());
    EXPECT_TRUE(run.seen) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(run.said.startsWith(QStringLiteral("正在读取文件<"))) << run.said.toStdString();
    EXPECT_LT(run.longest, 1000) << "the window stalled";
    report("hung rule file", run);
    EXPECT_TRUE(lines.value(lines.size() - 1).contains(QStringLiteral("已中止"))) << lines.join('|').toStdString();
    EXPECT_EQ(rules->toPlainText(), u("甲\\#/乙"));
    mount.release();
    waitForTheWorkers();
}

// A help file on a mount that does not answer: the conversion waits visibly, a stop ends the run, and nothing is
// counted as converted.
TEST_F(BatchRunDiskWait, HelpFileConversionStopsAtAHungFile)
{
    const ChmConversionScope chm(root);
    openWindow();
    // Each row synced on its own: the file before the hung one is counted.
    w->setRunBatchLimits(1, Form批量处理文件::defaultBatchMs);
    w->Text36->setText(root + QStringLiteral("/结果"));
    for (const RunStop by : {RunStop::esc, RunStop::abortButton}) {
        SCOPED_TRACE(runStopName(by));
        testsupport::HangingMount mount;
        if (!mount.mount(hung))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        const QString held = hung + QStringLiteral("/中.chm");
        listRows(14, {root + QStringLiteral("/guide.chm"), held});
        lines.clear();
        const HeldRun run = runAndStop(w.get(), &lines, buttonOnItsPage("Command52"), by, w->Command49, namesHeld(held),
                                       by == RunStop::esc ? QStringLiteral("batch_run_wait_chm") : QString());
        EXPECT_TRUE(run.seen) << lines.join(QLatin1Char('|')).toStdString() << " / " << w->statusText().toStdString();
        EXPECT_TRUE(run.said.startsWith(QStringLiteral("正在转换<") + NameList::isolated(held)))
            << run.said.toStdString();
        EXPECT_LT(run.longest, 1000) << "the window stalled";
        report("hung chm", run);
        const QString last = w->statusText();
        EXPECT_TRUE(last.contains(QStringLiteral("没有结束就中止了"))) << last.toStdString();
        // The file before it was converted and synced with its own commit.
        EXPECT_TRUE(last.endsWith(QStringLiteral("共转换 1 个文件."))) << last.toStdString();
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/结果/guide")).isDir());
        mount.release();
        waitForTheWorkers();
        QDir(root + QStringLiteral("/结果")).removeRecursively();
    }
}

// A conversion stopped inside its file (its wait's 中止, Esc, or the window's 中止) ends at its next part and says
// what it moved in; the run counts it not converted and goes no further.
TEST_F(BatchRunDiskWait, HelpFileConversionStoppedInsideSaysWhatItMovedIn)
{
    Form批量处理文件::setChmConverter([](const QString &, const QString &, BatchStepWorker::Parts &parts) {
        parts.count = 3;
        while (!parts.stop)
            QThread::msleep(5);
        batch::ChmResult done;
        done.stopped = true;
        done.files = 3;
        done.error = QStringLiteral("已中止，已移入 3 个文件");
        return done;
    });
    // The converter sees the stop at its next look: the wait gives it its usual moment to answer.
    FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
    openWindow();
    for (const RunStop by : {RunStop::esc, RunStop::click, RunStop::abortButton}) {
        SCOPED_TRACE(runStopName(by));
        listRows(14, {root + QStringLiteral("/甲.chm"), root + QStringLiteral("/乙.chm")});
        lines.clear();
        const HeldRun run = runAndStop(w.get(), &lines, buttonOnItsPage("Command52"), by, w->Command49, [this] {
            return lines.value(lines.size() - 1).contains(QStringLiteral("已移入 3 个文件"));
        });
        EXPECT_TRUE(run.seen);
        EXPECT_TRUE(run.said.contains(QStringLiteral("已移入 3 个文件（"))) << run.said.toStdString();
        EXPECT_LT(run.longest, 1000) << "the window stalled";
        const QString last = w->statusText();
        EXPECT_EQ(last, QStringLiteral("出错中止: ") + root +
                            QStringLiteral("/甲.chm: 已中止，已移入 3 个文件。共转换 0 个文件."));
        EXPECT_EQ(w->lvws[14]->topLevelItemCount(), 2) << "neither file was converted";
    }
}

// The conversion itself, stopped before it starts: nothing is moved into the result folder, and it says so.
TEST_F(BatchRunDiskWait, AConversionStoppedMovesNothingIn)
{
    const ChmConversionScope chm(root);
    BatchStepWorker::Parts parts;
    parts.stop = true;
    const batch::ChmResult r = batch::convertChmToHtm(root + QStringLiteral("/guide.chm"), root, &parts);
    EXPECT_TRUE(r.stopped);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.files, 0);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("已中止"))) << r.error.toStdString();
    EXPECT_TRUE(QDir(root + QStringLiteral("/guide")).isEmpty());
}

// An extraction whose second archive, or whose target folder, lies on a mount that does not answer: the wait
// shows with its seconds, a stop ends it, the first archive's files are counted, the held one is said in doubt.
TEST_F(BatchRunDiskWait, ExtractionStopsAtAHungArchiveOrTarget)
{
    openWindow();
    const QString good = root + QStringLiteral("/甲.zip");
    writeZip(good, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
    const QString out = root + QStringLiteral("/出");
    w->SSTab1->setCurrentWidget(w->lvws[7]->parentWidget());
    for (const RunStop by : {RunStop::esc, RunStop::abortButton}) {
        SCOPED_TRACE(runStopName(by));
        testsupport::HangingMount mount;
        if (!mount.mount(hung))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        const QString held = hung + QStringLiteral("/乙.zip");
        w->Text19->setText(out);
        listRows(7, {good, held, root + QStringLiteral("/丙.zip")});
        lines.clear();
        HeldRun run = runAndStop(w.get(), &lines, w->Command28, by, w->Command49, namesHeld(held),
                                 by == RunStop::esc ? QStringLiteral("batch_run_wait_archive") : QString());
        EXPECT_TRUE(run.seen) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(run.said.startsWith(QStringLiteral("正在解压<") + NameList::isolated(held)))
            << run.said.toStdString();
        EXPECT_LT(run.longest, 1000) << "the window stalled";
        report("hung archive", run);
        const QString last = w->statusText();
        EXPECT_TRUE(last.startsWith(QStringLiteral("已中止：磁盘没有响应，压缩包<") + NameList::isolated(held) +
                                    QStringLiteral(">是否已解压不能确定")))
            << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("共解压 2 个文件；另有 1 个压缩包未解压。"))) << last.toStdString();
        EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/a.txt")), "alpha");
        EXPECT_FALSE(w->busy());

        // The target itself on the mount: nothing is extracted.
        w->Text19->setText(hung + QStringLiteral("/出"));
        listRows(7, {good});
        lines.clear();
        run = runAndStop(w.get(), &lines, w->Command28, by, w->Command49);
        EXPECT_TRUE(run.seen) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(run.said.startsWith(QStringLiteral("正在建立目录<"))) << run.said.toStdString();
        EXPECT_LT(run.longest, 1000) << "the window stalled";
        report("hung extraction target", run);
        EXPECT_TRUE(lines.value(lines.size() - 1).contains(QStringLiteral("已中止"))) << lines.join('|').toStdString();
        mount.release();
        waitForTheWorkers();
        QDir(out).removeRecursively();
    }
}

// The splitter on a file, or a folder holding a mount, that does not answer: the wait shows in the window with
// its seconds while it turns, a stop ends it, the files split before are counted and the held one said in doubt.
TEST_F(BatchRunDiskWait, SplitterStopsOnAHungMount)
{
    const QString books = root + QStringLiteral("/books");
    struct Road
    {
        QString path;
        RunStop by;
        QString ending; // how the closing words begin
    };
    const Road roads[] = {
        {hung + QStringLiteral("/大.txt"), RunStop::esc, QStringLiteral("已中止：磁盘没有响应，<")},
        {books, RunStop::click, QStringLiteral("已中止：已分解 1 个文件；磁盘没有响应，<")},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.path.toStdString());
        testsupport::writeFile(books + QStringLiteral("/big.txt"), bookOfLines(1100 * 1024));
        const QString inside = books + QStringLiteral("/zz");
        ASSERT_TRUE(QDir().mkpath(inside));
        testsupport::HangingMount mount;
        if (!mount.mount(road.path == books ? inside : hung))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        Form批量分解文件 splitter;
        splitter.resize(520, 240);
        splitter.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
        splitter.setPath(road.path);
        QStringList said;
        QObject::connect(splitter.StatusBar1, &QStatusBar::messageChanged, &splitter,
                         [&said](const QString &t) { said << t; });
        const HeldRun run = runAndStop(
            &splitter, &said, splitter.Command1, road.by, nullptr,
            // In the folder, once the file before the mount is split: the split is then held at the mount.
            [&said, &road, &books] {
                return road.path != books || said.value(said.size() - 1).contains(QStringLiteral("已分解 1 个文件"));
            },
            QStringLiteral("batch_run_wait_split%1").arg(int(road.by)));
        EXPECT_TRUE(run.seen) << said.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(run.said.startsWith(QStringLiteral("正在分解<") + NameList::isolated(road.path)))
            << run.said.toStdString();
        EXPECT_LT(run.longest, 1000) << "the window stalled";
        report(road.path == books ? "hung splitter folder" : "hung splitter file", run);
        const QString last = splitter.LabelDone->text();
        EXPECT_TRUE(last.startsWith(road.ending)) << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("是否已分解不能确定"))) << last.toStdString();
        if (road.path == books) {
            EXPECT_TRUE(QFile::exists(books + QStringLiteral("/big/big_001.txt")));
        }
        mount.release();
        waitForTheWorkers();
        QDir(books).removeRecursively();
    }
}

// A split stopped between its files (its 中止 pressed while it works) ends there: what was split whole is counted,
// the file it was cutting stays as it was, and none of that file's segments is put in place.
TEST_F(BatchRunDiskWait, SplitterStoppedWhileWorkingCountsWhatItSplit)
{
    const QString books = root + QStringLiteral("/books");
    for (int i = 0; i < 30; ++i)
        testsupport::writeFile(books + QStringLiteral("/b%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                               bookOfLines(300 * 1024));
    Form批量分解文件 splitter;
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    splitter.setPath(books);
    splitter.Text8->setText(QStringLiteral("200"));
    splitter.Check2->setChecked(false);
    QStringList said;
    QObject::connect(splitter.StatusBar1, &QStatusBar::messageChanged, &splitter,
                     [&said](const QString &t) { said << t; });
    FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
    const HeldRun run = runAndStop(&splitter, &said, splitter.Command1, RunStop::esc, nullptr,
                                   [&said] { return said.value(said.size() - 1).contains(QStringLiteral("已分解")); });
    ASSERT_TRUE(run.seen) << "the split ended before it could be stopped";
    report("splitter stopped while working", run);
    const QString last = splitter.LabelDone->text();
    ASSERT_TRUE(last.startsWith(QStringLiteral("已中止：已分解 "))) << last.toStdString();
    const int counted = last.mid(QStringLiteral("已中止：已分解 ").size()).section(u' ', 0, 0).toInt();
    // Every file is either split whole (its segments there, itself gone) or untouched.
    int split = 0;
    for (int i = 0; i < 30; ++i) {
        const QString title = QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'));
        const bool gone = !QFile::exists(books + u'/' + title + QStringLiteral(".txt"));
        const bool segments = QFile::exists(books + u'/' + title + QStringLiteral("_001.txt"));
        EXPECT_EQ(gone, segments) << title.toStdString();
        split += gone ? 1 : 0;
    }
    EXPECT_EQ(split, counted);
    EXPECT_LT(split, 30);
    EXPECT_TRUE(QDir(books).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".zelvane")).isEmpty());
}
} // namespace

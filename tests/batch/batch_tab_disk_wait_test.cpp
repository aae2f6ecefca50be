// The move, delete, merge and title tabs of the file batch window look at and change the user's folders on a
// worker inside the window's wait: a file or folder on a mount that does not answer holds that work and not the
// window, which keeps turning, says what it waits for with its seconds, and ends the wait on 中止, Esc or its own
// 中止; what was done is counted as done, what may or may not have happened is said to be in doubt, and nothing is
// listed, written or proposed from work that did not end. A file that cannot be read is said with its cause.
#include "batchfixture.h"
#include "diskwait.h"
#include "hangingmount.h"

#include "common/MessageBox.h"
#include "platform/codepage.h"
#include "platform/iofault.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace batchfixture;

namespace tabdiskwait {
enum class TabStopBy { esc, click, abortButton };

class TabDiskWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        src = dir.filePath(QStringLiteral("源"));
        out = dir.filePath(QStringLiteral("目标"));
        ASSERT_TRUE(QDir().mkpath(src));
        ASSERT_TRUE(QDir().mkpath(out));
        FilePaneDiskJob::setStopGrace(100);
        w = std::make_unique<Form批量处理文件>();
        w->setPath(src);
        w->resize(900, 600);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QObject::connect(w.get(), &BatchFrame::statusShown, w.get(), [this](const QString &t) { lines << t; });
    }
    void TearDown() override
    {
        w.reset();
        diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; });
        FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
    }

    void write(const QString &path, const QString &text = QStringLiteral("x"))
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, platform::toAnsi(text));
    }
    // A control of the window; its tab page is put in front first, as a user sees it before clicking.
    template <class T = QPushButton> T *control(const char *name)
    {
        auto *c = w->findChild<T *>(QString::fromLatin1(name));
        for (int i = 0; c && i < w->SSTab1->count(); ++i)
            if (w->SSTab1->widget(i)->isAncestorOf(c))
                w->SSTab1->setCurrentIndex(i);
        return c;
    }
    void click(const char *button)
    {
        QPushButton *b = control(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Mounts a disk that never answers over the path (a folder, or a file when overFile); false when this machine
    // has none, the test then skipped.
    bool hang(testsupport::HangingMount &mount, const QString &path, bool overFile)
    {
        if (mount.mount(path, overFile))
            return true;
        m_why = mount.why();
        return false;
    }

    struct Waited
    {
        bool seen = false;
        QString said;
        QString saidStart; // what the line of the wait stopped begins with
        qint64 longest = 0;
    };
    // Runs the user's action; once its wait shows 中止 and its seconds in the line that begins with saidStart, the
    // user stops it as `by` says. A step before it (the reads before a merge's target is looked at) may show a wait
    // of its own on a slow machine: that one is let pass. A wait that never says saidStart is stopped after 20 s, and
    // its line fails the test. The window's longest stall is kept, the picture's own taking left out.
    Waited stopWhenShown(const std::function<void()> &action, TabStopBy by, const QString &saidStart,
                         const QString &picture = QString())
    {
        Waited waited;
        waited.saidStart = saidStart;
        QElapsedTimer sinceAction;
        sinceAction.start();
        auto meter = std::make_unique<diskwait::StallMeter>();
        const diskwait::WhenWaitShows stopper(
            w.get(), diskwait::lastOf(&lines),
            [this, by, picture, &meter, &waited](QPushButton *stop) {
                if (!picture.isEmpty()) {
                    waited.longest = meter->longest();
                    w->grab().save(picture);
                    meter = std::make_unique<diskwait::StallMeter>();
                }
                if (by == TabStopBy::esc)
                    QTest::keyClick(stop, Qt::Key_Escape);
                else if (by == TabStopBy::click)
                    QTest::mouseClick(stop, Qt::LeftButton);
                else
                    QTest::mouseClick(w->Command49, Qt::LeftButton);
            },
            0, 5,
            [this, saidStart, &sinceAction] {
                return last().contains(QStringLiteral(" 秒）")) &&
                       (last().startsWith(saidStart) || sinceAction.elapsed() > 20000);
            });
        action();
        waited.seen = stopper.seen();
        waited.said = stopper.said();
        waited.longest = std::max(waited.longest, meter->longest());
        return waited;
    }
    // The button's page put in front and drawn before the user clicks it.
    std::function<void()> clicking(const char *name)
    {
        QPushButton *b = control(name);
        EXPECT_NE(b, nullptr) << name;
        QApplication::processEvents();
        return [b] { QTest::mouseClick(b, Qt::LeftButton); };
    }
    void expectWaited(const Waited &waited, const char *road)
    {
        EXPECT_TRUE(waited.seen) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(waited.said.startsWith(waited.saidStart)) << waited.said.toStdString();
        EXPECT_LT(waited.longest, 1000) << "the window stalled";
        EXPECT_FALSE(w->busy());
        std::printf("[ stall ] %s: longest %lld ms, said \"%s\"\n", road, static_cast<long long>(waited.longest),
                    qPrintable(waited.said));
    }
    static void waitForTheWorkers()
    {
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        QApplication::processEvents();
    }
    QString last() const { return lines.value(lines.size() - 1); }

    QTemporaryDir dir;
    QString src, out;
    std::unique_ptr<Form批量处理文件> w;
    QStringList lines;
    QString m_why;
};

#define HANG_OR_SKIP(mount, path, overFile)                                                                            \
    if (!hang(mount, path, overFile))                                                                                  \
    GTEST_SKIP() << "no mount that hangs: " << m_why.toStdString()

// The move search plans each new name in the target: a name there on a disk that does not answer holds the plan
// visibly, and a stop lists nothing, then or when the disk answers late.
TEST_F(TabDiskWait, MoveSearchWaitsForATargetNameAndAStopListsNothing)
{
    write(src + QStringLiteral("/甲/a.txt"));
    write(out + QStringLiteral("/a.txt"));
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, out + QStringLiteral("/a.txt"), true);
    control<QLineEdit>("Text10")->setText(out);
    const Waited waited = stopWhenShown(clicking("Command5"), TabStopBy::click, QStringLiteral("正在查看目标目录<"),
                                        QStringLiteral("/tmp/batch_tab_disk_wait_move.png"));
    expectWaited(waited, "move search, a target name hung");
    EXPECT_TRUE(w->rows(4).empty());
    EXPECT_EQ(w->lvws[4]->topLevelItemCount(), 0);
    EXPECT_TRUE(last().contains(QStringLiteral("已中止"))) << last().toStdString();
    EXPECT_FALSE(last().contains(QStringLiteral("共搜索到"))) << last().toStdString();
    mount.release();
    waitForTheWorkers();
    EXPECT_TRUE(w->rows(4).empty()) << "the late answer lists nothing";
}

// The same-name search looks for the name in every folder: one that does not answer holds the look visibly, Esc
// ends it, and nothing is listed.
TEST_F(TabDiskWait, SameNameSearchWaitsForAFolderAndEscListsNothing)
{
    write(src + QStringLiteral("/说明.htm"));
    write(src + QStringLiteral("/甲/说明.htm"));
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, src + QStringLiteral("/甲/说明.htm"), true);
    control<QLineEdit>("Text16")->setText(QStringLiteral("说明.htm"));
    const Waited waited = stopWhenShown(clicking("Command16"), TabStopBy::esc, QStringLiteral("正在查找<"));
    expectWaited(waited, "same-name search, a folder hung");
    EXPECT_TRUE(w->rows(6).empty());
    EXPECT_EQ(w->lvws[6]->topLevelItemCount(), 0);
    EXPECT_TRUE(last().contains(QStringLiteral("已中止"))) << last().toStdString();
    mount.release();
    waitForTheWorkers();
    EXPECT_TRUE(w->rows(6).empty());
}

// After a move, the source folder it emptied is looked at to be removed: an entry in it that does not answer holds
// that visibly; the window's 中止 ends it, the move stays counted, and the removal is said to be in doubt.
TEST_F(TabDiskWait, EmptyingAfterAMoveWaitsAndAStopLeavesTheMoveCountedAndTheRemovalInDoubt)
{
    write(src + QStringLiteral("/a.txt"), QStringLiteral("甲"));
    ASSERT_TRUE(QDir().mkpath(src + QStringLiteral("/挂起")));
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, src + QStringLiteral("/挂起"), false);
    // Only the source's own files: the walk does not go into the folder that hangs.
    control<QCheckBox>("Check5")->setChecked(false);
    control<QCheckBox>("Check6")->setChecked(true);
    control<QLineEdit>("Text10")->setText(out);
    click("Command5");
    ASSERT_EQ(w->rows(4).size(), 1u) << last().toStdString();
    selectAll(w->lvws[4]);
    const Waited waited = stopWhenShown(clicking("Command25"), TabStopBy::abortButton, QStringLiteral("正在删除<"));
    expectWaited(waited, "emptied folders, an entry hung");
    EXPECT_EQ(readFile(out + QStringLiteral("/a.txt")), platform::toAnsi(QStringLiteral("甲")));
    EXPECT_FALSE(QFile::exists(src + QStringLiteral("/a.txt")));
    const QString shown = w->statusText();
    std::printf("[ end ] %s\n", qPrintable(shown));
    EXPECT_EQ(shown,
              QStringLiteral("出错中止: 已中止，空目录是否已删除不能确定，请重新打开目录查看。共移动 1 个文件."));
    mount.release();
    waitForTheWorkers();
    EXPECT_TRUE(QFileInfo(src).isDir()) << "a folder that was not empty stays";
}

// The merge reads every file before it writes: a file that does not answer holds the read visibly, and a stop
// writes nothing; a target in a folder that does not answer holds the look at it, and a stop writes nothing.
TEST_F(TabDiskWait, MergeWaitsForAFileOrItsTargetAndAStopWritesNothing)
{
    write(src + QStringLiteral("/1.txt"), QStringLiteral("第1段"));
    write(src + QStringLiteral("/2.txt"), QStringLiteral("第2段"));
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/挂起")));
    click("Command34");
    ASSERT_EQ(w->List1_0->count(), 2) << last().toStdString();
    struct Road
    {
        const char *name;
        QString hung;
        bool overFile;
        QString target;
        QString said;
        TabStopBy by;
    };
    const Road roads[] = {
        {"merge, a file hung", src + QStringLiteral("/2.txt"), true, out + QStringLiteral("/合并.txt"),
         QStringLiteral("正在读取要合并的文件<"), TabStopBy::click},
        {"merge, the target's folder hung", out + QStringLiteral("/挂起"), false,
         out + QStringLiteral("/挂起/合并.txt"), QStringLiteral("正在查看<"), TabStopBy::abortButton},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        testsupport::HangingMount mount;
        HANG_OR_SKIP(mount, road.hung, road.overFile);
        w->Text30->setText(road.target);
        w->List1_0->selectAll();
        const int boxes = MessageBox::shownCount();
        const Waited waited =
            stopWhenShown([this] { QTest::mouseClick(w->Command35, Qt::LeftButton); }, road.by, road.said);
        expectWaited(waited, road.name);
        EXPECT_EQ(MessageBox::shownCount(), boxes) << "nothing to ask about";
        EXPECT_FALSE(last().startsWith(QStringLiteral("选定文件被合并到"))) << last().toStdString();
        mount.release();
        waitForTheWorkers();
        EXPECT_FALSE(QFile::exists(out + QStringLiteral("/合并.txt")));
    }
    // Answering again, the same merge writes the file whole.
    w->Text30->setText(out + QStringLiteral("/合并.txt"));
    w->List1_0->selectAll();
    QTest::mouseClick(w->Command35, Qt::LeftButton);
    EXPECT_EQ(w->statusText(), QStringLiteral("选定文件被合并到<") + out + QStringLiteral("/合并.txt>。"));
    EXPECT_EQ(
        readFile(out + QStringLiteral("/合并.txt")),
        platform::toAnsi(QStringLiteral("~~~《  1  》1\r\n\r\n第1段\r\n\r\n~~~《  2  》2\r\n\r\n第2段\r\n\r\n\r\n")));
}

// The time orders of the merge list read each file's time: a file that does not answer holds that visibly, and a
// stop leaves the list in its order.
TEST_F(TabDiskWait, TimeOrderWaitsForAFileAndAStopKeepsTheOrder)
{
    for (const char *name : {"1.txt", "2.txt", "3.txt"})
        write(src + QLatin1Char('/') + QString::fromLatin1(name));
    click("Command34");
    ASSERT_EQ(w->List1_0->count(), 3);
    QStringList before;
    for (int i = 0; i < w->List1_0->count(); ++i)
        before << w->List1_0->item(i)->text();
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, src + QStringLiteral("/2.txt"), true);
    const Waited waited = stopWhenShown([this] { pick(w->Combo1[0], QStringLiteral("修改时间顺序")); }, TabStopBy::esc,
                                        QStringLiteral("正在读取文件时间<"));
    expectWaited(waited, "time order, a file hung");
    QStringList after;
    for (int i = 0; i < w->List1_0->count(); ++i)
        after << w->List1_0->item(i)->text();
    EXPECT_EQ(after, before);
    mount.release();
    waitForTheWorkers();
}

// Proposing titles reads every listed file: one that does not answer holds the read visibly, a stop proposes no
// title, and the titles the list shows are still the files' own.
TEST_F(TabDiskWait, TitleProposalWaitsForAFileAndAStopProposesNothing)
{
    write(src + QStringLiteral("/a.txt"), QStringLiteral("春晓\r\n"));
    write(src + QStringLiteral("/b.txt"), QStringLiteral("静夜思\r\n"));
    click("Command38");
    ASSERT_EQ(w->lvws[BatchFrame::titleList]->topLevelItemCount(), 2);
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, src + QStringLiteral("/b.txt"), true);
    const Waited waited =
        stopWhenShown([this] { pick(w->Combo1[1], QStringLiteral("第一行")); }, TabStopBy::abortButton,
                      QStringLiteral("正在读取目录<"), QStringLiteral("/tmp/batch_tab_disk_wait_titles.png"));
    expectWaited(waited, "title proposal, a file hung");
    EXPECT_EQ(column(w->lvws[BatchFrame::titleList], 0), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    mount.release();
    waitForTheWorkers();
    EXPECT_EQ(column(w->lvws[BatchFrame::titleList], 0), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// The titles' renaming run: a file that does not answer holds its rename visibly, a stop ends the run there, the
// file before it is renamed, and the closing line counts only what is sure.
TEST_F(TabDiskWait, TitleRunStopsAtAFileOnAHungMount)
{
    write(src + QStringLiteral("/a.txt"), QStringLiteral("春晓\r\n"));
    write(src + QStringLiteral("/b.txt"), QStringLiteral("静夜思\r\n"));
    click("Command38");
    pick(w->Combo1[1], QStringLiteral("第一行"));
    ASSERT_EQ(column(w->lvws[BatchFrame::titleList], 0),
              (QStringList{QStringLiteral("春晓"), QStringLiteral("静夜思")}));
    testsupport::HangingMount mount;
    HANG_OR_SKIP(mount, src + QStringLiteral("/b.txt"), true);
    selectAll(w->lvws[BatchFrame::titleList]);
    const Waited waited = stopWhenShown(clicking("Command39"), TabStopBy::click, QStringLiteral("正在移动<"));
    expectWaited(waited, "title run, a file hung");
    EXPECT_TRUE(QFile::exists(src + QStringLiteral("/春晓.txt")));
    const QString shown = w->statusText();
    std::printf("[ end ] %s\n", qPrintable(shown));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("出错中止: 正在移动<"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("不能确定"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("共改名 0 个文件"))) << shown.toStdString();
    mount.release();
    waitForTheWorkers();
    // The rename in doubt may be done once the disk answers: the file is under one name or the other.
    EXPECT_NE(QFile::exists(src + QStringLiteral("/b.txt")), QFile::exists(src + QStringLiteral("/静夜思.txt")));
}

// A file gone since the list was made is said with its cause: the merge writes nothing, no title is proposed.
TEST_F(TabDiskWait, AFileThatCannotBeReadIsSaidAndNothingIsMadeOfIt)
{
    write(src + QStringLiteral("/1.txt"), QStringLiteral("第1段\r\n"));
    write(src + QStringLiteral("/2.txt"), QStringLiteral("第2段\r\n"));
    click("Command34");
    click("Command38");
    ASSERT_EQ(w->List1_0->count(), 2);
    ASSERT_TRUE(QFile::remove(src + QStringLiteral("/2.txt")));
    const QString gone = platform::IoFault::reason(ENOENT);

    w->Text30->setText(out + QStringLiteral("/合并.txt"));
    w->List1_0->selectAll();
    QTest::mouseClick(w->Command35, Qt::LeftButton);
    EXPECT_TRUE(last().startsWith(QStringLiteral("文件合并: 不能读取<"))) << last().toStdString();
    EXPECT_TRUE(last().contains(gone)) << last().toStdString();
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/合并.txt")));

    pick(w->Combo1[1], QStringLiteral("第一行"));
    EXPECT_TRUE(last().startsWith(QStringLiteral("无法读取文件 <"))) << last().toStdString();
    EXPECT_TRUE(last().contains(gone)) << last().toStdString();
    EXPECT_EQ(column(w->lvws[BatchFrame::titleList], 0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// A look that fails in a search's planning says which path and why, and lists nothing.
TEST_F(TabDiskWait, ALookThatFailsInASearchSaysWhyAndListsNothing)
{
    write(src + QStringLiteral("/甲/a.txt"));
    write(src + QStringLiteral("/甲/说明.htm"));
    control<QLineEdit>("Text10")->setText(out);
    control<QLineEdit>("Text16")->setText(QStringLiteral("说明.htm"));
    struct Road
    {
        const char *button;
        int list;
        QString under;
    };
    const Road roads[] = {{"Command5", 4, out + QLatin1Char('/')}, {"Command16", 6, src + QLatin1Char('/')}};
    for (const Road &road : roads) {
        SCOPED_TRACE(road.button);
        platform::IoFaultScope fault({platform::IoFault::Look, 1, EIO, true, road.under});
        click(road.button);
        EXPECT_TRUE(platform::IoFault::fired());
        EXPECT_TRUE(last().startsWith(QStringLiteral("无法查看"))) << last().toStdString();
        EXPECT_TRUE(last().contains(platform::IoFault::reason(EIO))) << last().toStdString();
        EXPECT_TRUE(w->rows(road.list).empty());
    }
}
} // namespace tabdiskwait
#undef HANG_OR_SKIP

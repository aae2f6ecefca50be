// The file batch window looks at the user's folders on a worker inside its wait, as the file pane does: a typed
// folder or a search over a mount that does not answer holds that look and not the window, which keeps turning,
// says what it waits for with its seconds, and ends the wait on 中止 or Esc with nothing listed. A folder that
// cannot be read is said with its cause; nothing from it is listed.
#include "batchfixture.h"
#include "diskwait.h"
#include "hangingmount.h"

#include "platform/iofault.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace batchfixture;

namespace {
// From inside the wait: once its 中止 shows (after the status has counted a second), the status line is kept, a
// picture of the window taken when asked, and `then` runs with the button.
class WhenBatchWaitShows
{
public:
    WhenBatchWaitShows(QWidget *window, const QStringList *lines, std::function<void(QPushButton *)> then,
                       QString picture = QString())
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, window, lines, then = std::move(then), picture] {
            auto *stop = window->findChild<QPushButton *>(QStringLiteral("FilePaneStop"));
            const QString said = lines->value(lines->size() - 1);
            if (!stop || !stop->isVisible() || !said.contains(QStringLiteral(" 秒）")))
                return;
            m_timer.stop();
            m_seen = true;
            m_said = said;
            if (!picture.isEmpty())
                window->grab().save(picture);
            then(stop);
        });
        m_timer.start();
    }
    bool seen() const { return m_seen; }
    QString said() const { return m_said; }

private:
    QTimer m_timer;
    bool m_seen = false;
    QString m_said;
};

enum class StopBy { esc, click, abortButton };

class BatchDiskWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("源"));
        hung = root + QStringLiteral("/挂起");
        ASSERT_TRUE(QDir().mkpath(hung));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/甲")));
        for (const QString &name : {QStringLiteral("/a.txt"), QStringLiteral("/甲/b.txt")}) {
            QFile f(root + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        w = std::make_unique<Form批量处理文件>();
        w->resize(900, 600);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        QObject::connect(w.get(), &BatchFrame::statusShown, w.get(), [this](const QString &t) { lines << t; });
    }
    void TearDown() override
    {
        w.reset();
        diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; });
    }

    // The tab's search button, its page in front.
    QPushButton *searchButton(const char *name)
    {
        auto *button = w->findChild<QPushButton *>(QString::fromLatin1(name));
        for (int i = 0; button && i < w->SSTab1->count(); ++i)
            if (w->SSTab1->widget(i)->isAncestorOf(button))
                w->SSTab1->setCurrentIndex(i);
        return button;
    }

    // A click on the list of the page in front takes the focus from the source box, as a user's would.
    void leaveTheBox()
    {
        QTreeWidget *list = w->lvws[1];
        searchButton("Command46");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_FALSE(w->text1->lineEdit()->hasFocus());
    }

    static void stopBy(StopBy by, QPushButton *stop, BatchFrame &w)
    {
        if (by == StopBy::esc)
            QTest::keyClick(stop, Qt::Key_Escape);
        else if (by == StopBy::click)
            QTest::mouseClick(stop, Qt::LeftButton);
        else
            QTest::mouseClick(w.Command49, Qt::LeftButton);
    }

    QTemporaryDir dir;
    QString root, hung;
    std::unique_ptr<Form批量处理文件> w;
    QStringList lines;
};

// A search over a folder holding a mount that does not answer: the wait shows with its seconds while the window
// turns; 中止, Esc and the window's own 中止 each end it with nothing listed, and the late answer lists nothing.
TEST_F(BatchDiskWait, SearchOverAHungMountWaitsVisiblyAndStopsWithNothingListed)
{
    FilePaneDiskJob::setStopGrace(100);
    for (const StopBy by : {StopBy::esc, StopBy::click, StopBy::abortButton}) {
        SCOPED_TRACE(by == StopBy::esc ? "Esc" : by == StopBy::click ? "中止" : "the window's 中止");
        testsupport::HangingMount mount;
        if (!mount.mount(hung))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        w->text1->setEditText(root);
        lines.clear();
        diskwait::StallMeter meter;
        const QString picture = by == StopBy::esc ? QStringLiteral("/tmp/batch_disk_wait_search.png") : QString();
        WhenBatchWaitShows stopper(
            w.get(), &lines, [this, by](QPushButton *stop) { stopBy(by, stop, *w); }, picture);
        QPushButton *search = searchButton("Command46");
        ASSERT_NE(search, nullptr);
        QTest::mouseClick(search, Qt::LeftButton);
        EXPECT_TRUE(stopper.seen()) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在读取目录<"))) << stopper.said().toStdString();
        EXPECT_LT(meter.longest(), 1000) << "the window stalled";
        std::printf("[ stall ] hung search: longest %lld ms, said \"%s\"\n", static_cast<long long>(meter.longest()),
                    qPrintable(stopper.said()));
        EXPECT_EQ(w->rows(1).size(), 0u);
        EXPECT_EQ(w->lvws[1]->topLevelItemCount(), 0);
        const QString last = lines.value(lines.size() - 1);
        EXPECT_TRUE(last.contains(QStringLiteral("已中止"))) << last.toStdString();
        EXPECT_FALSE(last.contains(QStringLiteral("共搜索到"))) << last.toStdString();
        EXPECT_FALSE(w->busy());
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        QApplication::processEvents();
        EXPECT_EQ(w->rows(1).size(), 0u) << "the late answer lists nothing";
    }
    FilePaneDiskJob::setStopGrace(FilePaneDiskJob::kStopGraceMs);
}

// A folder whose read fails (the second one a button reads): the search or preview says which folder and why,
// and lists nothing, not even the files of the folder it did read.
TEST_F(BatchDiskWait, AListingWhoseFolderFailsSaysWhyAndListsNothing)
{
    struct Road
    {
        const char *button;
        int list;
    };
    const Road roads[] = {
        {"Command46", 1},  // 搜索文件 (files, with sub-folders)
        {"Command42", 12}, // 搜索目录 (folders, with sub-folders)
        {"Command4", 2},   // 表中改名 (the rename preview's walk)
        {"Command10", 12}, // the folder-rename preview's walk
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.button);
        w->text1->setEditText(root);
        w->clearRows(road.list);
        platform::IoFault::Plan plan;
        plan.op = platform::IoFault::List;
        plan.nth = 2;
        plan.error = EIO;
        plan.under = root;
        platform::IoFault::arm(plan);
        QPushButton *button = searchButton(road.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const bool fired = platform::IoFault::fired();
        platform::IoFault::disarm();
        EXPECT_TRUE(fired);
        const QString last = lines.value(lines.size() - 1);
        EXPECT_TRUE(last.startsWith(QStringLiteral("无法读取目录 <"))) << last.toStdString();
        EXPECT_TRUE(last.contains(platform::IoFault::reason(EIO))) << last.toStdString();
        EXPECT_EQ(w->rows(road.list).size(), 0u) << "a part of a listing is no answer";
        EXPECT_EQ(w->lvws[static_cast<size_t>(road.list)]->topLevelItemCount(), 0);
    }
}

// The same search on a disk that answers lists every file, as before, and says its count.
TEST_F(BatchDiskWait, SearchOnADiskThatAnswersListsEveryFile)
{
    w->text1->setEditText(root);
    QPushButton *search = searchButton("Command46");
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(w->rows(1).size(), 2u);
    EXPECT_EQ(w->rows(1)[0].oldPath, root + QStringLiteral("/a.txt"));
    EXPECT_EQ(w->rows(1)[1].oldPath, root + QStringLiteral("/甲/b.txt"));
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("共搜索到 2 个文件。"));
    EXPECT_EQ(w->collectFolders(2, root, true), 2);
}

// A typed folder on a mount that does not answer: leaving the box waits visibly, Esc ends the wait, the window
// turns meanwhile, and the folder is not taken into the box's list.
TEST_F(BatchDiskWait, TypedFolderOnAHungMountWaitsVisiblyAndEscEndsIt)
{
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    const int before = w->text1->count();
    w->text1->lineEdit()->setFocus();
    ASSERT_TRUE(diskwait::turnUntil([this] { return w->text1->lineEdit()->hasFocus(); }));
    // The path is put in as typed (the test's keys cannot type its Chinese letters); the focus then leaves by a key.
    w->text1->lineEdit()->insert(hung);
    diskwait::StallMeter meter;
    WhenBatchWaitShows stopper(
        w.get(), &lines, [](QPushButton *stop) { QTest::keyClick(stop, Qt::Key_Escape); },
        QStringLiteral("/tmp/batch_disk_wait_typed.png"));
    // The focus leaves the box as a user's click on the list takes it.
    leaveTheBox();
    ASSERT_TRUE(diskwait::turnUntil([&stopper] { return stopper.seen(); }));
    ASSERT_TRUE(diskwait::turnUntil([this] { return !w->findChild<QPushButton *>(QStringLiteral("FilePaneStop")); }));
    EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在查看目录<"))) << stopper.said().toStdString();
    EXPECT_LT(meter.longest(), 1000) << "the window stalled";
    EXPECT_TRUE(lines.value(lines.size() - 1).contains(QStringLiteral("已中止"))) << lines.join('|').toStdString();
    EXPECT_EQ(w->text1->count(), before) << "a folder not seen is not kept";
    mount.release();
    ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
}

// A typed folder that answers is kept in the box's list once the focus leaves it; a name that is no folder is not.
TEST_F(BatchDiskWait, TypedFolderThatAnswersIsKept)
{
    for (const auto &[typed, kept] :
         {std::pair{root + QStringLiteral("/甲"), true}, std::pair{root + QStringLiteral("/a.txt"), false},
          std::pair{root + QStringLiteral("/无"), false}}) {
        SCOPED_TRACE(typed.toStdString());
        w->text1->lineEdit()->setFocus();
        ASSERT_TRUE(diskwait::turnUntil([this] { return w->text1->lineEdit()->hasFocus(); }));
        w->text1->lineEdit()->clear();
        w->text1->lineEdit()->insert(typed);
        leaveTheBox();
        const bool found =
            diskwait::turnUntil([this, typed] { return w->text1->findText(typed) >= 0; }, kept ? 20000 : 300);
        EXPECT_EQ(found, kept);
    }
}
} // namespace

namespace {
// A rename run whose middle file lies on a mount that does not answer: the files before it are renamed, the wait
// for it shows with its seconds while the window turns, Esc (or the window's 中止) ends the run there, and the
// file after it is left as it was; the closing line says why the run ended and counts only what is sure.
TEST_F(BatchDiskWait, RenameRunStopsAtAFileOnAHungMount)
{
    for (const StopBy by : {StopBy::esc, StopBy::abortButton}) {
        SCOPED_TRACE(by == StopBy::esc ? "Esc" : "the window's 中止");
        for (const QString &name : {QStringLiteral("/先.txt"), QStringLiteral("/后.txt")}) {
            QFile f(root + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        testsupport::HangingMount mount;
        if (!mount.mount(hung))
            GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
        w->clearRows(2);
        // Run last row first: 先 is renamed, then the hung file holds the run, and 后 is never reached.
        w->addRow(2, root + QStringLiteral("/后.txt"), root + QStringLiteral("/后2.txt"), QString());
        w->addRow(2, hung + QStringLiteral("/中.txt"), hung + QStringLiteral("/中2.txt"), QString());
        w->addRow(2, root + QStringLiteral("/先.txt"), root + QStringLiteral("/先2.txt"), QString());
        w->fillRowList(2, 2);
        w->lvws[2]->selectAll();
        lines.clear();
        diskwait::StallMeter meter;
        const QString picture = by == StopBy::esc ? QStringLiteral("/tmp/batch_disk_wait_run.png") : QString();
        WhenBatchWaitShows stopper(
            w.get(), &lines, [this, by](QPushButton *stop) { stopBy(by, stop, *w); }, picture);
        QPushButton *execute = searchButton("Command23");
        ASSERT_NE(execute, nullptr);
        QTest::mouseClick(execute, Qt::LeftButton);
        EXPECT_TRUE(stopper.seen()) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(stopper.said().startsWith(QStringLiteral("正在改名<"))) << stopper.said().toStdString();
        EXPECT_LT(meter.longest(), 1000) << "the window stalled";
        std::printf("[ stall ] hung rename run: longest %lld ms, said \"%s\"\n",
                    static_cast<long long>(meter.longest()), qPrintable(stopper.said()));
        EXPECT_FALSE(w->busy());
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/先2.txt")));
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/后.txt"))) << "the run ended at the hung file";
        EXPECT_FALSE(QFile::exists(root + QStringLiteral("/后2.txt")));
        const QString last = w->statusText();
        std::printf("[ end ] %s\n", qPrintable(last));
        EXPECT_TRUE(last.startsWith(QStringLiteral("出错中止: 正在改名<"))) << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("没有结束就中止了"))) << last.toStdString();
        EXPECT_TRUE(last.endsWith(QStringLiteral("共更改 0 个文件."))) << last.toStdString();
        // 后 and the hung file are still to do, 先's row is in doubt and stays too.
        EXPECT_EQ(w->lvws[2]->topLevelItemCount(), 3);
        mount.release();
        ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        QFile::remove(root + QStringLiteral("/先2.txt"));
        QFile::remove(root + QStringLiteral("/后.txt"));
    }
}

// The same run on a disk that answers renames every file and counts them, the worker unseen.
TEST_F(BatchDiskWait, RenameRunOnADiskThatAnswersRenamesEveryFile)
{
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        const QString name = root + QStringLiteral("/r%1.txt").arg(i);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        w->addRow(2, name, root + QStringLiteral("/s%1.txt").arg(i), QString());
    }
    w->fillRowList(2, 2);
    w->lvws[2]->selectAll();
    QTest::mouseClick(searchButton("Command23"), Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(QFile::exists(root + QStringLiteral("/s%1.txt").arg(i))) << i;
    EXPECT_EQ(w->statusText(), QStringLiteral("共更改 5 个文件."));
    EXPECT_EQ(w->lvws[2]->topLevelItemCount(), 0);
    EXPECT_FALSE(w->findChild<QPushButton *>(QStringLiteral("FilePaneStop")));
}
} // namespace

// A save dialog's checks of the chosen name (a file the engine holds, a file already there) look at it on a worker:
// a name on a mount that never answers holds the dialog's wait and not the window, which says the wait with its
// seconds and 中止; 中止 or Esc chooses nothing and asks no question. The main window says the wait in its status
// line, another window in its status bar.
#include "common/MessageBox.h"
#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "hangingmount.h"
#include "support/testsupport.h"
#include "ui/DialogChoiceWait.h"
#include "ui/FilePaneDiskJob.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {
using diskwait::StopBy;

class SaveChoiceWait : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        main.resize(640, 420);
        area = new QWidget(&main);
        main.setCentralWidget(area);
        main.show();
        other.resize(520, 360);
        other.statusBar()->show();
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        DialogChoiceWait::install(&main, area, [this](const QString &text) { lines << text; });
    }
    void TearDown() override
    {
        clsFilePath::setChoiceWait({});
        CommonDialog::dropNextAnswers();
        EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
    }

    QTemporaryDir dir;
    QMainWindow main;
    QWidget *area = nullptr;
    QMainWindow other;
    QStringList lines;
};
} // namespace

// The chosen name on a mount that never answers, from the main window and from another: the window turns, the wait
// says its seconds with 中止, 中止 or Esc ends it with nothing chosen and no question asked.
TEST_F(SaveChoiceWait, AChosenNameOnAHungMountWaitsVisiblyAndStops)
{
    const QString hung = dir.filePath(QStringLiteral("挂起"));
    ASSERT_TRUE(QDir().mkpath(hung));
    const QString chosen = hung + QStringLiteral("/笔记.txt");
    const QString waiting =
        QStringLiteral("正在查看文件<") + QChar(0x2068) + chosen + QChar(0x2069) + QStringLiteral(">…");
    for (QMainWindow *window : {&main, &other}) {
        for (const StopBy by : {StopBy::click, StopBy::esc}) {
            const bool isMain = window == &main;
            SCOPED_TRACE(std::string(isMain ? "main window" : "another window") +
                         (by == StopBy::esc ? " / Esc" : " / 中止"));
            const auto said = [this, window, isMain] {
                return isMain ? lines.value(lines.size() - 1) : window->statusBar()->currentMessage();
            };
            testsupport::HangingMount mount;
            if (!mount.mount(hung))
                GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
            CommonDialog::setNextFileName(chosen);
            const int asked = MessageBox::shownCount();
            const diskwait::StallMeter meter;
            // The wait as the other window shows it, once, just before 中止 is pressed.
            const bool shot = by == StopBy::click && !isMain;
            const diskwait::WhenWaitShows stopper(window, said, [window, by, shot](QPushButton *stop) {
                if (shot) {
                    QDir().mkpath(QStringLiteral(ZELVANE_SHOTS));
                    window->grab().save(QStringLiteral(ZELVANE_SHOTS "/save-choice-wait.png"));
                }
                diskwait::press(stop, by, window);
            });
            const QString answer = clsFilePath().getAfile(window, QStringLiteral("另存为"), false, QString(),
                                                          QStringLiteral("文本|*.txt"));
            EXPECT_EQ(answer, QString());
            EXPECT_TRUE(stopper.seen());
            EXPECT_TRUE(stopper.said().startsWith(waiting + QStringLiteral("（")) &&
                        stopper.said().endsWith(QStringLiteral(" 秒）")))
                << stopper.said().toStdString();
            EXPECT_EQ(said(), waiting + QStringLiteral("已中止，没有选定文件。"));
            EXPECT_EQ(MessageBox::shownCount(), asked) << "no question on a look that did not answer";
            std::printf("[ stall ] save dialog's chosen name on a hung mount (%s): longest %lld ms, said \"%s\"\n",
                        isMain ? "main window" : "another window", static_cast<long long>(meter.longest()),
                        qPrintable(stopper.said()));
            EXPECT_LT(meter.longest(), 1000);
            mount.release();
            ASSERT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
        }
    }
}

// A disk that answers at once is asked with no message run and no wait shown; the question about a file that is
// there comes after the look, on the window thread, and its answer stands.
TEST_F(SaveChoiceWait, AQuickDiskAsksTheQuestionWithoutAWait)
{
    const QString there = dir.filePath(QStringLiteral("旧.txt"));
    testsupport::writeFile(there, "keep");
    CommonDialog::setNextFileName(there);
    MessageBox::setNextAnswer(MessageBox::vbYes);
    const int asked = MessageBox::shownCount();
    EXPECT_EQ(clsFilePath().getAfile(&main, QStringLiteral("另存为"), false, QString(), QStringLiteral("文本|*.txt")),
              there);
    EXPECT_EQ(MessageBox::shownCount(), asked + 1);
    EXPECT_TRUE(MessageBox::lastText().contains(there));
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u'|').toStdString();
    EXPECT_EQ(main.findChild<QWidget *>(QStringLiteral("FilePaneStop")), nullptr);
}

// ZelvaneBrowser's Ctrl+O when the file last chosen lies on a disk that stopped answering: the window does not ask
// about it on its own thread, the dialog opens at once, says what it waits for, and Esc closes it. When the file
// last chosen is gone and the last library's folder, the next place looked at, lies on such a disk, the window
// waits for it in panel 1 with its 中止, and Esc on it ends the command with no dialog.
#include "browserfixture.h"

#include "common/gui/CommonDialog.h"
#include "diskwait.h"
#include "hangingmount.h"
#include "modaluser.h"
#include "support/testsupport.h"
#include "ui/FilePaneDiskJob.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
using namespace browserfixture;

class CtrlOHungFolder : public BrowserTest
{
};

QString ctrlOHungWait(QDialog *d)
{
    auto *wait = d->findChild<QLabel *>(QStringLiteral("FileDialogWait"));
    return wait && wait->isVisible() ? wait->text() : QString();
}

TEST_F(CtrlOHungFolder, TheDialogOpensAndWaitsForTheLastFolderInsteadOfTheWindow)
{
    const QString hung = dataPath(QStringLiteral("网络盘"));
    ASSERT_TRUE(QDir().mkpath(hung));
    setIni(QStringLiteral("系统设置"), QStringLiteral("currWorkPath"), hung + QStringLiteral("/书库.mdb"));
    auto w = start();
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    QString said;
    testsupport::User user({[&](QDialog *d) {
        testsupport::lookWhen(
            d, [d] { return ctrlOHungWait(d).contains(QStringLiteral("2 秒")); },
            [&, d] {
                said = ctrlOHungWait(d);
                QTest::keyClick(d, Qt::Key_Escape);
            });
    }});
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_EQ(user.played(), 1);
    EXPECT_TRUE(said.contains(hung)) << said.toStdString();
    EXPECT_TRUE(w->myDBName().isEmpty() || !w->myDBName().startsWith(hung));
    mount.release();
    const QDeadlineTimer deadline(20000);
    const auto left = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(), [](QWidget *x) { return qobject_cast<QFileDialog *>(x); });
    };
    while (left() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(left());
}

// The file last chosen is gone (its disk answers); the last library lies on a mount that hangs after the start.
class CtrlOGoneLastFile : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        hung = dataPath(QStringLiteral("网络盘"));
        ASSERT_TRUE(QDir().mkpath(hung));
        testsupport::writeFile(hung + QStringLiteral("/书库.mdb"), "x");
        setIni(QStringLiteral("系统设置"), QStringLiteral("currWorkPath"), dataPath(QStringLiteral("没有了/书库.mdb")));
        setIni(QStringLiteral("历史书库表"), QStringLiteral("DBNum"), QStringLiteral("1"));
        setIni(QStringLiteral("历史书库表"), QStringLiteral("DBFIleName1"), hung + QStringLiteral("/书库.mdb"));
    }
    QString hung;
};

TEST_F(CtrlOGoneLastFile, TheLastLibrarysFolderOnAHungMountIsWaitedForInTheWindowAndEscEndsIt)
{
    auto w = start();
    testsupport::HangingMount mount;
    if (!mount.mount(hung))
        GTEST_SKIP() << "no mount that hangs: " << mount.why().toStdString();
    testsupport::User user;
    diskwait::StallMeter meter;
    const diskwait::StopWhenShown stop(
        w.get(), [&w] { return w->panelText(1); }, diskwait::StopBy::esc);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    std::printf("[ stall ] Ctrl+O with the last library's folder on a hung mount: longest %lld ms, said \"%s\"\n",
                static_cast<long long>(meter.longest()), qPrintable(stop.said()));
    EXPECT_TRUE(stop.seen());
    EXPECT_TRUE(stop.said().contains(QStringLiteral("正在查看文件夹"))) << stop.said().toStdString();
    EXPECT_EQ(user.played(), 0);
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_TRUE(w->panelText(1).contains(QStringLiteral("已中止"))) << w->panelText(1).toStdString();
    mount.release();
    EXPECT_TRUE(diskwait::turnUntil([] { return FilePaneDiskJob::running() == 0; }));
}

// On disks that answer, the dialog starts in the last library's folder, with no wait.
TEST_F(CtrlOGoneLastFile, TheDialogStartsInTheLastLibrarysFolder)
{
    auto w = start();
    CommonDialog::setNextFileName(QString());
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(QDir::cleanPath(CommonDialog::lastFileRequest().folder), QDir::cleanPath(hung));
    EXPECT_EQ(w->findChild<QPushButton *>(QStringLiteral("FilePaneStop")), nullptr);
}
} // namespace

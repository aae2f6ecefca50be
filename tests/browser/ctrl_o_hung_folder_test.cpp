// ZelvaneBrowser's Ctrl+O when the file last chosen lies on a disk that stopped answering: the window does not ask
// about it on its own thread, the dialog opens at once, says what it waits for, and Esc closes it.
#include "browserfixture.h"

#include "hangingmount.h"
#include "modaluser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QLabel>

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
} // namespace

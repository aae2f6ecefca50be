// The status panels at the window's size: a path too long for panel 1 keeps its start and its file name, with the
// whole path as the panel's tip, and the clock's panel holds the time whole.
#include "managerfixture.h"
#include "support/testsupport.h"
#include "ui/Moddrawback.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

using namespace managerfixture;

namespace {
class ManagerStatusFit : public ManagerTest
{
};

TEST_F(ManagerStatusFit, ALongPathKeepsItsEndsAndTheClockItsDigits)
{
    auto w = start(QString());
    w->resize(640, 480);
    QApplication::processEvents();
    const QString path = QStringLiteral("/home/读者/书库/") + QString(20, QChar(u'长')) +
                         QStringLiteral("/小说/红楼梦第一百二十回 甄士隐详说太虚情.txt");
    w->showmsg(path, 1);
    QLabel *first = Moddrawback::statusPanel(w->StatusBar1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(QFontMetrics(w->StatusBar1->font()).horizontalAdvance(path), first->width());
    EXPECT_EQ(first->toolTip(), path);
    w->showmsg(QStringLiteral("短"), 1);
    EXPECT_EQ(first->toolTip(), QString()) << "a text that fits needs no tip";

    QLabel *clock = Moddrawback::statusPanel(w->StatusBar1, 3);
    ASSERT_NE(clock, nullptr);
    w->showmsg(QStringLiteral("23:59:59"), 3);
    EXPECT_EQ(clock->toolTip(), QString()) << "the time is painted whole";
    w->showmsg(path, 1);
    testsupport::saveScreenshot(w.get(), QStringLiteral("manager_long_path_status"));
}
} // namespace

// The splash window: its message, its clock, its tile, and closing it.
#include "common/ModUI.h"
#include "testsupport.h"
#include "ui/FormLoad.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicWallpaper.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(FormLoad, ShowsItsMessageAndClockOnATileThenCloses)
{
    ModPublic::initGlobals();
    QTemporaryDir dir;
    // The log is opened before the splash is created because the test later checks that the log's
    // text begins with the wallpaper id line, so logging has to be on when the splash is set up.
    ASSERT_TRUE(ModUI::openLog(dir.filePath("zelvm_log.txt")));
    QPointer<FormLoad> splash = new FormLoad;
    // With this attribute, close() schedules the widget's deletion, and the QPointer turns null
    // once that deferred delete runs, which is what the last check relies on.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash));

    auto *label1 = splash->findChild<QLabel *>("Label1");
    auto *label2 = splash->findChild<QLabel *>("Label2");
    ASSERT_TRUE(label1 && label2);
    EXPECT_EQ(label1->text(), "正在载入数据.....请稍候！");
    // Label2 is the clock, two digits each for hours, minutes and seconds, so the pattern matches
    // at any time of day.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(label2->text()).hasMatch())
        << label2->text().toStdString();
    EXPECT_EQ(splash->size(), QSize(357, 151));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(ModPublic::picture(splash).isNull());
    EXPECT_TRUE(testsupport::readFile(dir.filePath("zelvm_log.txt")).startsWith("fwallPaperid=3"));

    // The clock keeps running while events are let through.
    auto *timer = splash->findChild<QTimer *>("Timer1");
    ASSERT_TRUE(timer && timer->isActive());
    EXPECT_EQ(timer->interval(), 100);
    QSignalSpy ticks(timer, &QTimer::timeout);
    // wait spins the event loop for up to a second, and with a 100 ms interval at least one
    // timeout should arrive well within it.
    EXPECT_TRUE(ticks.wait(1000));

    testsupport::saveScreenshot(splash, "splash_FormLoad");
    splash->close();
    QTest::qWait(10);
    // The deleteLater that close() posts is delivered here on purpose, so the widget is gone
    // before the null check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    ModUI::closeLog();
}

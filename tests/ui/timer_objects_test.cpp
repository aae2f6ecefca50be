// Timer objects: a positive interval runs the timer, ticks raise ThatTime, and a full table stops the
// extra timer instead of leaving it running where nothing can stop it.
#include "ui/CTimer.h"
#include "ui/MTimer.h"
#include "ui/ModSubclassError.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(TimerObjects, PositiveIntervalTicksAndZeroStops)
{
    CTimer t;
    QSignalSpy ticks(&t, &CTimer::ThatTime);
    // A positive interval starts the timer at once: timerId becomes non-zero and a tick arrives
    // within the wait.
    t.setInterval(10);
    EXPECT_EQ(t.Interval(), 10);
    EXPECT_NE(t.timerId(), 0);
    EXPECT_TRUE(ticks.wait(2000));
    // Zero stops the timer and sets timerId back to 0, and no tick is counted in the 60 ms after.
    t.setInterval(0);
    EXPECT_EQ(t.Interval(), 0);
    EXPECT_EQ(t.timerId(), 0);
    const auto seen = ticks.count();
    QTest::qWait(60);
    EXPECT_EQ(ticks.count(), seen);
}

TEST(TimerObjects, SameIntervalKeepsTheTimerAnotherRestartsIt)
{
    CTimer t;
    t.setInterval(500);
    const int first = t.timerId();
    t.setInterval(500);
    // Setting the same interval again keeps the running timer's id. A different one restarts it
    // with still one entry counted.
    EXPECT_EQ(t.timerId(), first);
    t.setInterval(700);
    EXPECT_NE(t.timerId(), 0);
    EXPECT_EQ(t.Interval(), 700);
    EXPECT_EQ(MTimer::runningCount(), 1);
    // A negative interval stops the timer as zero does and frees its entry.
    t.setInterval(-5);
    EXPECT_EQ(MTimer::runningCount(), 0);
}

TEST(TimerObjects, TicksReachOnlyTheirOwnObject)
{
    CTimer fast, slow;
    QSignalSpy fastTicks(&fast, &CTimer::ThatTime);
    QSignalSpy slowTicks(&slow, &CTimer::ThatTime);
    fast.setInterval(5);
    // The slow timer's interval cannot elapse during the wait, so any tick it showed would have
    // come from the fast one.
    slow.setInterval(100000);
    EXPECT_TRUE(fastTicks.wait(2000));
    EXPECT_EQ(slowTicks.count(), 0);
}

TEST(TimerObjects, DestroyedTimerIsUnregistered)
{
    {
        CTimer t;
        t.setInterval(5);
        EXPECT_EQ(MTimer::runningCount(), 1);
    }
    EXPECT_EQ(MTimer::runningCount(), 0);
    // The wait lets a tick queued before destruction arrive after the object is gone.
    QTest::qWait(20); // a late tick must find nothing
}

TEST(TimerObjects, TheHundredAndFirstTimerIsRefusedAndStopped)
{
    std::vector<std::unique_ptr<CTimer>> timers;
    // The table is filled to tableSize with long intervals so that none ticks during the test.
    for (int i = 0; i < MTimer::tableSize; ++i) {
        timers.push_back(std::make_unique<CTimer>());
        timers.back()->setInterval(100000);
    }
    EXPECT_EQ(MTimer::runningCount(), MTimer::tableSize);
    ModSubclassError::clear();
    CTimer extra;
    // The extra timer is refused. An error is recorded and the timer is left stopped with interval
    // 0, not running unregistered.
    extra.setInterval(100000);
    EXPECT_EQ(ModSubclassError::lastNumber(), static_cast<int32_t>(0x80040000u + 13651u));
    EXPECT_EQ(ModSubclassError::lastDescription(), QStringLiteral("每个类不能超过10个时钟"));
    EXPECT_TRUE(ModSubclassError::lastSource().endsWith(QStringLiteral(".WindowProc")));
    EXPECT_EQ(extra.Interval(), 0);
    EXPECT_EQ(extra.timerId(), 0);
    // Destroying one timer frees a slot, so the same extra timer can now start.
    timers.pop_back();
    extra.setInterval(100000);
    EXPECT_NE(extra.timerId(), 0);
}

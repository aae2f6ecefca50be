// A library another program holds for itself: the manager's open of it waits for that program once, one busy
// time-out in all, shows meanwhile that it waits, then refuses in a box in the user's words; the library open
// before stays.
#include "managerfixture.h"
#include "support/otherprogramlock.h"

#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "ui/BusyWaitNotice.h"

#include <QLabel>
#include <QThread>
#include <QTimer>

using namespace managerfixture;

namespace {
class HeldLibrary : public ManagerTest
{
};

TEST_F(HeldLibrary, AnOpenWaitsForTheOtherProgramOnceVisiblyThenRefusesInChinese)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = start(first.path);
    ASSERT_EQ(w->currDB(), first.path);
    testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    QList<qint64> waits;
    QString noticeText;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false; // a reader of another thread waits unseen
            waits << waited;
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown()))
                noticeText = notice->text();
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    // The wait runs the messages: a clock goes on turning.
    int ticks = 0;
    QTimer clock;
    clock.setInterval(100);
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start();
    const int boxes = MessageBox::shownCount();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    EXPECT_FALSE(w->openLibrary(held.path));
    clock.stop();
    EXPECT_GE(ticks, 20) << "the clock stood still during the wait";
    ASSERT_FALSE(waits.isEmpty()) << "the open did not wait for the other program";
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "the open waited a second time-out, from step " << i;
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    EXPECT_TRUE(noticeText.startsWith(QStringLiteral("书库正被其他程序使用，正在等待…"))) << noticeText.toStdString();
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    const QString reason = MessageBox::lastText();
    EXPECT_TRUE(reason.contains(QStringLiteral("书库正被其他程序使用"))) << reason.toStdString();
    for (const char *engine : {"database", "locked", "busy"})
        EXPECT_FALSE(reason.contains(QLatin1String(engine), Qt::CaseInsensitive)) << reason.toStdString();
    EXPECT_EQ(w->currDB(), first.path);
    QApplication::processEvents();
    EXPECT_EQ(BusyWaitNotice::shown(), nullptr) << "the notice stayed after the wait";
    other.release();

    // Let go, the same library opens.
    EXPECT_TRUE(w->openLibrary(held.path));
    EXPECT_EQ(w->currDB(), held.path);
}
} // namespace

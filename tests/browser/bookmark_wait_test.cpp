// 加入书签 (F3) while another program is in the middle of a write to the library: the bookmark, a write outside
// any transaction, waits as an open does (outside the engine, the notice shown, one time-out in all), then says
// why in the status line; a write that ends during the wait lets the mark in.
#include "browserfixture.h"

#include "common/gui/InputBox.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "support/otherprogramlock.h"
#include "ui/BusyWaitNotice.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

namespace {
using namespace browserfixture;

class BookmarkWait : public BrowserTest
{
};

TEST_F(BookmarkWait, F3WaitsVisiblyOneTimeOutThenRefusesOrStoresTheMarkOnceTheOtherLetsGo)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    const struct
    {
        const char *name;
        qint64 releaseAtMs; // -1: held past the time-out
    } cases[] = {{"甲", -1}, {"乙", 1000}};
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        testsupport::OtherProgramLock other(lib.path, testsupport::OtherProgramLock::Hold::writes);
        ASSERT_EQ(other.failure(), QString());
        QList<qint64> waits;
        QString noticeText;
        bool noticeAtEnd = false;
        dao::BusyWait::setWaiter(
            [&](qint64 waited, int step) {
                if (QThread::currentThread() != qApp->thread())
                    return false;
                waits << waited;
                const bool passed = BusyWaitNotice::passStep(waited, step);
                if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown()))
                    noticeText = notice->text();
                if (c.releaseAtMs >= 0 && waited >= c.releaseAtMs)
                    other.release();
                return passed;
            },
            [&] {
                noticeAtEnd = BusyWaitNotice::shown() != nullptr;
                BusyWaitNotice::waitEnded();
            });
        InputBox::setNextAnswer(name);
        QElapsedTimer command;
        command.start();
        QTest::keyClick(w.get(), Qt::Key_F3);
        const qint64 commandMs = command.elapsed();
        ASSERT_FALSE(waits.isEmpty()) << "the bookmark did not wait outside the engine";
        for (qsizetype i = 1; i < waits.size(); ++i)
            ASSERT_GE(waits[i], waits[i - 1]) << "a second time-out began at step " << i;
        EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
        EXPECT_TRUE(noticeText.startsWith(dao::BusyWait::waitingText())) << noticeText.toStdString();
        EXPECT_TRUE(noticeAtEnd);
        EXPECT_EQ(BusyWaitNotice::shown(), nullptr) << "the notice stayed after the wait";
        other.release();
        if (c.releaseAtMs < 0) {
            // A loaded machine only makes the command longer: no margin to guess.
            EXPECT_GE(commandMs, dao::Connection::busyTimeoutMs) << "gave up before its time-out";
            EXPECT_EQ(w->panelText(1),
                      QStringLiteral("书签<") + name + QStringLiteral(">加入失败！：书库正被其他程序使用"));
            EXPECT_EQ(w->cbook()->IDByBookmark(name), 0);
        } else {
            EXPECT_TRUE(w->panelText(1).startsWith(QStringLiteral("书签<") + name + QStringLiteral(">指定到ID=")))
                << w->panelText(1).toStdString();
            EXPECT_EQ(w->cbook()->IDByBookmark(name), lib.novel);
        }
    }
}
} // namespace

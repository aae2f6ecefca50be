// What the user sees on a real X server with a window manager (run by support/realscreen.sh under Xvfb and
// openbox; skipped elsewhere) when 加入书签 (F3) meets another program's write: the input box just closed is gone
// from the screen at once, the notice stands with its words and its clock turning through the wait, and the
// refusal comes in the status line after one time-out; the clock of status panel 2 moves on the screen meanwhile.
#include "browserfixture.h"

#include "browser/ModRestTime.h"
#include "common/gui/InputBox.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "support/modaluser.h"
#include "support/otherprogramlock.h"
#include "ui/BusyWaitNotice.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <cstdlib>
#include <string>
#include <vector>

namespace {
using namespace browserfixture;

QImage bookmarkScreenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

int bookmarkScreenMagenta(const QImage &image, const QRect &place)
{
    int n = 0;
    const QRect r = place & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 230 && qGreen(p) < 30 && qBlue(p) > 230 ? 1 : 0;
        }
    return n;
}

// The share of the pixels at `place` on the screen that are as the widget painted them.
double bookmarkScreenMatch(const QImage &screen, const QRect &place, const QImage &render)
{
    if (render.isNull() || place.isEmpty() || !screen.rect().contains(place))
        return 0;
    qint64 same = 0;
    const int w = std::min(place.width(), render.width()), h = std::min(place.height(), render.height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = screen.pixel(place.x() + x, place.y() + y), b = render.pixel(x, y);
            same += std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
                            std::abs(qBlue(a) - qBlue(b)) <= 24
                        ? 1
                        : 0;
        }
    return static_cast<double>(same) / (static_cast<double>(place.width()) * place.height());
}

QString bookmarkScreenSave(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(ZELVANE_SHOTS);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

class RealScreenBookmark : public BrowserTest
{
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

TEST_F(RealScreenBookmark, F3sWaitUncoversTheClosedBoxShowsTheNoticeThenRefusesAfterOneTimeOut)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    testsupport::OtherProgramLock other(lib.path, testsupport::OtherProgramLock::Hold::writes);
    ASSERT_EQ(other.failure(), QString());

    // The user types the name into the real box, painted in a colour nothing else on the screen has.
    QRect boxPlace;
    bool boxOnScreen = false;
    // From the answer on: the write and its wait.
    QElapsedTimer sinceAnswered;
    testsupport::User user({[&](QDialog *box) {
        QPalette colour = box->palette();
        colour.setColor(QPalette::Window, QColor(255, 0, 255));
        box->setPalette(colour);
        box->setAutoFillBackground(true);
        boxOnScreen =
            QTest::qWaitFor([&] { return bookmarkScreenMagenta(bookmarkScreenNow(), box->geometry()) > 2000; }, 5000);
        boxPlace = box->frameGeometry();
        bookmarkScreenSave(bookmarkScreenNow(), QStringLiteral("real_screen_bookmark_box"));
        auto *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("mark"));
        sinceAnswered.start();
        QTest::keyClick(edit, Qt::Key_Return);
    }});

    struct Look
    {
        qint64 waited = 0;
        QImage screen;
        QImage notice;
        QRect noticePlace;
        QString text;
    };
    std::vector<Look> looks;
    QList<qint64> waits;
    // Three looks, each where the notice shows a later second than at the one before, the first half a second in:
    // a loaded machine that grabs the screen slowly still fits them in one time-out.
    constexpr size_t kLooks = 3;
    const auto shownSecond = [](qint64 waited) { return (waited + 999) / 1000; };
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            waits << waited;
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (passed && looks.size() < kLooks && waited >= 500 &&
                (looks.empty() || shownSecond(waited) > shownSecond(looks.back().waited))) {
                Look look;
                look.waited = waited;
                look.screen = bookmarkScreenNow();
                if (auto *notice = qobject_cast<QLabel *>(BusyWaitNotice::shown())) {
                    look.notice = notice->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    look.noticePlace = notice->geometry();
                    look.text = notice->text();
                }
                looks.push_back(look);
            }
            return passed;
        },
        &BusyWaitNotice::waitEnded);

    QTest::keyClick(w.get(), Qt::Key_F3);
    const qint64 answeredToEndMs = sinceAnswered.isValid() ? sinceAnswered.elapsed() : -1;
    EXPECT_TRUE(boxOnScreen) << "the input box never reached the screen";
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(w->panelText(1), QStringLiteral("书签<mark>加入失败！：书库正被其他程序使用"))
        << w->panelText(1).toStdString();
    ASSERT_FALSE(waits.isEmpty());
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "a second time-out began at step " << i;
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    // A loaded machine only makes the refused write longer: no margin to guess.
    EXPECT_GE(answeredToEndMs, dao::Connection::busyTimeoutMs) << "gave up before its time-out";
    ASSERT_EQ(looks.size(), kLooks) << "the wait ended early";
    for (const Look &look : looks) {
        const QString shot = bookmarkScreenSave(
            look.screen, QStringLiteral("real_screen_bookmark_wait_%1ms").arg(look.waited / 500 * 500));
        SCOPED_TRACE(shot.toStdString() + " at " + std::to_string(look.waited) + " ms: " + look.text.toStdString());
        EXPECT_EQ(bookmarkScreenMagenta(look.screen, boxPlace), 0) << "the closed input box is still on the screen";
        ASSERT_FALSE(look.notice.isNull()) << "no notice during the wait";
        EXPECT_TRUE(look.text.startsWith(dao::BusyWait::waitingText())) << look.text.toStdString();
        EXPECT_GE(bookmarkScreenMatch(look.screen, look.noticePlace, look.notice), 0.97)
            << "the notice on the screen is not the notice as painted";
    }
    EXPECT_NE(looks.front().text, looks.back().text) << "the notice's clock did not turn";
    QApplication::processEvents();
    EXPECT_EQ(BusyWaitNotice::shown(), nullptr);
    bookmarkScreenSave(bookmarkScreenNow(), QStringLiteral("real_screen_bookmark_refused"));
    other.release();
}

// The clock of status panel 2 goes on, on the screen, while F3 waits for another program's write: the fake clock
// moves with the wait, and the panel's pixels on the X server change with it.
class RealScreenClock : public RestClockTest
{
protected:
    void SetUp() override
    {
        RestClockTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};

TEST_F(RealScreenClock, ThePanel2ClockMovesOnTheScreenDuringAWait)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    auto w = start(lib.path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(w->gotoBookID(lib.novel, true, true));
    auto *panel = w->findChild<QLabel *>(QStringLiteral("panel2"));
    ASSERT_NE(panel, nullptr);
    testsupport::OtherProgramLock other(lib.path, testsupport::OtherProgramLock::Hold::writes);
    ASSERT_EQ(other.failure(), QString());
    // The clock ticks at every message the wait runs; the fake clock goes as the wait does.
    w->clockTimer->setInterval(0);
    w->clockTimer->start();

    struct Look
    {
        qint64 waited = 0;
        QImage screen;
        QImage panel;
        QRect place;
        QString text;
    };
    std::vector<Look> looks;
    // Three looks, each once the panel's text has turned since the one before: a loaded machine that grabs the
    // screen slowly still fits them in one time-out.
    constexpr size_t kLooks = 3;
    const QDateTime before = m_now;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            m_now = before.addMSecs(waited + step);
            const bool passed = BusyWaitNotice::passStep(waited, step);
            if (passed && looks.size() < kLooks && waited >= 500 &&
                (looks.empty() || w->panelText(2) != looks.back().text)) {
                Look look;
                look.waited = waited;
                look.screen = bookmarkScreenNow();
                look.panel = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
                look.place = QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
                look.text = w->panelText(2);
                looks.push_back(look);
            }
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    InputBox::setNextAnswer(QStringLiteral("mark"));
    QTest::keyClick(w.get(), Qt::Key_F3);
    w->clockTimer->stop();
    dao::BusyWait::setWaiter({}, {});
    other.release();
    EXPECT_EQ(w->panelText(1), QStringLiteral("书签<mark>加入失败！：书库正被其他程序使用"))
        << w->panelText(1).toStdString();
    ASSERT_EQ(looks.size(), kLooks) << "the clock's text did not turn in the wait";
    for (const Look &look : looks) {
        const QString shot =
            bookmarkScreenSave(look.screen, QStringLiteral("real_screen_clock_wait_%1ms").arg(look.waited / 500 * 500));
        SCOPED_TRACE(shot.toStdString() + ": " + look.text.toStdString());
        EXPECT_GE(bookmarkScreenMatch(look.screen, look.place, look.panel), 0.97)
            << "the clock panel on the screen is not the panel as painted";
    }
    for (size_t i = 1; i < looks.size(); ++i) {
        EXPECT_NE(looks[i].screen.copy(looks[i].place), looks[i - 1].screen.copy(looks[i - 1].place))
            << "the clock's pixels on the screen stood still";
    }
    closeWindow(w);
}
} // namespace

// The rest reminder: the rest window comes after each reading segment and cannot be closed before the rest is
// over; a rest cut short is served at the next start; the day's count, the lengths and the flag in the settings
// file; the times in status panel 2. The clock is a fake one that the tests move; the window's timers are
// ticked by hand.
#include "browserfixture.h"

#include "browser/FormtimeFix.h"
#include "browser/ModRestTime.h"
#include "common/gui/CommonDialog.h"
#include "platform/db/BusyWait.h"
#include "platform/db/Connection.h"
#include "support/otherprogramlock.h"
#include "support/testsupport.h"
#include "ui/BusyWaitNotice.h"
#include "ui/CommandTimer.h"
#include "ui/LongCommand.h"
#include "ui/ModPublicWallpaper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QThread>

namespace {
using namespace browserfixture;

const QString kSection = QStringLiteral("prgControl");

class RestReminder : public RestClockTest
{
protected:
    // A started window whose timer only ticks when the test says so.
    std::unique_ptr<FormZelvaneBrowser> startStill()
    {
        auto w = start();
        w->Timer1->stop();
        return w;
    }
    QString rest(const char *key) const { return ini(kSection, QString::fromLatin1(key)); }
    void setRest(const char *key, const QString &value) const { setIni(kSection, QString::fromLatin1(key), value); }
    static QString stamp(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
};

FormtimeFix *restWindow(QDialog *d)
{
    auto *window = qobject_cast<FormtimeFix *>(d);
    EXPECT_NE(window, nullptr) << (d ? d->objectName().toStdString() : std::string("no dialog"));
    return window;
}

TEST_F(RestReminder, ARestComesAfterTheSegmentAndOnlyItsEndClosesTheWindow)
{
    auto w = startStill();
    EXPECT_EQ(ModRestTime::restSeconds(), 360);
    EXPECT_EQ(ModRestTime::readSeconds(), 2400);
    advance(2399);
    w->timer1Tick();
    EXPECT_EQ(w->panelText(2), QStringLiteral("00:39:59/00:39:59"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    advance(2);
    bool served = false;
    User user({[&](QDialog *d) {
        FormtimeFix *r = restWindow(d);
        ASSERT_NE(r, nullptr);
        served = true;
        EXPECT_EQ(r->windowTitle(), QStringLiteral("提示!"));
        EXPECT_FALSE(r->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(r->windowType(), Qt::Tool); // off the task bar
        EXPECT_EQ(r->Label1->text(), QStringLiteral("辛苦了!请休息一会儿!(共需6分钟)"));
        EXPECT_EQ(r->Label2->text(), QStringLiteral("00:00:00"));
        EXPECT_EQ(r->Label3->text(), QStringLiteral("你已经看了较长时间了"));
        EXPECT_EQ(rest("illegalEndFlag"), QStringLiteral("1"));
        // The main window's ticks meanwhile change nothing.
        w->timer1Tick();
        EXPECT_EQ(w->panelText(2), QStringLiteral("00:39:59/00:39:59"));

        advance(100);
        r->Timer1_Timer();
        EXPECT_EQ(r->Label2->text(), QStringLiteral("00:01:40"));
        EXPECT_EQ(r->Label4->text(), QStringLiteral("00:41:41"));
        EXPECT_EQ(rest("restTimeNead"), QStringLiteral("260"));
        EXPECT_EQ(rest("prgTimeLen"), QStringLiteral("2501"));
        testsupport::saveScreenshot(r, QStringLiteral("rest_window"));

        // Neither Esc nor a close request ends the rest.
        QTest::keyClick(r, Qt::Key_Escape);
        r->close();
        r->reject();
        QApplication::processEvents();
        EXPECT_TRUE(r->isVisible());

        advance(259);
        r->Timer1_Timer();
        EXPECT_TRUE(r->isVisible());
        EXPECT_EQ(rest("restTimeNead"), QStringLiteral("1"));
        advance(2);
        r->Timer1_Timer();
    }});
    w->timer1Tick();
    EXPECT_TRUE(served);
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A new segment from the end of the rest; the file owes nothing.
    EXPECT_EQ(ModRestTime::segmentStart(), m_now);
    EXPECT_EQ(rest("illegalEndFlag"), QStringLiteral("0"));
    EXPECT_EQ(rest("restTimeNead"), QStringLiteral("0"));
    EXPECT_EQ(w->panelText(2), QStringLiteral("00:00:00/00:46:00"));
    closeWindow(w);
}

TEST_F(RestReminder, ARestCutShortIsServedAtTheNextStart)
{
    auto w = startStill();
    advance(2401);
    const QString kept = dataPath(QStringLiteral("killed.ini"));
    {
        User user({[&](QDialog *d) {
            FormtimeFix *r = restWindow(d);
            ASSERT_NE(r, nullptr);
            advance(100);
            r->Timer1_Timer();
            // What the file holds when the program dies here.
            ASSERT_TRUE(QFile::copy(iniFile(), kept));
            advance(261);
            r->Timer1_Timer();
        }});
        w->timer1Tick();
        ASSERT_TRUE(user.done());
    }
    w->Timer1->stop();
    w.reset(); // the saved state is replaced below by the one of the killed program
    ASSERT_TRUE(QFile::remove(iniFile()));
    ASSERT_TRUE(QFile::copy(kept, iniFile()));
    EXPECT_EQ(rest("illegalEndFlag"), QStringLiteral("1"));
    EXPECT_EQ(rest("restTimeNead"), QStringLiteral("260"));

    // A later day: the rest still owed comes first, counting what was served before.
    m_now = QDateTime(QDate(2026, 3, 12), QTime(20, 0, 0));
    auto again = startStill();
    bool served = false;
    User second({[&](QDialog *d) {
        FormtimeFix *r = restWindow(d);
        ASSERT_NE(r, nullptr);
        served = true;
        EXPECT_EQ(r->restEnd(), m_now.addSecs(260));
        EXPECT_EQ(r->Label2->text(), QStringLiteral("00:01:40"));
        EXPECT_EQ(r->Label1->text(), QStringLiteral("辛苦了!请休息一会儿!(共需6分钟)"));
        advance(261);
        r->Timer1_Timer();
    }});
    again->timer1Tick();
    EXPECT_TRUE(served);
    EXPECT_EQ(rest("illegalEndFlag"), QStringLiteral("0"));
    EXPECT_EQ(rest("restTimeNead"), QStringLiteral("0"));
    closeWindow(again);
}

TEST_F(RestReminder, OwedRestFromTheFile)
{
    const struct
    {
        const char *owed;
        bool served;
        const char *owedAfter;
        double restLength; // what the window is opened for
    } cases[] = {
        {"-5", false, "0", 0},       // set to 0 at the check
        {"0", false, "0", 0},        // flag alone brings no rest
        {"120", true, "0", 120},     //
        {"99999999", true, "0", 360} // never more than one whole rest
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.owed);
        setRest("illegalEndFlag", QStringLiteral("1"));
        setRest("restTimeNead", QString::fromLatin1(c.owed));
        auto w = startStill();
        double opened = 0;
        User user({[&](QDialog *d) {
            FormtimeFix *r = restWindow(d);
            ASSERT_NE(r, nullptr);
            opened = r->restStart().secsTo(r->restEnd());
            advance(400);
            r->Timer1_Timer();
        }});
        w->timer1Tick();
        EXPECT_EQ(user.played() == 1, c.served);
        EXPECT_EQ(opened, c.restLength);
        EXPECT_EQ(rest("restTimeNead"), QString::fromLatin1(c.owedAfter));
        EXPECT_EQ(rest("illegalEndFlag"), c.served ? QStringLiteral("0") : QStringLiteral("1"));
        // Nothing more at the next check.
        w->timer1Tick();
        EXPECT_EQ(user.unexpected(), 0);
        closeWindow(w);
    }
}

TEST_F(RestReminder, TitlesRoundTheMinutesHalfToEvenAndShortRestsInSeconds)
{
    const std::pair<int, const char *> cases[] = {{90, "2分钟"},  {150, "2分钟"}, {360, "6分钟"},
                                                  {210, "4分钟"}, {30, "30秒"},   {20, "20秒"}};
    for (const auto &[seconds, need] : cases) {
        ModRestTime::setRestSeconds(seconds);
        FormtimeFix window(seconds);
        EXPECT_EQ(window.Label1->text(), QStringLiteral("辛苦了!请休息一会儿!(共需%1)").arg(QString::fromUtf8(need)))
            << seconds;
    }
    ModRestTime::setRestSeconds(ModRestTime::kDefaultRestSeconds);
}

TEST_F(RestReminder, TheRestWindowTakesAnotherWallpaperAtEachActivation)
{
    auto w = startStill();
    FormtimeFix window(300, w.get());
    // Not modal here, so that the test can hand the activation to another window and back.
    window.setModal(false);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const qint64 first = ModPublic::picture(&window).cacheKey();
    ASSERT_FALSE(ModPublic::picture(&window).isNull());
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_NE(ModPublic::picture(&window).cacheKey(), first);
    window.Timer1->stop();
}

TEST_F(RestReminder, TheLengthsReadFromTheFile)
{
    const struct
    {
        const char *restText;
        const char *segmentText;
        int rest;
        int segment;
    } cases[] = {
        {nullptr, nullptr, 360, 2400}, {"0", "0", 360, 2400},      {"x", "x", 360, 2400},
        {"90", "-60", 90, 2400},       {"600", "1800", 600, 1800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.restText ? c.restText : "missing") + " " + (c.segmentText ? c.segmentText : ""));
        QFile::remove(iniFile());
        if (c.restText)
            setRest("restTimeLen", QString::fromLatin1(c.restText));
        if (c.segmentText)
            setRest("segTimeLen", QString::fromLatin1(c.segmentText));
        ModRestTime::restInit(iniFile());
        EXPECT_EQ(ModRestTime::restSeconds(), c.rest);
        EXPECT_EQ(ModRestTime::readSeconds(), c.segment);
        EXPECT_EQ(ModRestTime::segmentEnd(), m_now.addSecs(c.segment));
    }
}

TEST_F(RestReminder, ASegmentOfNoLengthInMemoryCountsAsTheDefault)
{
    ModRestTime::restInit(iniFile());
    for (int seconds : {0, -120}) {
        ModRestTime::setReadSeconds(seconds);
        ModRestTime::startSegment();
        EXPECT_EQ(ModRestTime::segmentEnd(), m_now.addSecs(2400)) << seconds;
    }
    ModRestTime::setReadSeconds(600);
    ModRestTime::startSegment();
    EXPECT_EQ(ModRestTime::segmentEnd(), m_now.addSecs(600));
    ModRestTime::setReadSeconds(ModRestTime::kDefaultReadSeconds);
}

TEST_F(RestReminder, TheDaysCountStartsAgainOnAnotherDate)
{
    // Now: 2026-03-10 09:00:00.
    const struct
    {
        const char *name;
        const char *theDay;
        const char *startText;
        const char *total;
        double timeToday;
        bool restarted;
    } cases[] = {
        {"same day goes on", "10", "2026-03-10 08:00:00", "5000", 5000, false},
        {"same day, total missing", "10", "2026-03-10 08:00:00", nullptr, 3600, false},
        {"same day number a month before", "10", "2026-02-10 08:00:00", "5000", 0, true},
        {"same day number a year before", "10", "2025-03-10 08:00:00", "5000", 0, true},
        {"another day number", "9", "2026-03-09 08:00:00", "5000", 0, true},
        {"start in a form never written", "10", "10/03/2026 08:00", "5000", 0, true},
        {"nothing stored", nullptr, nullptr, nullptr, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniFile());
        if (c.theDay)
            setRest("theDay", QString::fromLatin1(c.theDay));
        if (c.startText)
            setRest("prgStartTime", QString::fromLatin1(c.startText));
        if (c.total)
            setRest("prgTimeLen", QString::fromLatin1(c.total));
        ModRestTime::restInit(iniFile());
        EXPECT_EQ(ModRestTime::timeToday(), c.timeToday);
        EXPECT_EQ(ModRestTime::theDay(), 10);
        if (c.restarted) {
            EXPECT_EQ(ModRestTime::firstStartToday(), m_now);
            EXPECT_EQ(rest("prgStartTime"), stamp(m_now));
            EXPECT_EQ(rest("prgTimeLen"), QStringLiteral("0"));
            EXPECT_EQ(rest("theDay"), QStringLiteral("10"));
        } else {
            EXPECT_EQ(ModRestTime::firstStartToday(), QDateTime(QDate(2026, 3, 10), QTime(8, 0, 0)));
            EXPECT_EQ(rest("prgTimeLen"), QString::number(c.timeToday));
        }
    }
}

TEST_F(RestReminder, SavingWritesTheStateAndAnotherLibraryKeepsTodaysTime)
{
    const Library lib = makeLibrary(dataPath(QStringLiteral("books.mdb")));
    const Library other = makeLibrary(dataPath(QStringLiteral("other.mdb")));
    auto w = startStill();
    const QDateTime began = m_now;
    advance(300);
    // Opening a library saves the settings; the running times go on as they stood.
    ASSERT_TRUE(w->execDB(lib.path));
    ASSERT_TRUE(w->execDB(other.path));
    w->timer1Tick();
    EXPECT_EQ(w->panelText(2), QStringLiteral("00:05:00/00:05:00"));
    EXPECT_EQ(rest("prgTimeLen"), QStringLiteral("300"));
    advance(60);
    closeWindow(w);
    EXPECT_EQ(rest("restTimeLen"), QStringLiteral("360"));
    EXPECT_EQ(rest("segTimeLen"), QStringLiteral("2400"));
    // The key was missing: the flag is 1 in memory, and with nothing owed it brings no rest.
    EXPECT_EQ(rest("illegalEndFlag"), QStringLiteral("1"));
    EXPECT_EQ(rest("prgTimeLen"), QStringLiteral("360"));
    EXPECT_EQ(rest("sprgStartTime"), stamp(began));
    EXPECT_EQ(rest("sprgTimeLen"), QStringLiteral("360"));

    // Later the same day the count goes on from what was saved.
    advance(1000);
    auto again = startStill();
    User none;
    again->timer1Tick();
    EXPECT_EQ(none.unexpected(), 0);
    EXPECT_EQ(again->panelText(2), QStringLiteral("00:00:00/00:06:00"));
    closeWindow(again);
}

TEST_F(RestReminder, NewLengthsTakeEffectAtTheNextRestAndSegment)
{
    auto w = startStill();
    // As the settings dialog sets them.
    ModRestTime::setReadSeconds(600);
    ModRestTime::setRestSeconds(90);
    EXPECT_EQ(ModRestTime::segmentEnd(), m_now.addSecs(2400));
    advance(601);
    {
        User none;
        w->timer1Tick();
        EXPECT_EQ(none.unexpected(), 0);
    }
    advance(1800);
    double length = 0;
    User user({[&](QDialog *d) {
        FormtimeFix *r = restWindow(d);
        ASSERT_NE(r, nullptr);
        length = r->restStart().secsTo(r->restEnd());
        EXPECT_EQ(r->Label1->text(), QStringLiteral("辛苦了!请休息一会儿!(共需2分钟)"));
        advance(91);
        r->Timer1_Timer();
    }});
    w->timer1Tick();
    EXPECT_EQ(length, 90);
    EXPECT_EQ(ModRestTime::segmentEnd(), m_now.addSecs(600));
    closeWindow(w);
    EXPECT_EQ(rest("restTimeLen"), QStringLiteral("90"));
    EXPECT_EQ(rest("segTimeLen"), QStringLiteral("600"));
}

TEST(RestClock, ClockTextWrapsAtADayAndRounds)
{
    const std::pair<double, const char *> cases[] = {
        {0, "00:00:00"},     {59.4, "00:00:59"},      {59.6, "00:01:00"}, {3661, "01:01:01"},
        {86399, "23:59:59"}, {86400 + 5, "00:00:05"}, {-30, "00:00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(ModRestTime::clockText(seconds), QString::fromLatin1(text)) << seconds;
}

// The rest falls due while an open waits for another program that holds the library: the wait runs the timer's
// ticks, but the rest window with its own modal loop does not open inside it. The refusal comes after one
// time-out, and the rest window once, after the wait.
TEST_F(RestReminder, ARestFallingDueDuringAWaitComesOnceAfterTheRefusal)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = startStill();
    ASSERT_TRUE(w->execDB(first.path));
    const testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    QList<qint64> waits;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false; // a reader of another thread waits unseen
            waits << waited;
            return BusyWaitNotice::passStep(waited, step);
        },
        &BusyWaitNotice::waitEnded);

    const int boxes = MessageBox::shownCount();
    struct
    {
        bool inCommand = true;
        bool noticeShown = true;
        int boxesBefore = -1;
    } atRest;
    User user({[&](QDialog *d) {
        FormtimeFix *r = restWindow(d);
        ASSERT_NE(r, nullptr);
        atRest = {LongCommand::running(), BusyWaitNotice::shown() != nullptr, MessageBox::shownCount() - boxes};
        testsupport::saveScreenshot(r, QStringLiteral("rest_window_after_wait"));
        advance(361);
        r->Timer1_Timer();
    }});
    // The segment is over; the window's timer ticks often enough to fall due many times within the wait.
    advance(2401);
    w->Timer1->setInterval(20);
    w->Timer1->start();
    MessageBox::setNextAnswer(MessageBox::vbOK);
    CommonDialog::setNextFileName(held.path);
    QElapsedTimer took;
    took.start();
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    const qint64 refusedAfter = took.elapsed();
    std::printf("[ measure  ] refusal after %lld ms, rest window opened %s\n", static_cast<long long>(refusedAfter),
                user.played() ? "inside the wait" : "not yet");
    EXPECT_EQ(user.played(), 0) << "the rest window opened inside the wait";
    EXPECT_EQ(MessageBox::shownCount(), boxes + 1);
    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
        << MessageBox::lastText().toStdString();
    ASSERT_FALSE(waits.isEmpty());
    for (qsizetype i = 1; i < waits.size(); ++i)
        ASSERT_GE(waits[i], waits[i - 1]) << "the open waited a second time-out, from step " << i;
    EXPECT_LT(waits.last(), dao::Connection::busyTimeoutMs);
    EXPECT_TRUE(w->Timer1->held()) << "the ticks during the wait were dropped";

    // Back in the event loop, the rest comes, once.
    QElapsedTimer loop;
    loop.start();
    while (user.played() == 0 && loop.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const qint64 until = loop.elapsed() + 200;
    while (loop.elapsed() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    w->Timer1->stop();
    EXPECT_EQ(user.played(), 1);
    EXPECT_EQ(user.unexpected(), 0);
    EXPECT_FALSE(atRest.inCommand);
    EXPECT_FALSE(atRest.noticeShown);
    EXPECT_EQ(atRest.boxesBefore, 1) << "the rest came before the refusal";
    EXPECT_TRUE(w->libraryOpen());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ZelvaneBrowser -- ") + first.path);
    dao::BusyWait::setWaiter({}, {});
    closeWindow(w);
}

// Ctrl+O of a library another program holds: while the open waits, the clock of status panel 2 goes on with the
// fake clock, one second of it per step of the wait, while the rest of Timer1's work waits for the end.
TEST_F(RestReminder, TheClockOfPanel2MovesWithTheFakeClockDuringAWait)
{
    const Library first = makeLibrary(dataPath(QStringLiteral("first.mdb")));
    const Library held = makeLibrary(dataPath(QStringLiteral("held.mdb")));
    auto w = startStill();
    ASSERT_TRUE(w->execDB(first.path));
    const testsupport::OtherProgramLock other(held.path);
    ASSERT_EQ(other.failure(), QString());
    // The clock ticks at every message the wait runs: what is tested is that it runs there at all.
    w->clockTimer->setInterval(0);
    w->clockTimer->start();
    w->Timer1->setInterval(0);
    w->Timer1->start();
    struct Step
    {
        QString expected; // the reading times of the fake clock when the step began
        QString shown;    // panel 2 when the step ended
    };
    QList<Step> steps;
    dao::BusyWait::setWaiter(
        [&](qint64 waited, int step) {
            if (QThread::currentThread() != qApp->thread())
                return false;
            advance(1);
            const QString expected =
                ModRestTime::sessionTimeText() + QStringLiteral("/") + ModRestTime::todayTimeText();
            const bool passed = BusyWaitNotice::passStep(waited, step);
            steps.append({expected, w->panelText(2)});
            return passed;
        },
        &BusyWaitNotice::waitEnded);
    MessageBox::setNextAnswer(MessageBox::vbOK);
    CommonDialog::setNextFileName(held.path);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    w->clockTimer->stop();
    dao::BusyWait::setWaiter({}, {});
    EXPECT_TRUE(MessageBox::lastText().contains(QStringLiteral("书库正被其他程序使用")))
        << MessageBox::lastText().toStdString();
    ASSERT_GE(steps.size(), 3) << "the open did not wait";
    QSet<QString> shown;
    for (const Step &step : std::as_const(steps)) {
        SCOPED_TRACE(step.expected.toStdString());
        EXPECT_EQ(step.shown, step.expected) << "the clock stood still during the wait";
        shown.insert(step.shown);
    }
    EXPECT_EQ(shown.size(), steps.size());
    EXPECT_TRUE(w->Timer1->held()) << "the rest of Timer1's work ran inside the wait";
    w->Timer1->stop();
    closeWindow(w);
}
} // namespace

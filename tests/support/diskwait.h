// What the tests of a command's wait on a disk that does not answer share: the loop turned until something holds,
// the window's longest stall meanwhile, a disk held by a latch, the wait's 中止 watched for and pressed as the
// user presses it (a click, Esc, a close of the window), a screenshot of the wait, and the real screen's fixture.
// The mount that never answers is hangingmount.h.
#pragma once

#include "wmclose.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace diskwait {
// Turns the event loop until cond holds; false at the deadline.
inline bool turnUntil(const std::function<bool()> &cond, int deadlineMs = 20000)
{
    const QDeadlineTimer deadline(deadlineMs);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The longest time between two turns of the window's messages while it lives, from a timer ticking as often as it
// can: what a user sees as the window's stall.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_clock.start();
        m_timer.start();
    }
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;
    qint64 longest() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

// A disk that answers only when opened: a worker given hold() waits on it, as on a mount that does not answer.
// The state is shared with the workers, which may reach the hold after the latch has gone (it opens as it goes).
class DiskLatch
{
public:
    std::function<void()> hold()
    {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            ++state->held;
            state->changed.wait(lock, [&state] { return state->open; });
        };
    }
    void open()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }
    // How many workers have come to the hold.
    int held() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->held;
    }
    DiskLatch() = default;
    DiskLatch(const DiskLatch &) = delete;
    DiskLatch &operator=(const DiskLatch &) = delete;
    ~DiskLatch() { open(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int held = 0;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// How the user stops a wait: its 中止 clicked, Esc on it (it has the focus), or the window closed as the window
// manager closes it.
enum class StopBy { click, esc, close };

inline void press(QPushButton *stop, StopBy by, QWidget *window)
{
    switch (by) {
    case StopBy::click:
        QTest::mouseClick(stop, Qt::LeftButton);
        break;
    case StopBy::esc:
        QTest::keyClick(stop, Qt::Key_Escape);
        break;
    case StopBy::close:
        testsupport::closeAsWindowManager(window);
        break;
    }
}

// From inside a command's wait (which runs the messages, and so the timer that looks): once the wait's 中止 shows
// in window (and at least afterMs have passed since this was made, and `ready` holds where given), what the panel
// says is kept and `then` runs, once. The panel is read through `panel`; without one nothing is kept.
class WhenWaitShows
{
public:
    WhenWaitShows(QWidget *window, std::function<QString()> panel, std::function<void(QPushButton *stop)> then,
                  int afterMs = 0, int everyMs = 5, std::function<bool()> ready = {})
    {
        m_clock.start();
        m_timer.setInterval(everyMs);
        QObject::connect(
            &m_timer, &QTimer::timeout,
            [this, window, afterMs, panel = std::move(panel), then = std::move(then), ready = std::move(ready)] {
                auto *stop = window->findChild<QPushButton *>(QStringLiteral("FilePaneStop"));
                if (!stop || !stop->isVisible() || m_clock.elapsed() <= afterMs || (ready && !ready()))
                    return;
                m_timer.stop();
                m_seen = true;
                m_said = panel ? panel() : QString();
                then(stop);
            });
        m_timer.start();
    }
    WhenWaitShows(const WhenWaitShows &) = delete;
    WhenWaitShows &operator=(const WhenWaitShows &) = delete;
    bool seen() const { return m_seen; }
    // What the panel said when 中止 showed.
    QString said() const { return m_said; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_seen = false;
    QString m_said;
};

// 中止 pressed as the user presses it (`by`) once it shows; what the panel said then is kept.
class StopWhenShown : public WhenWaitShows
{
public:
    StopWhenShown(QWidget *window, std::function<QString()> panel, StopBy by)
        : WhenWaitShows(window, std::move(panel), [window, by](QPushButton *stop) { press(stop, by, window); })
    {}
};

// A bound on a command a test runs (from inside its waits and boxes, which run the messages): one not ended after
// ms fails the test, lets its disk go (`release`: a latch opened, a mount released) and closes any box or dialog
// it holds open, so that a command held where the test did not mean it to be ends rather than hangs.
class CommandDeadline
{
public:
    explicit CommandDeadline(std::function<void()> release, int ms = 60000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, release = std::move(release), ms] {
            ADD_FAILURE() << "the command had not ended after " << ms << " ms";
            if (release)
                release();
            // Closed until none is left, a question asked after another included.
            m_closer.setInterval(50);
            QObject::connect(&m_closer, &QTimer::timeout, [] {
                if (QWidget *modal = QApplication::activeModalWidget())
                    modal->close();
            });
            m_closer.start();
        });
        m_timer.start(ms);
    }
    CommandDeadline(const CommandDeadline &) = delete;
    CommandDeadline &operator=(const CommandDeadline &) = delete;

private:
    QTimer m_timer;
    QTimer m_closer;
};

// The last of the lines a test keeps of a panel, as WhenWaitShows reads a panel ("" without one).
inline std::function<QString()> lastOf(const QStringList *lines)
{
    return [lines] { return lines->value(lines->size() - 1); };
}

// What a wait stopped by stopOnceShown showed.
struct StoppedWait
{
    bool stopped = false;
    QString said;       // the panel once 中止 showed
    qint64 longest = 0; // the window's longest stall, the wait included
};

// The seconds a wait's line says last ("（3 秒）"), 0 when it says none.
inline int secondsSaid(const QString &line)
{
    const qsizetype end = line.lastIndexOf(QStringLiteral(" 秒）"));
    const qsizetype start = end < 0 ? -1 : line.lastIndexOf(QStringLiteral("（"), end);
    return start < 0 ? 0 : line.mid(start + 1, end - start - 1).toInt();
}

// Runs `command`, which returns once its wait has ended; the user clicks 中止 once it has shown and the panel has said
// its seconds past the first ("（2 秒）"), `atStop` running just before (a screenshot of the wait). What the panel says
// decides, not the time gone: on a loaded machine the line may be late to change.
inline StoppedWait stopOnceShown(QWidget *window, std::function<QString()> panel, const std::function<void()> &command,
                                 std::function<void()> atStop = {})
{
    StoppedWait wait;
    StallMeter meter;
    const WhenWaitShows stopper(
        window, panel,
        [window, atStop = std::move(atStop)](QPushButton *stop) {
            if (atStop)
                atStop();
            press(stop, StopBy::click, window);
        },
        0, 2, [panel] { return secondsSaid(panel()) >= 2; });
    command();
    wait.stopped = stopper.seen();
    wait.said = stopper.said();
    wait.longest = meter.longest();
    return wait;
}

// The window as the screen shows it: what the X server has, not what the window would draw.
inline QImage onScreen(const QWidget *window)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window->frameGeometry());
}

// The whole screen where the window is, saved to file (its folder made).
inline void saveScreenShot(const QWidget *window, const QString &file)
{
    QDir().mkpath(QFileInfo(file).path());
    onScreen(window).save(file);
}

// A fixture that runs only on a real X server with a window manager (support/realscreen.sh runs it under Xvfb and
// openbox), skipped visibly elsewhere.
template <class Base> class OnRealScreen : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X server: run through tests/support/realscreen.sh";
    }
};
} // namespace diskwait

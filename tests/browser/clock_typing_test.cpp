// The window's two-second clock writes the reading times into status panel 2: that status line paints and runs
// no message, so keys typed into the title box while it ticks all arrive, in order, and no hold begins.
#include "browserfixture.h"

#include "ui/InputHold.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
using namespace browserfixture;

class ClockTyping : public RestClockTest
{
};

TEST_F(ClockTyping, KeysTypedIntoTheTitleBoxAcrossTheClockTicksAllArrive)
{
    auto w = start();
    w->Timer1->stop();
    QLineEdit *box = w->Text1;
    box->clear();
    box->setFocus();
    // 2,000 characters typed 20 ms apart on the fake clock: forty seconds, across twenty of the clock's
    // two-second ticks, each tick in the queue between the keys typed before and after it.
    constexpr int kKeys = 2000;
    constexpr int kApartMs = 20;
    constexpr int kTickMs = 2000;
    QString typed;
    int ticks = 0;
    int sinceTick = 0;
    for (int i = 0; i < kKeys; ++i) {
        const QChar c = QLatin1Char(char('a' + i % 26));
        typed += c;
        const int key = Qt::Key_A + (c.unicode() - 'a');
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        sinceTick += kApartMs;
        const bool tick = sinceTick >= kTickMs;
        if (tick)
            sinceTick -= kTickMs;
        QMetaObject::invokeMethod(
            w.get(),
            [&, tick, window = w.get()] {
                m_now = m_now.addMSecs(kApartMs);
                if (!tick)
                    return;
                window->timer1Tick();
                ++ticks;
                EXPECT_FALSE(InputHold::active()) << "the clock's status line began a hold";
            },
            Qt::QueuedConnection);
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(ticks, kKeys * kApartMs / kTickMs);
    EXPECT_FALSE(w->panelText(2).isEmpty()) << "the clock did not write its line";
    EXPECT_EQ(box->text().size(), typed.size());
    EXPECT_EQ(box->text(), typed);
}
} // namespace

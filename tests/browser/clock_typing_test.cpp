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
    QString typed;
    int ticks = 0;
    // Ten ticks, each with keys waiting in the queue before and after it, as they do when a user types 20 ms
    // apart across the clock's ticks.
    for (int tick = 0; tick < 10; ++tick) {
        for (int i = 0; i < 20; ++i) {
            const QChar c = QLatin1Char(char('a' + (tick * 20 + i) % 26));
            typed += c;
            QCoreApplication::postEvent(
                box, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(
                box, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A + (c.unicode() - 'a'), Qt::NoModifier, QString(c)));
            if (i == 10)
                QMetaObject::invokeMethod(
                    w.get(),
                    [&, window = w.get()] {
                        advance(2);
                        window->timer1Tick();
                        ++ticks;
                        EXPECT_FALSE(InputHold::active()) << "the clock's status line began a hold";
                    },
                    Qt::QueuedConnection);
        }
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(ticks, 10);
    EXPECT_FALSE(w->panelText(2).isEmpty()) << "the clock did not write its line";
    EXPECT_EQ(box->text().size(), typed.size());
    EXPECT_EQ(box->text(), typed);
}
} // namespace

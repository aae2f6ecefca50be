// While long work holds the user off, clicks and keys reach no window and a close waits for the work's end,
// also when holds nest; afterwards the windows answer again.
#include "ui/InputHold.h"

#include "platform/pump.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

TEST(InputHold, ClicksAndKeysReachNoWindowAndACloseWaitsForTheOutermostHold)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("开始"), &window);
    auto *edit = new QLineEdit(&window);
    layout->addWidget(button);
    layout->addWidget(edit);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    edit->setFocus();
    {
        InputHold outer;
        {
            InputHold inner;
            EXPECT_TRUE(InputHold::active());
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClicks(edit, QStringLiteral("x"));
            EXPECT_FALSE(window.close());
        }
        // The inner hold has ended and the event loop has run: the outer one still keeps the window open.
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(InputHold::active());
    }
    EXPECT_FALSE(InputHold::active());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, 5000));

    // Without a hold the window answers as always.
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(InputHold, ACommandThatPumpsLetsOnlyItsStopControlThroughAndACloseStopsItThenCloses)
{
    InputHold::holdEveryPump();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(QStringLiteral("开始"), &window);
    auto *stop = new QPushButton(QStringLiteral("中止"), &window);
    layout->addWidget(other);
    layout->addWidget(stop);
    InputHold::addStopControl(stop);
    int others = 0;
    bool stopAsked = false;
    QObject::connect(other, &QPushButton::clicked, [&others] { ++others; });
    QObject::connect(stop, &QPushButton::clicked, [&stopAsked] { stopAsked = true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A command: it pumps, and between its pumps the user clicks, closes, and clicks the stop control.
    int steps = 0;
    const auto command = [&](const std::function<void()> &meanwhile) {
        stopAsked = false;
        for (steps = 0; steps < 100 && !stopAsked; ++steps) {
            platform::pumpMessages();
            if (steps == 3)
                meanwhile();
        }
    };
    command([&] {
        EXPECT_TRUE(InputHold::active());
        QTest::mouseClick(other, Qt::LeftButton);
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    EXPECT_EQ(others, 0);
    EXPECT_EQ(steps, 4) << "the stop control stopped the command";

    command([&] { EXPECT_FALSE(window.close()); });
    EXPECT_EQ(steps, 4) << "the close pressed the stop control";
    EXPECT_TRUE(window.isVisible()) << "closed only once the command has ended";
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, 5000));
    EXPECT_FALSE(InputHold::active());

    // Without a command the window answers as always.
    window.show();
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(others, 1);
    InputHold::holdEveryPump(false);
}

TEST(InputHold, ADialogOpenedWhileACommandPumpsCanBeAnswered)
{
    InputHold::holdEveryPump();
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool answered = false;
    bool ended = false;
    // A timer of the program asks the user while the command pumps.
    QTimer::singleShot(0, &window, [&] {
        QDialog dialog(&window);
        auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(50, &dialog, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        QTimer::singleShot(3000, &dialog, &QDialog::reject); // held: the test fails instead of waiting for ever
        answered = dialog.exec() == QDialog::Accepted;
        ended = true;
    });
    for (int i = 0; i < 1000 && !ended; ++i) {
        platform::pumpMessages();
        QThread::msleep(5);
    }
    EXPECT_TRUE(answered);
    InputHold::holdEveryPump(false);
}

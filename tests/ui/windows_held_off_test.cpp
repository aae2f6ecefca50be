// While long work holds the user off, clicks and keys reach no window and a close waits for the work's end,
// also when holds nest; afterwards the windows answer again.
#include "ui/InputHold.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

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

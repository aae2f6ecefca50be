// Balloon tooltip windows: creation order, the tool's tip on hover, failure and destruction.
#include "common/MessageBox.h"
#include "testsupport.h"
#include "ui/Modtooltip.h"
#include "ui/TooltipWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(Tooltips, DestroyBeforeAnyCreationDoesNothing)
{
    // With no windows created, destroying is a no-op that leaves no current window and a count of
    // zero.
    Modtooltip::destroyTooltipWindows();
    EXPECT_EQ(Modtooltip::currentTooltipWindow(), nullptr);
    EXPECT_EQ(Modtooltip::tooltipWindowCount(), 0);
}

TEST(Tooltips, SecondWindowBecomesCurrentAndDestroyRemovesBoth)
{
    QWidget owner;
    // The second argument picks the balloon style, as the balloon() checks on the two windows
    // show.
    Modtooltip::createTooltipWindow(&owner, true);
    QPointer<TooltipWindow> first = Modtooltip::currentTooltipWindow();
    Modtooltip::createTooltipWindow(&owner, false);
    QPointer<TooltipWindow> second = Modtooltip::currentTooltipWindow();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->balloon());
    EXPECT_FALSE(second->balloon());
    QPushButton button("x", &owner);
    // addTooltip registers the tool on the current window, which is the one created last, so
    // second holds the tip and first has no tools.
    Modtooltip::addTooltip(&button, "tip", 0xEEFFFF, 0, 600, 500, 7000, false);
    EXPECT_EQ(second->textOf(&button), "tip");
    EXPECT_EQ(first->toolCount(), 0);
    // Every window that was created is deleted, so both QPointers turn null and there is no
    // current window.
    Modtooltip::destroyTooltipWindows();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Modtooltip::currentTooltipWindow(), nullptr);
}

TEST(Tooltips, FailedCreationTellsTheUserAndLaterToolsShowNothing)
{
    QWidget owner;
    // The preset answer lets the error box return at once instead of waiting for a user.
    MessageBox::setNextAnswer(MessageBox::vbOK);
    const int shown = MessageBox::shownCount();
    Modtooltip::failNextCreation();
    Modtooltip::createTooltipWindow(&owner, true);
    EXPECT_EQ(MessageBox::shownCount(), shown + 1);
    EXPECT_EQ(MessageBox::lastText(), "错误！无法建立工具提示窗口！");
    EXPECT_EQ(MessageBox::lastCaption(), "错误");
    EXPECT_EQ(Modtooltip::currentTooltipWindow(), nullptr);
    // Even the failed attempt counts as a window, while no current window is set.
    EXPECT_EQ(Modtooltip::tooltipWindowCount(), 1);
    QPushButton button("x", &owner);
    Modtooltip::addTooltip(&button, "tip", 0xEEFFFF, 0, 600, 10, 7000, false); // goes nowhere, no crash
    Modtooltip::destroyTooltipWindows();
}

TEST(Tooltips, HoverShowsTheTextInTheGivenColoursAfterTheDelay)
{
    QWidget owner;
    auto *layout = new QVBoxLayout(&owner);
    auto *text = new QTextEdit("hello world");
    layout->addWidget(text);
    owner.resize(320, 160);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

    Modtooltip::createTooltipWindow(&owner, true);
    Modtooltip::addTooltip(text, "单词解释：一个很长的解释文字，用来检查换行和宽度。", 0xEEFFFF, 0x000000, 200, 50,
                           7000, false);
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_TRUE(tip);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), text->mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(text, &enter);
    // Right after the enter event the tip is still hidden, because it only appears once the show
    // delay given to addTooltip has passed, and qWaitFor polls for up to a second.
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 1000));
    EXPECT_EQ(tip->tipLabel()->text(), "单词解释：一个很长的解释文字，用来检查换行和宽度。");
    // The long text wraps, so the label stays within 200, the same figure that was passed to
    // addTooltip.
    EXPECT_LE(tip->tipLabel()->width(), 200);
    testsupport::saveScreenshot(tip, "balloon_tooltip");

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(text, &leave);
    // Leaving the tool hides the tip at once, without any delay.
    EXPECT_FALSE(tip->isVisible());
    Modtooltip::destroyTooltipWindows();
}

TEST(Tooltips, AShortTipAfterALongOneGetsAShortBox)
{
    QWidget owner;
    auto *layout = new QVBoxLayout(&owner);
    auto *text = new QTextEdit("hello world");
    layout->addWidget(text);
    owner.resize(320, 160);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    Modtooltip::createTooltipWindow(&owner, true);
    TooltipWindow *tip = Modtooltip::currentTooltipWindow();
    ASSERT_TRUE(tip);
    // Each call registers the tool again with new text, then sends a leave before the enter so the
    // tip hides and shows afresh, and returns the window's height once it is visible.
    const auto showTip = [&](const QString &s) {
        Modtooltip::addTooltip(text, s, 0xEEFFFF, 0, 300, 10, 7000, false);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(text, &leave);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), text->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(text, &enter);
        EXPECT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 1000));
        return tip->height();
    };
    QString lines;
    for (int i = 0; i < 12; ++i)
        lines += QStringLiteral("第%1行：一段很长的解释\n").arg(i + 1);
    const int tall = showTip(lines);
    const int shortOne = showTip(QStringLiteral("短"));
    // The short tip must be under a third of the tall one's height, so the window has to shrink
    // instead of keeping its earlier size, yet it must never be shorter than its own label.
    EXPECT_LT(shortOne, tall / 3) << tall << " then " << shortOne << " label " << tip->tipLabel()->height() << " min "
                                  << tip->minimumHeight() << " hint " << tip->sizeHint().height();
    EXPECT_GE(shortOne, tip->tipLabel()->height());
    Modtooltip::destroyTooltipWindows();
}

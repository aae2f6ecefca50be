// While long work holds the user off, clicks and keys reach no window and a close waits for the work's end,
// also when holds nest; afterwards the windows answer again. A long command's scope is the only place where
// messages run: its stop controls (a button, a menu item) and its own questions are answered inside it, a close
// meanwhile stops it and is done after it, and outside a command a pump only paints.
#include "common/MessageBox.h"
#include "ui/InputHold.h"
#include "ui/LongCommand.h"

#include "platform/pump.h"
#include "support/seamreset.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <thread>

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

TEST(LongCommand, OnlyItsStopControlGetsThroughAndACloseStopsItThenCloses)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(QStringLiteral("开始"), &window);
    auto *stop = new QPushButton(QStringLiteral("中止"), &window);
    layout->addWidget(other);
    layout->addWidget(stop);
    int others = 0;
    bool stopAsked = false;
    QObject::connect(other, &QPushButton::clicked, [&others] { ++others; });
    QObject::connect(stop, &QPushButton::clicked, [&stopAsked] { stopAsked = true; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A command: it pumps, and between its pumps the user clicks, closes, and clicks the stop control.
    int steps = 0;
    const auto command = [&](const std::function<void()> &meanwhile) {
        LongCommand scope(&window);
        scope.addStopControl(stop);
        stopAsked = false;
        for (steps = 0; steps < 100 && !stopAsked; ++steps) {
            platform::pumpMessages();
            if (steps == 3)
                meanwhile();
        }
    };
    command([&] {
        EXPECT_TRUE(InputHold::active());
        EXPECT_TRUE(LongCommand::running());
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
    EXPECT_FALSE(LongCommand::running());

    // Without a command the window answers as always.
    window.show();
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(others, 1);
}

// The command's own question is answered with a real click inside the scope; the hold lasts past the question's
// loop, so what the user does after answering is still held until the command ends. What the hold says it holds
// off is what it drops: the window, not the question.
TEST(LongCommand, ItsQuestionIsAnsweredByAClickAndTheHoldOutlastsTheQuestion)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QPushButton(QStringLiteral("开始"), &window);
    layout->addWidget(other);
    int others = 0;
    QObject::connect(other, &QPushButton::clicked, [&others] { ++others; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    {
        LongCommand scope(&window);
        platform::pumpMessages();
        QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("继续吗？"),
                        QMessageBox::Yes | QMessageBox::No, &window);
        bool questionHeld = true, windowHeld = false;
        QTimer::singleShot(20, &box, [&] {
            questionHeld = InputHold::holdsOff(&box);
            windowHeld = InputHold::holdsOff(&window);
            QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTimer::singleShot(5000, &box, &QDialog::reject); // held: the test fails instead of waiting for ever
        box.exec();
        answer = box.standardButton(box.clickedButton());
        EXPECT_FALSE(questionHeld);
        EXPECT_TRUE(windowHeld);
        EXPECT_TRUE(InputHold::active()) << "the question's loop ended the hold";
        EXPECT_TRUE(InputHold::holdsOff(&window));
        QTest::mouseClick(other, Qt::LeftButton);
        platform::pumpMessages();
    }
    EXPECT_EQ(answer, QMessageBox::Yes);
    EXPECT_EQ(others, 0);
    EXPECT_FALSE(InputHold::holdsOff(&window)) << "after the command";
}

// A close, or a termination signal's close, that arrives while the command's question is open answers the
// question as its cancel would, stops the command, and closes the window after the command, never inside the
// question's loop; a question asked after that is answered the same way at once.
TEST(LongCommand, ACloseWhileItsQuestionIsOpenCancelsTheQuestionAndClosesAfterTheCommand)
{
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "a termination signal" : "the close box");
        auto window = std::make_unique<QWidget>();
        QPointer<QWidget> alive = window.get();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        bool stopped = false;
        QMessageBox::StandardButton first = QMessageBox::Yes, second = QMessageBox::Yes;
        {
            LongCommand scope(window.get(), [&stopped] { stopped = true; });
            QMessageBox box(QMessageBox::Question, QStringLiteral("警告！"), QStringLiteral("确实要删除<甲>吗？"),
                            QMessageBox::Yes | QMessageBox::No, window.get());
            QTimer::singleShot(20, &box, [&] {
                if (bySignal)
                    LongCommand::closeWhenDone(window.get());
                else
                    EXPECT_FALSE(window->close());
            });
            QTimer::singleShot(5000, &box, [&box] { QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton); });
            box.exec();
            first = box.standardButton(box.clickedButton());
            EXPECT_TRUE(alive) << "closed inside the question";
            EXPECT_TRUE(stopped);
            EXPECT_TRUE(LongCommand::closeAsked());
            QMessageBox later(QMessageBox::Question, QStringLiteral("警告！"), QStringLiteral("再删除<乙>吗？"),
                              QMessageBox::Yes | QMessageBox::No, alive.data());
            QTimer::singleShot(5000, &later,
                               [&later] { QTest::mouseClick(later.button(QMessageBox::Yes), Qt::LeftButton); });
            later.exec();
            second = later.standardButton(later.clickedButton());
            EXPECT_TRUE(alive);
        }
        EXPECT_NE(first, QMessageBox::Yes);
        EXPECT_NE(second, QMessageBox::Yes);
        window.release(); // deleted on close
        EXPECT_TRUE(QTest::qWaitFor([&alive] { return !alive; }, 5000)) << "the close after the command";
    }
}

// The stop item of a menu is reachable during the command: the menu bar's title opens its menu and a click on
// the item stops the command, while the other items of that menu and the other menus stay shut.
TEST(LongCommand, TheStopItemOfAMenuStopsItAndNothingElseOfTheMenusRuns)
{
    QMainWindow window;
    QMenu *work = window.menuBar()->addMenu(QStringLiteral("处理内容"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("文件"));
    QAction *otherItem = work->addAction(QStringLiteral("删除大小相同"));
    QAction *stopItem = work->addAction(QStringLiteral("中止正在执行的操作"));
    QAction *fileItem = file->addAction(QStringLiteral("打开"));
    int others = 0;
    bool stopAsked = false;
    QObject::connect(otherItem, &QAction::triggered, [&others] { ++others; });
    QObject::connect(fileItem, &QAction::triggered, [&others] { ++others; });
    QObject::connect(stopItem, &QAction::triggered, [&stopAsked] { stopAsked = true; });
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenuBar *bar = window.menuBar();
    int steps = 0;
    {
        LongCommand scope(&window);
        scope.addStopAction(stopItem);
        for (steps = 0; steps < 200 && !stopAsked; ++steps) {
            platform::pumpMessages();
            if (steps != 3)
                continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu without a stop item opened";
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(work->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitFor([work] { return work->isVisible(); }, 2000)) << "the stop's menu opened";
            QTest::mouseClick(work, Qt::LeftButton, {}, work->actionGeometry(otherItem).center());
            EXPECT_EQ(others, 0);
            QTest::mouseClick(work, Qt::LeftButton, {}, work->actionGeometry(stopItem).center());
        }
    }
    EXPECT_TRUE(stopAsked);
    EXPECT_EQ(steps, 4) << "the stop item stopped the command at its next step";
    EXPECT_EQ(others, 0);
}

// Outside a command a pump runs no message: keys waiting in the queue stay there, in order, and arrive when the
// event loop runs them; the pump only paints, and is counted. No hold begins.
TEST(LongCommand, OutsideACommandAPumpOnlyPaintsAndLosesNoKey)
{
    QLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    edit.setFocus();
    testsupport::allowPumpsOutsideCommand();
    const int before = platform::pumpsOutsideCommand();
    for (const QChar c : QStringLiteral("abc")) {
        QCoreApplication::postEvent(
            &edit, new QKeyEvent(QEvent::KeyPress, c.unicode() - 'a' + Qt::Key_A, Qt::NoModifier, QString(c)));
        platform::pumpMessages();
        EXPECT_FALSE(InputHold::active());
        EXPECT_FALSE(LongCommand::running());
    }
    EXPECT_TRUE(edit.text().isEmpty()) << "a pump outside a command ran messages";
    EXPECT_EQ(platform::pumpsOutsideCommand() - before, 3);
    QApplication::processEvents();
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));

    // A pump from another thread does nothing at all, not even inside a command of the window thread.
    LongCommand scope(&edit);
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, QStringLiteral("d")));
    std::thread worker([] { platform::pumpMessages(); });
    worker.join();
    EXPECT_EQ(edit.text(), QStringLiteral("abc")) << "a pump from another thread ran the window's messages";
    EXPECT_EQ(platform::pumpsOutsideCommand() - before, 3);
}

TEST(LongCommand, ADialogOpenedByATimerWhileTheCommandPumpsCanBeAnswered)
{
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
    LongCommand scope(&window);
    for (int i = 0; i < 1000 && !ended; ++i) {
        platform::pumpMessages();
        QThread::msleep(5);
    }
    EXPECT_TRUE(answered);
}

// An answer queued for a question stands for the user's click in its box. After a close of the command's window
// the question is answered as its cancel and takes no queued answer; after a close of another window the command
// runs on and its question takes the answer as usual. Either window closes after the command.
TEST(LongCommand, AQueuedAnswerDoesNotOverrideTheCancelAfterACloseOfTheCommandsWindow)
{
    for (const bool ownWindow : {true, false}) {
        SCOPED_TRACE(ownWindow ? "the command's window closed" : "another window closed");
        QWidget window;
        QWidget other;
        window.show();
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        bool stopped = false;
        int answer = 0;
        {
            LongCommand scope(&window, [&stopped] { stopped = true; });
            EXPECT_FALSE((ownWindow ? window : other).close());
            MessageBox::setNextAnswer(MessageBox::vbYes);
            answer = MessageBox::show(&window, QStringLiteral("确实要删除<甲>吗？"), MessageBox::vbYesNo,
                                      QStringLiteral("警告！"));
            EXPECT_TRUE(window.isVisible() && other.isVisible()) << "closed inside the command";
        }
        EXPECT_EQ(stopped, ownWindow);
        EXPECT_EQ(answer == MessageBox::vbYes, !ownWindow);
        EXPECT_EQ(MessageBox::dropNextAnswers(), ownWindow ? 1 : 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(ownWindow ? window : other).isVisible(); }, 5000));
        EXPECT_TRUE((ownWindow ? other : window).isVisible());
    }
}

// What a timer may do while a long command or a wait runs: a timer whose work opens a window or a library keeps
// its ticks meanwhile and works once after the command; a job left for the end of a command that comes up inside
// the next command waits for that one too.
#include "ui/CommandTimer.h"
#include "ui/LongCommand.h"

#include "platform/pump.h"

#include <QApplication>
#include <QObject>

#include <memory>

#include <gtest/gtest.h>

namespace {
// Lets the event loop run the jobs posted so far, outside any command.
void settleCommandJobs()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}
} // namespace

TEST(CommandTimer, TicksDuringACommandWorkOnceAfterItAndAStopDropsThem)
{
    int works = 0;
    bool workedInCommand = false;
    CommandTimer timer(nullptr, [&] {
        ++works;
        workedInCommand = workedInCommand || LongCommand::running();
    });

    // Outside a command every tick works at once.
    timer.setSingleShot(true);
    timer.setInterval(0);
    timer.start();
    settleCommandJobs();
    EXPECT_EQ(works, 1);

    // Many ticks inside one: none works there, one work after it.
    timer.setSingleShot(false);
    timer.start();
    {
        LongCommand command(nullptr);
        for (int i = 0; i < 5; ++i)
            platform::pumpMessages();
        EXPECT_EQ(works, 1);
        EXPECT_TRUE(timer.held());
        EXPECT_TRUE(timer.isActive());
        // The next tick is far off: what works after the command is the kept one.
        timer.setInterval(3600 * 1000);
    }
    settleCommandJobs();
    EXPECT_EQ(works, 2);
    EXPECT_FALSE(timer.held());
    EXPECT_FALSE(workedInCommand);

    // Stopped during the command, the kept tick goes with it.
    timer.setSingleShot(true);
    timer.setInterval(0);
    timer.start();
    {
        LongCommand command(nullptr);
        platform::pumpMessages();
        ASSERT_TRUE(timer.held());
        timer.stop();
        EXPECT_FALSE(timer.isActive());
    }
    settleCommandJobs();
    EXPECT_EQ(works, 2);
}

TEST(CommandTimer, AJobLeftForAfterACommandThatComesUpInTheNextOneWaitsForItsEnd)
{
    QObject context;
    int runs = 0;
    bool ranInCommand = false;
    {
        LongCommand first(nullptr);
        LongCommand::afterCommand(&context, [&] {
            ++runs;
            ranInCommand = ranInCommand || LongCommand::running();
        });
    }
    // The next command starts before the event loop ran the job; its pump is where the job comes up.
    {
        LongCommand second(nullptr);
        platform::pumpMessages();
        platform::pumpMessages();
        EXPECT_EQ(runs, 0) << "the job ran inside the next command";
    }
    settleCommandJobs();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ranInCommand);

    // A job whose context is gone by then is dropped.
    auto gone = std::make_unique<QObject>();
    {
        LongCommand command(nullptr);
        LongCommand::afterCommand(gone.get(), [&] { ++runs; });
    }
    gone.reset();
    settleCommandJobs();
    EXPECT_EQ(runs, 1);
}

TEST(CommandTimer, AJobPostedForTheNextMessageThatComesUpInACommandWaitsForItsEnd)
{
    QObject context;
    int runs = 0;
    bool ranInCommand = false;
    const auto job = [&] {
        ++runs;
        ranInCommand = ranInCommand || LongCommand::running();
    };
    // Outside any command it runs at the next message, not at once.
    LongCommand::atNextMessage(&context, job);
    EXPECT_EQ(runs, 0);
    settleCommandJobs();
    EXPECT_EQ(runs, 1);

    // Posted by an event, it comes up in the pump of a command that began meanwhile: kept for the command's end.
    LongCommand::atNextMessage(&context, job);
    {
        LongCommand command(nullptr);
        platform::pumpMessages();
        platform::pumpMessages();
        EXPECT_EQ(runs, 1) << "the job ran inside the command";
    }
    settleCommandJobs();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(ranInCommand);

    // Gone with its context.
    auto gone = std::make_unique<QObject>();
    LongCommand::atNextMessage(gone.get(), job);
    gone.reset();
    settleCommandJobs();
    EXPECT_EQ(runs, 2);
}

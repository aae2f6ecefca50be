#include "seamreset.h"

#include "common/MessageBox.h"
#include "common/Settings.h"
#include "common/clsFilePath.h"
#include "common/gui/CommonDialog.h"
#include "common/gui/InputBox.h"
#include "common/gui/MessageBoxDialog.h"
#include "common/gui/WindowPlace.h"
#include "platform/DesktopOpener.h"
#include "platform/OfficeConverter.h"
#include "platform/batchclock.h"
#include "platform/db/BusyWait.h"
#include "platform/iofault.h"
#include "platform/pump.h"
#include "platform/treedoor.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
int g_pumpsAtStart = 0;
bool g_pumpsAllowed = false;

class SeamReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_pumpsAtStart = platform::pumpsOutsideCommand();
        g_pumpsAllowed = false;
    }

    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        // Called before the result is printed (listeners end in reverse order): a failure here is the test's.
        if (const int pumps = platform::pumpsOutsideCommand() - g_pumpsAtStart;
            pumps != 0 && !g_pumpsAllowed && testsupport::folderCountsPumps())
            ADD_FAILURE() << pumps << " message pump(s) outside a long command";
        // Answers queued for dialogs that never came are said, not failed: some tests queue an answer for a box
        // that appears only on some machines (a missing viewer, a desktop without a program for a type).
        const int unused =
            MessageBox::dropNextAnswers() + CommonDialog::dropNextAnswers() + InputBox::dropNextAnswers();
        if (unused > 0)
            std::fprintf(stderr, "[ seams    ] %s.%s left %d queued dialog answer(s) unused\n", test.test_suite_name(),
                         test.name(), unused);
        MessageBoxDialog::install();
        WindowPlace::setClock({});
        platform::IoFault::disarm();
        platform::setBatchClock({});
        dao::BusyWait::setWaiter({}, {});
        // The desktop as a program has it. Where refusals and failed hand-overs are said is the program's own
        // wiring (the settings object and the main windows set it once), not a test's, and stays.
        platform::DesktopOpener::setOpener({});
        platform::DesktopOpener::setProgramQuery({});
        platform::DesktopOpener::forgetPrograms();
        // The office suite as the system has it (a test may give it none, or a script of its own).
        platform::OfficeConverter::setConverterLookup({});
        platform::TreeDoor::setBeforeFolderRemoval({});
        // A save dialog's wait belongs to the main window a test made.
        clsFilePath::setChoiceWait({});
        // As a program before its main window reads its settings file: none.
        Settings::program().load(QString());
        testsupport::resetFolderSeams();
    }
};
} // namespace

void testsupport::allowPumpsOutsideCommand()
{
    g_pumpsAllowed = true;
}

void testsupport::installSeamReset()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamReset);
}

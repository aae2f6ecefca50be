// The file pane's list is read on a worker and comes in shares, one per turn of the event loop: a test that looks
// at the rows first lets the loop turn until the pane says the list is in, within the tests' deadline (a list
// that never comes fails the test, saying so).
#pragma once

#include "manager/FilePane.h"
#include "waitdeadline.h"

namespace filelistwait {
inline void untilListed(FilePane &pane)
{
    if (!pane.fileListReading())
        return;
    testsupport::waitForSignal(&pane, &FilePane::fileListFilled, "the file list to be filled");
}
} // namespace filelistwait

// The file pane's list is read on a worker and comes in one batch per turn of the event loop: a test that looks
// at the rows first lets the loop turn until the pane says the list is in (no clock: a list that never comes
// ends in the test's own time-out).
#pragma once

#include "manager/FilePane.h"

#include <QEventLoop>
#include <QObject>

namespace filelistwait {
inline void untilListed(FilePane &pane)
{
    if (!pane.fileListReading())
        return;
    QEventLoop loop;
    QObject::connect(&pane, &FilePane::fileListFilled, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace filelistwait

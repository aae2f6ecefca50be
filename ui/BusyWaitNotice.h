#pragma once
// What the user sees while an open or a write waits for another program's lock on the library: a small window
// in front of the others saying so, its clock turning. The wait is held like a long command (ui/LongCommand):
// its steps run the window messages, so the notice and what a dialog closed just before uncovered are painted as
// the window system asks, timers tick (those whose work opens a window or a library, ui/CommandTimer, keep it
// for after the wait) and a close waits for the end of the wait; input reaches no window. Also at
// start-up, before the main window shows: a start's splash window steps aside while the notice stands, and comes
// back after.
#include <QtGlobal>

class QWidget;

class BusyWaitNotice
{
public:
    // Makes the waits of the library store pass as below (window thread only; others wait unseen).
    static void install();
    // One step of a wait (stepMs, waitedMs waited before it): the notice says how long it has waited and the
    // messages run meanwhile. False on another thread or while messages may only paint (the step is slept).
    static bool passStep(qint64 waitedMs, int stepMs);
    // The wait is over: the notice goes and the hold ends (a close asked meanwhile is done now).
    static void waitEnded();
    // The notice window while it is shown (for the tests); null otherwise.
    static QWidget *shown();
};

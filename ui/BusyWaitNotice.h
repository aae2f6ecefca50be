#pragma once
// The line the user sees while an open or a write waits for another program's lock on the library: a small
// window in front of the others saying so, painted at each step of the wait (never running a message), gone
// as soon as the program runs its messages again. Also at start-up, before the main window shows.
#include <QtGlobal>

class QWidget;

class BusyWaitNotice
{
public:
    // Makes the waits of the library store show the notice (window thread only; others wait unseen).
    static void install();
    // One step of a wait: the notice, shown or painted again, says how long it has waited.
    static void showWaited(qint64 waitedMs);
    // The notice window while it is shown (for the tests); null otherwise.
    static QWidget *shown();
};

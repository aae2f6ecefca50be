#pragma once
// The table of running CTimer objects and the tick procedure that serves them.
//
// A table of 100 positions maps timer ids to objects; a tick goes to the object holding the tick's id.
// Failures follow the subclassing component's rule: they are reported to the component's error routine
// (ModSubclassError) and never reach the caller.
#include <cstdint>

class CTimer;

namespace MTimer {
constexpr int tableSize = 100;

// Starts a timer at the object's Interval and records it in the first empty position; stores the new id
// in the object. False when no timer could be made (the object is then stopped: Interval 0, id 0) or when
// the table is full (13651; the timer just made is stopped again and the object set back to stopped).
bool registerTimer(CTimer *timer);
// Stops the object's timer and empties its position; False when the object holds no position.
bool unregisterTimer(CTimer *timer);
// The tick procedure: the first object whose id is `timerId` raises its event.
void tick(int timerId);
// Number of positions in use (tests and diagnostics).
int runningCount();
} // namespace MTimer

#pragma once
// The clock by which long writers end a batch at its time (the durable batch of files, a copy between libraries,
// an import, a library batch's rows): the process's monotonic clock, or a test's, so that where a batch ends does
// not hang on the machine's speed.
#include <QtGlobal>

#include <functional>

namespace platform {
// Milliseconds on a clock that only moves forward.
qint64 batchClockMs();
// Tests set their own clock; an empty function brings the monotonic one back. Set it while no writer runs.
void setBatchClock(std::function<qint64()> clock);
} // namespace platform

/*
 * A test clock, when set, replaces the monotonic steady clock; every batchClockMs call checks
 * which one applies.
 */
#include "platform/batchclock.h"

#include <chrono>

namespace {
std::function<qint64()> &testClock()
{
    static std::function<qint64()> clock;
    return clock;
}
} // namespace

qint64 platform::batchClockMs()
{
    if (const std::function<qint64()> &clock = testClock())
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void platform::setBatchClock(std::function<qint64()> clock)
{
    testClock() = std::move(clock);
}

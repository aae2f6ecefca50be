#pragma once
// The rest reminder's two lengths, in memory for the run: how long one reading segment lasts and how long the
// rest after it lasts, both in seconds.
#include <cstdint>

namespace ModRestTime {
inline constexpr int32_t kDefaultReadSeconds = 2400;
inline constexpr int32_t kDefaultRestSeconds = 360;

int32_t readSeconds();
void setReadSeconds(int32_t seconds);
int32_t restSeconds();
void setRestSeconds(int32_t seconds);
} // namespace ModRestTime

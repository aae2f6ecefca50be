#include "browser/ModRestTime.h"

namespace ModRestTime {
namespace {
int32_t g_readSeconds = kDefaultReadSeconds;
int32_t g_restSeconds = kDefaultRestSeconds;
} // namespace

int32_t readSeconds()
{
    return g_readSeconds;
}

void setReadSeconds(int32_t seconds)
{
    g_readSeconds = seconds;
}

int32_t restSeconds()
{
    return g_restSeconds;
}

void setRestSeconds(int32_t seconds)
{
    g_restSeconds = seconds;
}
} // namespace ModRestTime

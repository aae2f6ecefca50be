#pragma once
// A row of the tables of write failures the fault tests go through: the Nth operation of a kind fails with
// `error`, and the user must be told `reason`.
#include "platform/iofault.h"

namespace testsupport {
struct FaultPoint
{
    platform::IoFault::Op op;
    int nth;
    int error;
    const char *reason;
};
} // namespace testsupport

#pragma once

namespace platform {
// Keeps the memory of freed large buffers (item contents, up to a few megabytes) in the process for the next
// ones, instead of handing it back to the system and taking it again: each page taken anew costs a fault
// and a clearing, and each one handed back a flush of the address caches of every core running a thread.
// Call before work that passes many such buffers between threads; idempotent. Memory stays bounded by what
// the work holds at its peak.
void keepLargeBuffers();
} // namespace platform

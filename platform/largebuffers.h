#pragma once
#include <QByteArray>

#include <cstddef>

namespace platform {
// Keeps the memory of freed large buffers (item contents, up to a few megabytes) in the process for the next
// ones, instead of handing it back to the system and taking it again: each page taken anew costs a fault
// and a clearing, and each one handed back a flush of the address caches of every core running a thread.
// Call before work that passes many such buffers between threads; idempotent. Memory stays bounded by what
// the work holds at its peak.
void keepLargeBuffers();

// An array of `size` bytes, not cleared, whose untouched memory is taken in huge pages where the system
// allows it: filling a fresh array of tens of megabytes page by page costs far more in faults than the
// filling itself. Empty when the memory cannot be had.
QByteArray largeByteArray(qsizetype size);
// Asks for huge pages over the whole huge-page-aligned part of [data, data + size) not yet touched.
void adviseHugePages(void *data, size_t size);
} // namespace platform

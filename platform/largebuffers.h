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
// Hands an array back for the next largeByteArray of about its size, if nothing else holds it: above the
// heap's own limit every array is mapped afresh, and faulting tens of megabytes in costs more than inflating
// into them. One is kept, until taken or until dropStaleLargeByteArray finds it unused for long enough.
// Returns what the caller is to let go: the array kept before, or this one when it is not kept (freeing
// tens of megabytes takes a while; the caller chooses the thread).
[[nodiscard]] QByteArray recycleLargeByteArray(QByteArray &&bytes);
// Frees the kept array if it has waited at least `ms` milliseconds; true while one is still kept.
bool dropStaleLargeByteArray(int ms);
// Asks for huge pages over the whole huge-page-aligned part of [data, data + size) not yet touched.
void adviseHugePages(void *data, size_t size);
} // namespace platform

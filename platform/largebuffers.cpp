#include "platform/largebuffers.h"

#include <malloc.h>

#include <mutex>

namespace platform {
void keepLargeBuffers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Buffers up to this size come from the heap, whose freed memory is reused; larger ones are mapped
        // and unmapped on their own as before.
        mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
        // Free memory at the top of a heap is handed back once it exceeds this: as much as the walks keep
        // in flight.
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
}
} // namespace platform

#include "platform/largebuffers.h"

#include <QtGlobal>

#include <malloc.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace platform {
namespace {
constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
// Below this an array is taken from the heap as it is: a few huge pages would not pay for the advice.
constexpr qsizetype kAdviseFrom = 4 * 1024 * 1024;
} // namespace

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

void adviseHugePages(void *data, size_t size)
{
    const auto begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end <= begin)
        return;
    // Only advice: where the system has huge pages switched off the memory comes in small pages, as before.
    if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE) != 0 && errno != EINVAL)
        qWarning("adviseHugePages: %s", std::strerror(errno));
}

QByteArray largeByteArray(qsizetype size)
{
    if (size <= 0)
        return QByteArray();
    QByteArray out;
    try {
        out = QByteArray(size, Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return QByteArray(); // the caller reports the empty array as memory it could not have
    }
    if (out.size() != size)
        return QByteArray();
    if (size >= kAdviseFrom)
        adviseHugePages(out.data(), static_cast<size_t>(size));
    return out;
}
} // namespace platform

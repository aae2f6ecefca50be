#include "platform/largebuffers.h"

#include <QtGlobal>

#include <malloc.h>
#include <sys/mman.h>

#include <QElapsedTimer>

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
// From this size on the heap maps each array on its own, so a freed one is gone from the process.
constexpr qsizetype kRecycleFrom = 16 * 1024 * 1024;

struct Spare
{
    std::mutex mutex;
    QByteArray bytes;
    QElapsedTimer since;
};

Spare &spare()
{
    static Spare *s = new Spare; // never destroyed: workers may hand arrays back while the process ends
    return *s;
}

// The kept array, when it holds `size` bytes without wasting more than as much again.
QByteArray takeSpare(qsizetype size)
{
    Spare &s = spare();
    QByteArray taken;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.bytes.capacity() < size || s.bytes.capacity() > 2 * size)
            return QByteArray();
        taken = std::move(s.bytes);
        s.bytes = QByteArray();
    }
    // Within its capacity and held by nobody else: the same memory, not cleared.
    taken.resize(size);
    return taken;
}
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
    if (size >= kRecycleFrom) {
        out = takeSpare(size);
        if (out.size() == size)
            return out;
    }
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

QByteArray recycleLargeByteArray(QByteArray &&bytes)
{
    QByteArray kept = std::move(bytes);
    if (kept.capacity() < kRecycleFrom || !kept.isDetached())
        return kept; // small enough for the heap to keep, or still someone's
    Spare &s = spare();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        std::swap(s.bytes, kept);
        s.since.start();
    }
    return kept;
}

bool dropStaleLargeByteArray(int ms)
{
    Spare &s = spare();
    QByteArray dropped;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        if (s.bytes.isNull())
            return false;
        if (s.since.elapsed() < ms)
            return true;
        dropped = std::move(s.bytes);
        s.bytes = QByteArray();
    }
    return false;
}
} // namespace platform

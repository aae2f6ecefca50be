// Pools one after another run on the same threads instead of creating new ones, and pools alive at the same
// time each get threads of their own at once: one pool's busy workers never hold up another's work.
#include "store/orderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The kernel's ids of the threads that ran a pool of `threads` workers: each worker takes one job, and
// every job waits until all of them are running.
std::set<pid_t> orderedThreadsOfAPool(int threads)
{
    std::mutex m;
    std::condition_variable cv;
    std::set<pid_t> ids;
    orderedWork::Pool pool(threads);
    for (int i = 0; i < threads; ++i)
        pool.submit(
            1024 * 1024,
            [&](CompressZIt &) {
                std::unique_lock lock(m);
                ids.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
                cv.notify_all();
                cv.wait_for(lock, std::chrono::seconds(60), [&] { return ids.size() == size_t(threads); });
            },
            [] {});
    pool.finish();
    return ids;
}
} // namespace

TEST(OrderedWorkThreads, APoolAfterAnotherRunsOnTheSameThreads)
{
    const std::set<pid_t> first = orderedThreadsOfAPool(3);
    ASSERT_EQ(first.size(), 3u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(orderedThreadsOfAPool(3), first);
    }
}

TEST(OrderedWorkThreads, PoolsAliveAtOnceDoNotWaitForEachOthersWorkers)
{
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int blocked = 0;
    std::atomic<bool> timedOut{false};
    orderedWork::Pool outer(2);
    // Both of the outer pool's workers wait until the inner pool's work has run (jobs of a megabyte wake
    // an idle worker at once).
    for (int i = 0; i < 2; ++i)
        outer.submit(
            1024 * 1024,
            [&](CompressZIt &) {
                std::unique_lock lock(m);
                ++blocked;
                cv.notify_all();
                if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; }))
                    timedOut = true;
            },
            [] {});
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return blocked == 2; }));
    }
    {
        orderedWork::Pool inner(2);
        for (int i = 0; i < 4; ++i)
            inner.submit(
                1, [](CompressZIt &) {}, [] {});
        inner.finish();
    }
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    outer.finish();
    // The inner pool finished while the outer one's workers were still held: no wait of theirs ran out.
    EXPECT_FALSE(timedOut.load());
}

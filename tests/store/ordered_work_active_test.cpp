// A pool can start with fewer of its workers taking jobs and let the rest in later: small work then costs the
// hand-overs of a few, and large work still reaches every worker.
#include "store/orderedWork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

TEST(OrderedWorkActive, OnlyTheWorkersLetInTakeJobsUntilMoreAre)
{
    orderedWork::Pool pool(4);
    pool.setActiveWorkers(1);
    std::mutex m;
    std::vector<int> ran;
    std::vector<int> doneOrder;
    // Jobs of a megabyte wake an idle worker at once: with all four free to take them, they would spread.
    for (int i = 0; i < 24; ++i)
        pool.submitAt(
            1024 * 1024,
            [&](CompressZIt &, int worker) {
                std::lock_guard lock(m);
                ran.push_back(worker);
            },
            [&doneOrder, i] { doneOrder.push_back(i); });
    pool.finish();
    ASSERT_EQ(ran.size(), 24u);
    EXPECT_EQ(std::set<int>(ran.begin(), ran.end()), std::set<int>{0});
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(doneOrder[static_cast<size_t>(i)], i);

    // Now every worker: each job waits until all four run at once, which only four different workers can do.
    pool.setActiveWorkers(4);
    std::condition_variable cv;
    std::set<int> together;
    bool timedOut = false;
    for (int i = 0; i < 4; ++i)
        pool.submitAt(
            1024 * 1024,
            [&](CompressZIt &, int worker) {
                std::unique_lock lock(m);
                together.insert(worker);
                cv.notify_all();
                if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return together.size() == 4; }))
                    timedOut = true;
            },
            [] {});
    pool.finish();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(together, (std::set<int>{0, 1, 2, 3}));
}

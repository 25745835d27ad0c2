#include "base/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brindle {
namespace {

TEST(WorkQueue, BatchesAddedWhileOthersRunAllRunOnceBeforeFinishReturns)
{
    constexpr int kBatches = 300;
    std::vector<std::atomic<int>> runs(kBatches);
    std::atomic<int> running{0};
    {
        WorkQueue queue;
        for (int b = 0; b < kBatches; ++b) {
            queue.Add([&, b] {
                running.fetch_add(1);
                volatile unsigned spin = 0;
                for (int k = 0; k < 20000; ++k)
                    spin = spin + 1;
                runs[static_cast<std::size_t>(b)].fetch_add(1);
                running.fetch_sub(1);
            });
        }
        queue.Finish();
        EXPECT_EQ(running.load(), 0);
        int wrong = 0;
        for (auto& r : runs)
            wrong += r.load() != 1;
        EXPECT_EQ(wrong, 0);
    }
    // One batch alone, and none at all, end without a helper to wait for.
    int alone = 0;
    {
        WorkQueue queue;
        queue.Add([&] { ++alone; });
    }
    EXPECT_EQ(alone, 1);
    WorkQueue idle;
    idle.Finish();
}

TEST(WorkQueue, WorkAddedAfterAFinishRunsByTheNextFinish)
{
    // A single batch (no helper) and a burst (helpers) after the first Finish alike.
    for (const int later : {1, 200}) {
        std::atomic<int> runs{0};
        WorkQueue queue;
        queue.Add([&] { runs.fetch_add(1); });
        queue.Finish();
        ASSERT_EQ(runs.load(), 1);
        for (int b = 0; b < later; ++b)
            queue.Add([&] { runs.fetch_add(1); });
        queue.Finish();
        EXPECT_EQ(runs.load(), 1 + later) << later;
    }
}

}  // namespace
}  // namespace brindle

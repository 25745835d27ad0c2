/*
 * Checks by counting that ParallelFor and WorkQueue run each piece of work exactly once and that
 * no piece is still running when they hand control back. The counters are atomic because the work
 * may run on several threads.
 */
#include "app/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brindle {
namespace {

TEST(ParallelFor, EveryIndexExactlyOnce)
{
    // Around the sizes where the work is split, and well beyond.
    for (const std::size_t count : {0u, 1u, 63u, 64u, 129u, 1000u, 100003u}) {
        // The array form of make_unique sets the counters to zero.
        auto calls = std::make_unique<std::atomic<int>[]>(count);
        ParallelFor(count, [&](std::size_t i) { calls[i].fetch_add(1); });
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < count; ++i)
            wrong += calls[i].load() != 1;
        EXPECT_EQ(wrong, 0u) << count;
    }
}

TEST(ParallelFor, AllCallsHaveReturnedWhenItReturns)
{
    std::atomic<int> running{0};
    std::atomic<int> done{0};
    ParallelFor(20000, [&](std::size_t) {
        running.fetch_add(1);
        done.fetch_add(1);
        running.fetch_sub(1);
    });
    EXPECT_EQ(done.load(), 20000);
    EXPECT_EQ(running.load(), 0);
}

TEST(WorkQueue, BatchesAddedWhileOthersRunAllRunOnceBeforeFinishReturns)
{
    constexpr int kBatches = 300;
    std::vector<std::atomic<int>> runs(kBatches);
    std::atomic<int> running{0};
    {
        WorkQueue queue;
        for (int b = 0; b < kBatches; ++b) {
            // The batch number is copied, since b changes while batches wait; the counters are
            // declared before the queue and outlive it.
            queue.Add([&, b] {
                running.fetch_add(1);
                // Volatile keeps the loop from being optimised away, so a batch lasts long enough
                // to overlap with later calls of Add.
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
        // Without a call of Finish, the end of the scope has to see the batch done before alone is
        // read.
        WorkQueue queue;
        queue.Add([&] { ++alone; });
    }
    EXPECT_EQ(alone, 1);
    WorkQueue idle;
    idle.Finish();
}

}  // namespace
}  // namespace brindle

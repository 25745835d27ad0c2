#include "base/work_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fs.h"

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

// Waits up to a generous bound for a condition that other threads make true.
template <typename Condition>
bool WaitFor(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Batches that hold their helper until released, counting how many run at once.
struct Holding {
    std::atomic<int> Running{0};
    std::atomic<bool> Released{false};

    std::function<void()> Batch()
    {
        return [this] {
            Running.fetch_add(1);
            while (!Released.load())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
    }
};

TEST(WorkQueue, HelpersWithTablesOfTheirOwnKeepOnlyTheirDescriptor)
{
    if (fs::UsableProcessors() < 2)
        GTEST_SKIP() << "one processor: no helper runs";
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int kept = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    Holding holding;
    std::atomic<int> keptUsable{0};
    {
        WorkQueue queue(kept);
        for (int b = 0; b < 4; ++b) {
            queue.Add([&holding, &keptUsable, kept] {
                keptUsable.fetch_add(fcntl(kept, F_GETFD) >= 0 ? 1 : 0);
                holding.Batch()();
            });
        }
        ASSERT_TRUE(WaitFor([&] { return holding.Running.load() >= 1; }));
        // A helper holding a copy of the write end would keep the pipe open: the reader
        // would see no end while the helper lives.
        close(pipeEnds[1]);
        pollfd p{pipeEnds[0], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 10000), 1);
        EXPECT_TRUE(p.revents & POLLHUP);
        holding.Released.store(true);
        queue.Finish();
    }
    EXPECT_EQ(keptUsable.load(), 4);
    close(pipeEnds[0]);
    close(kept);
}

// Told before the batches come or once they are all added (by a batch, say, or another
// thread): either way the waiting batches get their readers, not only batches still to come.
TEST(WorkQueue, ReadsThatWaitBringMoreHelpersThanProcessors)
{
    const unsigned processors = fs::UsableProcessors();
    if (processors >= WorkQueue::kWaitingThreads)
        GTEST_SKIP() << "as many processors as helpers for waiting reads";
    for (const bool toldLate : {false, true}) {
        Holding holding;
        WorkQueue queue;
        if (!toldLate)
            queue.ReadsWait();
        for (unsigned b = 0; b < 2 * WorkQueue::kWaitingThreads; ++b)
            queue.Add(holding.Batch());
        if (toldLate)
            std::thread([&queue] { queue.ReadsWait(); }).join();
        // Every helper takes one batch and holds on to it, the caller none until Finish.
        EXPECT_TRUE(WaitFor([&] {
            return holding.Running.load() == static_cast<int>(WorkQueue::kWaitingThreads) - 1;
        })) << holding.Running.load()
            << (toldLate ? " told late" : " told first");
        holding.Released.store(true);
        queue.Finish();
        EXPECT_EQ(holding.Running.load(), static_cast<int>(2 * WorkQueue::kWaitingThreads));
    }
}

// Helpers with tables of their own holding two descriptors: both work there, and a
// descriptor between them is closed in their copy.
TEST(WorkQueue, HelpersKeepBothOfTwoDescriptors)
{
    if (fs::UsableProcessors() < 2)
        GTEST_SKIP() << "one processor: no helper runs";
    const int first = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int between = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int second = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(first >= 0 && between > first && second > between);
    std::atomic<int> bothOpen{0}, betweenClosed{0}, onHelpers{0};
    const auto caller = std::this_thread::get_id();
    {
        WorkQueue queue(second, first);
        for (int b = 0; b < 64; ++b) {
            queue.Add([&] {
                if (std::this_thread::get_id() == caller) {
                    // The caller keeps the process's table. On a busy machine it could
                    // take every batch before a helper is scheduled: it waits for one.
                    WaitFor([&] { return onHelpers.load() > 0; });
                    return;
                }
                ++onHelpers;
                bothOpen += fcntl(first, F_GETFD) >= 0 && fcntl(second, F_GETFD) >= 0 ? 1 : 0;
                betweenClosed += fcntl(between, F_GETFD) < 0 ? 1 : 0;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            });
        }
        queue.Finish();
    }
    EXPECT_GT(onHelpers.load(), 0);
    EXPECT_EQ(bothOpen.load(), onHelpers.load());
    EXPECT_EQ(betweenClosed.load(), onHelpers.load());
    close(first);
    close(between);
    close(second);
}

// A read that fails (a directory read as a file), thrown as the failure it is.
void FailingRead()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char byte = 0;
    const ssize_t n = fd >= 0 ? read(fd, &byte, 1) : -1;
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (n < 0)
        throw std::system_error(error, std::generic_category(), "read");
}

TEST(WorkQueue, AFailedReadOfABatchReachesFinish)
{
    for (const bool onHelper : {false, true}) {
        if (onHelper && fs::UsableProcessors() < 2)
            continue;  // no helper runs
        WorkQueue queue;
        std::atomic<int> runs{0};
        std::atomic<bool> failingStarted{false};
        std::atomic<bool> otherRan{true};
        if (onHelper) {
            // The failing batch is taken by the helper that the second one brings, and
            // fails only once the caller has taken the other in Finish.
            otherRan.store(false);
            queue.Add([&] {
                failingStarted.store(true);
                while (!otherRan.load())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                runs.fetch_add(1);
                FailingRead();
            });
            queue.Add([&] {
                runs.fetch_add(1);
                otherRan.store(true);
            });
            ASSERT_TRUE(WaitFor([&] { return failingStarted.load(); }));
        } else {
            queue.Add([&] {
                runs.fetch_add(1);
                FailingRead();
            });
        }
        int error = 0;
        try {
            queue.Finish();
        } catch (const std::system_error& e) {
            error = e.code().value();
        }
        EXPECT_EQ(error, EISDIR) << onHelper;
        EXPECT_EQ(runs.load(), onHelper ? 2 : 1) << onHelper;
        // Reported once: the queue goes on, and its next Finish has nothing to report.
        queue.Add([&] { runs.fetch_add(1); });
        EXPECT_NO_THROW(queue.Finish()) << onHelper;
        EXPECT_EQ(runs.load(), onHelper ? 3 : 2) << onHelper;
    }
}

}  // namespace
}  // namespace brindle

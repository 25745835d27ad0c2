#include "app/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/fs.h"

namespace brindle {
namespace {

// Below this many items per thread, starting a thread costs more than it saves.
constexpr std::size_t kItemsPerThread = 64;
// Items are handed out in runs, so that the shared counter is not touched per item.
constexpr std::size_t kRun = 16;

}  // namespace

void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const std::size_t threads =
        std::min<std::size_t>(fs::UsableProcessors(), count / kItemsPerThread);
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (;;) {
            const std::size_t first = next.fetch_add(kRun, std::memory_order_relaxed);
            if (first >= count)
                return;
            const std::size_t last = std::min(count, first + kRun);
            for (std::size_t i = first; i < last; ++i)
                work(i);
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(drain);
    } catch (const std::system_error&) {
        // Fewer helpers than asked for: the items are shared among those that started.
    }
    drain();
}

}  // namespace brindle

namespace brindle {

struct WorkQueue::State {
    std::mutex Lock;
    std::condition_variable Added;
    std::deque<std::function<void()>> Batches;
    bool Finished = false;
    std::size_t MaxHelpers = 0;
    std::vector<std::jthread> Helpers;

    // Runs batches until none is left; a helper also waits for more unless finished.
    void Drain(bool wait)
    {
        for (;;) {
            std::function<void()> batch;
            {
                std::unique_lock lock(Lock);
                if (wait)
                    Added.wait(lock, [this] { return Finished || !Batches.empty(); });
                if (Batches.empty())
                    return;
                batch = std::move(Batches.front());
                Batches.pop_front();
            }
            batch();
        }
    }
};

WorkQueue::WorkQueue() : state_(std::make_unique<State>())
{
    state_->MaxHelpers = fs::UsableProcessors() - 1;
}

WorkQueue::~WorkQueue() { Finish(); }

void WorkQueue::Add(std::function<void()> batch)
{
    State& s = *state_;
    bool backlog = false;
    {
        std::lock_guard lock(s.Lock);
        s.Batches.push_back(std::move(batch));
        // One more helper only when the batches come faster than those running take them.
        backlog = s.Batches.size() > 1;
    }
    s.Added.notify_one();
    if (backlog && s.Helpers.size() < s.MaxHelpers) {
        try {
            s.Helpers.emplace_back([&s] { s.Drain(true); });
        } catch (const std::system_error&) {
            s.MaxHelpers = s.Helpers.size();  // the caller takes what the helpers cannot
        }
    }
}

void WorkQueue::Finish()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.Lock);
        if (s.Finished && s.Helpers.empty())
            return;
        s.Finished = true;
    }
    s.Added.notify_all();
    s.Drain(false);
    s.Helpers.clear();  // joins
}

}  // namespace brindle

#include "base/work_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fs.h"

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
        s.Finished = true;
    }
    s.Added.notify_all();
    s.Drain(false);
    s.Helpers.clear();  // joins
    // Every helper is gone, so the queue takes batches again as a new one would: work
    // added after a Finish runs like any other and the next Finish waits for it.
    std::lock_guard lock(s.Lock);
    s.Finished = false;
}

}  // namespace brindle

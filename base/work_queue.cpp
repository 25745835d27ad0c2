#include "base/work_queue.h"

#include <algorithm>
#include <atomic>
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
    std::size_t MaxWaitingHelpers = 0;
    std::atomic<bool> Waiting{false};
    int OnlyDescriptor = kSharedDescriptors;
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

WorkQueue::WorkQueue(int onlyDescriptor) : state_(std::make_unique<State>())
{
    state_->MaxHelpers = fs::UsableProcessors() - 1;
    state_->MaxWaitingHelpers = std::max<std::size_t>(state_->MaxHelpers, kWaitingThreads - 1);
    state_->OnlyDescriptor = onlyDescriptor;
}

void WorkQueue::ReadsWait() { state_->Waiting.store(true, std::memory_order_relaxed); }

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
    // While reads wait for the disk, a thread is mostly asleep: more of them keep the disk
    // busy; while they do not, more threads than processors only take turns.
    const std::size_t cap =
        s.Waiting.load(std::memory_order_relaxed) ? s.MaxWaitingHelpers : s.MaxHelpers;
    if (backlog && s.Helpers.size() < cap) {
        try {
            s.Helpers.emplace_back([&s] {
                if (s.OnlyDescriptor != kSharedDescriptors)
                    fs::UseOwnDescriptorTable(s.OnlyDescriptor);
                s.Drain(true);
            });
        } catch (const std::system_error&) {
            // The caller takes what the helpers cannot.
            s.MaxHelpers = s.MaxWaitingHelpers = s.Helpers.size();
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

#include "base/work_queue.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/fs.h"

namespace brindle {
namespace {

// A new thread is often put on the processor of the thread that made it, and the
// scheduler may leave the two there, taking turns, while another processor the process
// may use stays idle (on two processors a listing's helper and its caller shared one for
// 60 ms, the whole listing). So a helper that starts where the queue's caller ran moves
// off it first, then may run anywhere again: the scheduler keeps a running thread where
// it is.
void MoveOffProcessor(int cpu)
{
    if (cpu < 0 || sched_getcpu() != cpu)
        return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
        !CPU_ISSET(cpu, &allowed))
        return;
    cpu_set_t others = allowed;
    CPU_CLR(cpu, &others);
    if (sched_setaffinity(0, sizeof others, &others) == 0)
        sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace

struct WorkQueue::State {
    std::mutex Lock;
    std::condition_variable Added;
    std::deque<std::function<void()>> Batches;
    bool Finished = false;
    std::size_t MaxHelpers = 0;
    std::size_t MaxWaitingHelpers = 0;
    std::atomic<bool> Waiting{false};
    int Kept[2] = {kSharedDescriptors, -1};
    // Where the thread that made the queue ran then: the caller, who takes batches too.
    int CallerCpu = -1;
    // Started by the caller's Add, or by any thread's ReadsWait; joined by Finish.
    std::mutex HelpersLock;
    std::vector<std::jthread> Helpers;
    bool Joining = false;
    // The first failure of a batch since the last Finish, under Lock.
    std::exception_ptr Failure;

    void Failed(std::exception_ptr failure)
    {
        std::lock_guard lock(Lock);
        if (!Failure)
            Failure = std::move(failure);
    }

    // Runs batches until none is left; a helper also waits for more unless finished.
    void Drain(bool wait)
    {
        const bool helper = wait;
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
            try {
                batch();
            } catch (const std::bad_alloc&) {
                if (helper)
                    fs::EndForLackOfMemory();
                Failed(std::current_exception());
            } catch (...) {
                Failed(std::current_exception());
            }
        }
    }
};

WorkQueue::WorkQueue(int onlyDescriptor) : WorkQueue(onlyDescriptor, -1) {}

WorkQueue::WorkQueue(int onlyDescriptor, int alsoDescriptor) : state_(std::make_unique<State>())
{
    state_->MaxHelpers = fs::UsableProcessors() - 1;
    state_->MaxWaitingHelpers = std::max<std::size_t>(state_->MaxHelpers, kWaitingThreads - 1);
    state_->Kept[0] = onlyDescriptor;
    state_->Kept[1] = alsoDescriptor;
    state_->CallerCpu = sched_getcpu();
}

void WorkQueue::ReadsWait()
{
    State& s = *state_;
    if (s.Waiting.exchange(true, std::memory_order_relaxed))
        return;
    // The batches already waiting get their readers now, not only those still to come.
    std::size_t waiting;
    {
        std::lock_guard lock(s.Lock);
        waiting = s.Batches.size();
    }
    for (std::size_t n = 0; n < waiting && AddHelper(s.MaxWaitingHelpers); ++n) {
    }
}

bool WorkQueue::AddHelper(std::size_t cap)
{
    State& s = *state_;
    std::lock_guard lock(s.HelpersLock);
    if (s.Joining || s.Helpers.size() >= cap)
        return false;
    try {
        s.Helpers.emplace_back([&s] {
            MoveOffProcessor(s.CallerCpu);
            // Where no table of its own can be had, the helper works on the shared one:
            // its descriptors are there as well, the others merely stay open meanwhile.
            if (s.Kept[0] != kSharedDescriptors && !fs::UseOwnDescriptorTable(s.Kept)) {
            }
            s.Drain(true);
        });
    } catch (const std::system_error&) {
        // The caller takes what the helpers cannot.
        s.MaxHelpers = s.MaxWaitingHelpers = s.Helpers.size();
        return false;
    }
    return true;
}

WorkQueue::~WorkQueue()
{
    try {
        Finish();
    } catch (...) {
        // Dropped only for a caller that is throwing already, the failure it reports.
        if (std::uncaught_exceptions() == 0) {
            static constexpr char kMessage[] =
                "brindle: a failure of a work queue went unreported\n";
            if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
            }
            std::abort();
        }
    }
}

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
    if (backlog)
        AddHelper(cap);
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
    std::vector<std::jthread> helpers;
    {
        std::lock_guard lock(s.HelpersLock);
        s.Joining = true;
        helpers = std::move(s.Helpers);
    }
    helpers.clear();  // joins
    {
        std::lock_guard lock(s.HelpersLock);
        s.Joining = false;
        s.Helpers.clear();
    }
    // Every helper is gone, so the queue takes batches again as a new one would: work
    // added after a Finish runs like any other and the next Finish waits for it.
    std::exception_ptr failure;
    {
        std::lock_guard lock(s.Lock);
        s.Finished = false;
        failure = std::exchange(s.Failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace brindle

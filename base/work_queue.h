#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace brindle {

// Work that comes in batches while the caller is still producing it (a directory read
// entry by entry): each batch is taken by a helper thread as soon as it is added, and
// Finish has the caller take what is left and waits for the rest. Helpers are started
// as batches come, up to one fewer than the usable processors, so a few batches cost a
// few threads and a single one none. A batch must keep its results where the caller
// will look for them; which thread runs it, and when, is left open.
//
// With a descriptor given, each helper runs with a descriptor table of its own that holds
// only that one (or those two) (and the standard three; see fs::UseOwnDescriptorTable): the batches
// then must use no other descriptor, and none opened after the helper started.
//
// A batch that throws is carried back: Finish throws it (the first, when several did),
// once every batch has run. Running out of memory on a helper ends the program with a
// message; on the caller's own thread it is thrown as any other failure.
class WorkQueue {
public:
    // No descriptor table of its own: the helpers see every descriptor, as usual.
    static constexpr int kSharedDescriptors = -1000;

    explicit WorkQueue(int onlyDescriptor = kSharedDescriptors);
    // Helpers with tables of their own that hold these two (the second may be negative:
    // none).
    WorkQueue(int onlyDescriptor, int alsoDescriptor);
    // As Finish; a failure that no Finish collected since ends the program, unless the
    // queue goes because the caller is itself throwing.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Add(std::function<void()> batch);
    // Tells that the batches' reads wait for the disk: more helpers than processors then
    // keep more reads in flight, up to kWaitingThreads threads in all, started at once for
    // the batches waiting and as more come. Any thread may call it, a batch's included.
    void ReadsWait();
    static constexpr unsigned kWaitingThreads = 16;

    // Returns when every batch added has run, those added after an earlier Finish too;
    // the queue then takes batches again. Throws what a batch threw since the last Finish.
    void Finish();

private:
    struct State;
    // One more helper unless cap are running; false when none was started.
    bool AddHelper(std::size_t cap);
    std::unique_ptr<State> state_;
};

}  // namespace brindle

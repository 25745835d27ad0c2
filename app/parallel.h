#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace brindle {

// Calls work(i) once for every i in [0, count), spread over the processors this process
// may use; the calling thread takes its share. Returns when every call has returned.
// Which thread handles which i, and in which order, is left open: work must keep its
// results by i. Small counts are done on the calling thread alone.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace brindle

namespace brindle {

// Work that comes in batches while the caller is still producing it (a directory read
// entry by entry): each batch is taken by a helper thread as soon as it is added, and
// Finish has the caller take what is left and waits for the rest. Helpers are started
// as batches come, up to one fewer than the usable processors, so a few batches cost a
// few threads and a single one none. A batch must keep its results where the caller
// will look for them; which thread runs it, and when, is left open.
class WorkQueue {
public:
    WorkQueue();
    ~WorkQueue();  // as Finish
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Add(std::function<void()> batch);
    // Returns when every batch added has run.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brindle

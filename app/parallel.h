#pragma once

#include <cstddef>
#include <functional>

namespace brindle {

// Calls work(i) once for every i in [0, count), spread over the processors this process
// may use; the calling thread takes its share. Returns when every call has returned.
// Which thread handles which i, and in which order, is left open: work must keep its
// results by i. Small counts are done on the calling thread alone.
void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

}  // namespace brindle

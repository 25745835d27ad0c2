#include "app/parallel.h"

#include <algorithm>
#include <atomic>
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

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "base/fs.h"

namespace brindle::fs {

void EndForLackOfMemory()
{
    static constexpr char kMessage[] = "brindle: out of memory\n";
    // Nothing more can be done should the write fail.
    if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    }
    std::abort();
}

bool UseOwnDescriptorTable(int keep)
{
    return UseOwnDescriptorTable(std::span<const int>(&keep, 1));
}

bool UseOwnDescriptorTable(std::span<const int> keep)
{
    // A kernel without close_range is found out before the table is copied (the range
    // asked for holds no descriptor): a copy whose strays could not be closed would keep
    // the others' descriptors alive, so the thread then keeps to the shared table.
    if (close_range(~0u, ~0u, 0) != 0 || unshare(CLONE_FILES) != 0)
        return false;
    // The ranges are valid, so these cannot fail where the probe above did not; should
    // one, the strays are closed one by one.
    const auto closeRange = [](unsigned first, unsigned last) {
        if (first > last || close_range(first, last, 0) == 0)
            return;
        rlimit limit{};
        const unsigned top =
            getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                ? static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20))
                : 1u << 20;
        for (unsigned fd = first; fd <= last && fd < top; ++fd)
            close(static_cast<int>(fd));
    };
    // Every descriptor from 3 up but those kept, the gaps between them closed in order.
    std::vector<unsigned> kept;
    for (const int fd : keep) {
        if (fd >= 3)
            kept.push_back(static_cast<unsigned>(fd));
    }
    std::sort(kept.begin(), kept.end());
    unsigned next = 3;
    for (const unsigned fd : kept) {
        if (fd > next)
            closeRange(next, fd - 1);
        next = std::max(next, fd + 1);
    }
    closeRange(next, ~0u);
    return true;
}

// Runs each task on a thread of its own, the first here; a task no thread could be
// had for runs here as well.
void RunTogether(const std::vector<std::function<void()>>& tasks)
{
    std::vector<std::thread> threads;
    threads.reserve(tasks.size());
    std::size_t started = 1;
    try {
        for (; started < tasks.size(); ++started)
            threads.emplace_back(tasks[started]);
    } catch (const std::system_error&) {
    }
    for (std::size_t i = started; i < tasks.size(); ++i)
        tasks[i]();
    if (!tasks.empty())
        tasks[0]();
    for (auto& t : threads)
        t.join();
}

void PrefaultPages(const void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    // Each thread takes this much at least: a thread's start costs more than a few pages.
    constexpr std::size_t kShare = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
    // Only the whole pages inside the array: its memory is its own, the ends may not be.
    if (last <= first)
        return;
    const std::size_t pages = (last - first) / kPage;
    // Beyond a few, the threads only wait for each other in the kernel.
    constexpr std::size_t kMostThreads = 4;
    const std::size_t threads = std::max<std::size_t>(
        1, std::min<std::size_t>({UsableProcessors(), kMostThreads, (last - first) / kShare}));
    const auto populate = [first, pages, threads](std::size_t t) {
        const std::uintptr_t from = first + pages * t / threads * kPage;
        const std::uintptr_t to = first + pages * (t + 1) / threads * kPage;
        // A kernel without it refuses, and the pages come at their first touch as ever.
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    };
    std::vector<std::function<void()>> tasks;
    for (std::size_t t = 0; t < threads; ++t)
        tasks.emplace_back([&populate, t] { populate(t); });
    RunTogether(tasks);
#else
    (void)data;
    (void)bytes;
#endif
}

bool RunThisThreadWhenIdle()
{
    sched_param param{};
    param.sched_priority = 0;
    return sched_setscheduler(0, SCHED_IDLE, &param) == 0;
}

void FixAllocatorThresholds()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace brindle::fs

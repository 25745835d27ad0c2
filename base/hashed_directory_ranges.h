#pragma once

// The reading of a directory's ranges, with the calls that position and read the
// directory given as a template argument, so that a test can make a read fail part way.
// Internal: included by base/hashed_directory.cpp and its test, nobody else.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/hashed_directory.h"

namespace brindle::fs::ranges {

using Range = HashedDirectoryRead::Range;
using Item = HashedDirectoryRead::Item;

// What the production reads go through: the system's own calls, inlined.
struct SystemCalls {
    bool Seek(int fd, std::uint64_t position) const
    {
        return lseek(fd, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
    }
    // As getdents64: bytes of entries, 0 at the end, -1 with errno.
    ssize_t Read(int fd, char* buffer, std::size_t size) const
    {
        return getdents64(fd, buffer, size);
    }
};

inline std::string_view NameOf(const Range& range, const Item& item)
{
    return {range.Names.data() + item.At, item.Length};
}

inline void Keep(Range& range, int fd, const dirent64* e, bool atRoot)
{
    const std::string_view name = e->d_name;
    if (name == "." || (name == ".." && atRoot))
        return;
    Item item;
    item.At = static_cast<std::uint32_t>(range.Names.size());
    item.Length = static_cast<std::uint16_t>(name.size());
    item.IsDirectory = e->d_type == DT_DIR;
    item.IsRegular = e->d_type == DT_REG;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, 0) == 0) {
            item.IsDirectory = S_ISDIR(st.st_mode);
            item.IsRegular = S_ISREG(st.st_mode);
        }
    }
    range.Names.insert(range.Names.end(), name.begin(), name.end());
    range.Items.push_back(item);
}

// Reads the range from where its descriptor stands up to its end. 0, or the errno of a
// read that failed.
template <typename Calls>
int ReadRange(Range& range, bool atRoot, const Calls& calls)
{
    alignas(dirent64) char buffer[32 * 1024];
    std::size_t raw = 0;
    for (;;) {
        const ssize_t n = calls.Read(range.Fd, buffer, sizeof buffer);
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            ++raw;
            Keep(range, range.Fd, e, atRoot);
            // d_off is where the entry after this one stands.
            if (static_cast<std::uint64_t>(e->d_off) >= range.End) {
                range.OneEntry = raw == 1;
                return 0;
            }
        }
    }
    range.OneEntry = raw == 1;
    return 0;
}

// The range read again in one pass over the whole directory from its start, keeping the
// entries whose place lies within it: the place of an entry is where the one before it
// said the next stands (the first's is 0). Exactly the range's own names, so none of a
// later range. 0, or the errno of a read that failed.
template <typename Calls>
int ReadRangeInOnePass(Range& range, std::uint64_t begin, bool atRoot, const Calls& calls)
{
    // The names read before the failure are read again.
    range.Names.clear();
    range.Items.clear();
    range.OneEntry = false;
    if (!calls.Seek(range.Fd, 0))
        return errno != 0 ? errno : EIO;
    alignas(dirent64) char buffer[32 * 1024];
    std::uint64_t place = 0;
    for (;;) {
        const ssize_t n = calls.Read(range.Fd, buffer, sizeof buffer);
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            if (place >= begin && place < range.End)
                Keep(range, range.Fd, e, atRoot);
            place = static_cast<std::uint64_t>(e->d_off);
        }
    }
}

// Reads every range, each on a thread of its own, and hands its entries to work there as
// soon as it is read. A range whose read fails part way is read again in one pass, so no
// range is left with a hole; where that fails too, its errno is returned (and the entries
// handed to work are not the whole directory). 0 when every range was read whole.
template <typename Calls>
int ReadRanges(std::vector<Range>& ranges, bool atRoot, const HashedDirectoryRead::RangeWork& work,
               const Calls& calls)
{
    const std::size_t n = ranges.size();
    std::unique_ptr<std::atomic<bool>[]> read(new std::atomic<bool>[n]);
    for (std::size_t i = 0; i < n; ++i)
        read[i].store(false);
    std::atomic<int> failure{0};
    // A one-entry range waits for the ranges after it, never before it: no reader waits
    // for one that waits for it.
    auto run = [&](std::size_t i) {
        Range& r = ranges[i];
        int error = ReadRange(r, atRoot, calls);
        if (error != 0)
            error = ReadRangeInOnePass(r, r.Begin, atRoot, calls);
        if (error != 0) {
            int none = 0;
            failure.compare_exchange_strong(none, error);
        }
        if (r.Fd >= 0)
            close(r.Fd);
        r.Fd = -1;
        read[i].store(true);
        read[i].notify_all();
        bool drop = false;
        if (r.OneEntry && r.Items.size() == 1) {
            const std::string_view name = NameOf(r, r.Items.front());
            for (std::size_t j = i + 1; j < n && !drop; ++j) {
                read[j].wait(false);
                const Range& later = ranges[j];
                // Every later range: while the directory changes, the range that holds
                // the name may come after one that gained names of its own meanwhile.
                // A name has one hash, so one place: a later copy is where it belongs.
                drop =
                    std::any_of(later.Items.begin(), later.Items.end(),
                                [&later, name](const Item& e) { return NameOf(later, e) == name; });
            }
        }
        work(i,
             drop ? RangeEntries{} : RangeEntries(r.Names.data(), r.Items.data(), r.Items.size()));
    };
    // What work throws on a reader is thrown here once every reader is done; running
    // out of memory there ends the program, as on every worker.
    std::mutex thrownLock;
    std::exception_ptr thrown;
    auto guarded = [&](std::size_t i, bool worker) {
        try {
            run(i);
        } catch (const std::bad_alloc&) {
            if (worker)
                EndForLackOfMemory();
            std::lock_guard lock(thrownLock);
            if (!thrown)
                thrown = std::current_exception();
        } catch (...) {
            std::lock_guard lock(thrownLock);
            if (!thrown)
                thrown = std::current_exception();
        }
        // Whoever waits for this range is let go, however it ended.
        if (!read[i].load()) {
            read[i].store(true);
            read[i].notify_all();
        }
    };
    std::vector<std::thread> readers;
    readers.reserve(n);
    std::size_t spawned = 1;
    try {
        for (; spawned < n; ++spawned)
            readers.emplace_back(guarded, spawned, true);
    } catch (const std::system_error&) {
        // No more threads: the rest are read here, the last first, for the waits above.
    }
    for (std::size_t i = n; i-- > spawned;)
        guarded(i, false);
    guarded(0, false);
    for (auto& t : readers)
        t.join();
    if (thrown)
        std::rethrow_exception(thrown);
    return failure.load();
}

}  // namespace brindle::fs::ranges

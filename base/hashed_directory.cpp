#include "base/hashed_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

namespace brindle::fs {
namespace {

constexpr long kExt4Magic = 0xEF53;
// About 4000 entries of 8.3 names: below that a thread costs more than it saves.
constexpr std::int64_t kBytesPerRange = 128 * 1024;
// Measured: beyond eight readers the directory's own locks take back what they give.
constexpr unsigned kMostRanges = 8;
// Positions in an indexed directory run below 2^63 (the hash with its lowest bit, always
// clear, dropped, then the minor hash).
constexpr std::uint64_t kPositions = std::uint64_t{1} << 63;

bool OrderedByHash(int dirFd, std::int64_t& size)
{
    struct statfs sfs {};
    if (fstatfs(dirFd, &sfs) != 0 || sfs.f_type != kExt4Magic)
        return false;
    int flags = 0;
    if (ioctl(dirFd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_INDEX_FL) == 0)
        return false;
    struct stat st {};
    if (fstat(dirFd, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    size = st.st_size;
    return true;
}

std::string_view NameOf(const HashedDirectoryRead::Range& range,
                        const HashedDirectoryRead::Item& item)
{
    return {range.Names.data() + item.At, item.Length};
}

void ReadRange(HashedDirectoryRead::Range& range, bool atRoot)
{
    alignas(dirent64) char buffer[32 * 1024];
    std::size_t raw = 0;
    bool ended = false;
    while (!ended) {
        const ssize_t n = getdents64(range.Fd, buffer, sizeof buffer);
        if (n <= 0)
            break;  // the end, or an error, where one pass would stop as well
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            ++raw;
            // d_off is where the entry after this one stands.
            const auto next = static_cast<std::uint64_t>(e->d_off);
            const std::string_view name = e->d_name;
            if (!(name == "." || (name == ".." && atRoot))) {
                HashedDirectoryRead::Item item;
                item.At = static_cast<std::uint32_t>(range.Names.size());
                item.Length = static_cast<std::uint16_t>(name.size());
                item.IsDirectory = e->d_type == DT_DIR;
                item.IsRegular = e->d_type == DT_REG;
                if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                    struct stat st {};
                    if (fstatat(range.Fd, e->d_name, &st, 0) == 0) {
                        item.IsDirectory = S_ISDIR(st.st_mode);
                        item.IsRegular = S_ISREG(st.st_mode);
                    }
                }
                range.Names.insert(range.Names.end(), name.begin(), name.end());
                range.Items.push_back(item);
            }
            if (next >= range.End) {
                ended = true;
                break;
            }
        }
    }
    range.OneEntry = raw == 1;
    close(range.Fd);
    range.Fd = -1;
}

}  // namespace

std::unique_ptr<HashedDirectoryRead> HashedDirectoryRead::Open(int dirFd, bool atRoot,
                                                               unsigned ranges, unsigned threads)
{
    std::int64_t size = 0;
    if (dirFd < 0 || !OrderedByHash(dirFd, size))
        return nullptr;
    if (ranges == 0) {
        const std::int64_t bySize = size / kBytesPerRange;
        ranges = static_cast<unsigned>(std::min<std::int64_t>(
            {bySize, static_cast<std::int64_t>(threads != 0 ? threads : UsableProcessors()),
             kMostRanges}));
    }
    if (ranges < 2)
        return nullptr;

    std::unique_ptr<HashedDirectoryRead> read(new HashedDirectoryRead);
    read->atRoot_ = atRoot;
    read->ranges_.resize(ranges);  // never resized again: the readers hold their elements
    const std::uint64_t span = kPositions / ranges;
    // Room for a range's share of the names and entries (a directory's size is more than
    // its names take, an entry at least 16 bytes of it), so that no reader moves its
    // arrays while it reads; room never written costs no memory.
    const auto share = static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 26) / ranges);
    for (unsigned i = 0; i < ranges; ++i) {
        Range& r = read->ranges_[i];
        const std::uint64_t begin = span * i;
        r.End = i + 1 == ranges ? ~std::uint64_t{0} : begin + span;
        r.Fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A position the directory does not take (a reader of 32-bit positions, say)
        // leaves it to the one pass.
        if (r.Fd < 0 || lseek(r.Fd, static_cast<off_t>(begin), SEEK_SET) !=
                            static_cast<off_t>(begin))
            return nullptr;
        r.Names.reserve(share + 256);
        r.Items.reserve(share / 16 + 16);
    }
    return read;
}

HashedDirectoryRead::~HashedDirectoryRead()
{
    for (Range& r : ranges_) {
        if (r.Fd >= 0)
            close(r.Fd);
    }
}

bool HashedDirectoryRead::ReadAll(const RangeWork& work)
{
    if (done_)
        return false;
    done_ = true;
    const std::size_t n = ranges_.size();
    std::unique_ptr<std::atomic<bool>[]> read(new std::atomic<bool>[n]);
    for (std::size_t i = 0; i < n; ++i)
        read[i].store(false);
    // A one-entry range waits for the ranges after it, never before it: no reader waits
    // for one that waits for it.
    auto run = [this, &read, &work, n](std::size_t i) {
        Range& r = ranges_[i];
        ReadRange(r, atRoot_);
        read[i].store(true);
        read[i].notify_all();
        bool drop = false;
        if (r.OneEntry && r.Items.size() == 1) {
            const std::string_view name = NameOf(r, r.Items.front());
            for (std::size_t j = i + 1; j < n && !drop; ++j) {
                read[j].wait(false);
                const Range& later = ranges_[j];
                // Every later range: while the directory changes, the range that holds
                // the name may come after one that gained names of its own meanwhile.
                // A name has one hash, so one place: a later copy is where it belongs.
                drop = std::any_of(later.Items.begin(), later.Items.end(),
                                   [&later, name](const Item& e) { return NameOf(later, e) == name; });
            }
        }
        std::vector<EntryView> entries;
        if (!drop) {
            entries.reserve(r.Items.size());
            for (const Item& item : r.Items)
                entries.push_back({NameOf(r, item), item.IsDirectory, item.IsRegular});
        }
        work(i, entries);
    };
    std::vector<std::thread> readers;
    readers.reserve(n);
    std::size_t spawned = 1;
    try {
        for (; spawned < n; ++spawned)
            readers.emplace_back(run, spawned);
    } catch (const std::system_error&) {
        // No more threads: the rest are read here, the last first, for the waits above.
    }
    for (std::size_t i = n; i-- > spawned;)
        run(i);
    run(0);
    for (auto& t : readers)
        t.join();
    return true;
}

}  // namespace brindle::fs

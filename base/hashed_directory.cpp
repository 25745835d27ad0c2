#include "base/hashed_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>

#include "base/hashed_directory_ranges.h"

namespace brindle::fs {
namespace {

constexpr long kExt4Magic = 0xEF53;
// About 4000 entries of 8.3 names: below that a thread costs more than it saves.
constexpr std::int64_t kBytesPerRange = 128 * 1024;
// Measured at 320000 names on 15 processors: twelve readers end a fifth sooner than eight;
// beyond that the directory's own locks take back what they give.
constexpr unsigned kMostRanges = 12;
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
        r.Begin = begin;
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

HashedDirectoryRead::~HashedDirectoryRead() { CloseDescriptors(); }

void HashedDirectoryRead::CloseDescriptors()
{
    for (Range& r : ranges_) {
        if (r.Fd >= 0)
            close(r.Fd);
        r.Fd = -1;
    }
}

bool HashedDirectoryRead::ReadAll(const RangeWork& work)
{
    if (done_)
        return false;
    done_ = true;
    error_ = ranges::ReadRanges(ranges_, atRoot_, work, ranges::SystemCalls{});
    return error_ == 0;
}

}  // namespace brindle::fs

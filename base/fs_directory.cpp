#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "base/hashed_directory.h"

namespace brindle::fs {
namespace {

// The size of a directory of some 65000 names of twelve letters on ext4.
constexpr off_t kLargeForOneReader = 2 << 20;

void SetEntryType(int dirFd, const dirent* e, FoundEntry& entry)
{
    entry.IsDirectory = e->d_type == DT_DIR;
    entry.IsRegular = e->d_type == DT_REG;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return;
    struct stat st {};
    if (fstatat(dirFd, e->d_name, &st, 0) == 0) {
        entry.IsDirectory = S_ISDIR(st.st_mode);
        entry.IsRegular = S_ISREG(st.st_mode);
    }
}

}  // namespace

bool FindFiles(int dirFd, Pattern pattern, std::vector<FoundEntry>& found)
{
    OpenDirectory dir(dirFd);
    if (!dir.Read(found))
        return false;
    if (pattern == Pattern::Tics)
        std::erase_if(found, [](const FoundEntry& e) { return !MatchesTicPattern(e.Name); });
    return true;
}

OpenDirectory::OpenDirectory(int dirFd)
{
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    dir_ = fdopendir(fd);
    if (!dir_) {
        close(fd);
        return;
    }
    atRoot_ = IsRootDirectory(fd);
}

OpenDirectory::~OpenDirectory()
{
    if (dir_)
        closedir(static_cast<DIR*>(dir_));
}

void OpenDirectory::Close()
{
    if (hashed_)
        hashed_->CloseDescriptors();
    if (dir_)
        closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
}

std::size_t OpenDirectory::EntriesHint() const
{
    struct stat st {};
    if (!dir_ || fstat(Fd(), &st) != 0 || st.st_size <= 0)
        return 0;
    // Room reserved but never written costs no memory; the cap keeps a lying size harmless.
    return static_cast<std::size_t>(std::min<std::int64_t>(st.st_size / 16, 1 << 22));
}

std::size_t OpenDirectory::Ranges()
{
    Prepare();
    return hashed_ ? hashed_->Ranges() : 0;
}

bool OpenDirectory::ReadRanges(
    const std::function<void(std::size_t range, const RangeEntries& entries)>& work)
{
    Prepare();
    return hashed_ && hashed_->ReadAll(work);
}

void OpenDirectory::Prepare(unsigned leaveFree)
{
    if (begun_ || !dir_)
        return;
    begun_ = true;
    const unsigned processors = UsableProcessors();
    // Leaving processors to others must not leave a large directory a single reader: one
    // pass over it, and the sort of its names on one thread, take longer than the others'
    // start beside two readers (on two processors, the window's start at 100000 names of
    // twelve letters 62 ms against 70, at 320000 159 against 216; at 32000 one reader
    // beside it is the sooner, 50 against 57).
    if (leaveFree != 0 && processors >= 2 && processors < leaveFree + 2) {
        struct stat st {};
        if (fstat(Fd(), &st) == 0 && st.st_size >= kLargeForOneReader)
            leaveFree = processors - 2;
    }
    threads_ = processors > leaveFree ? processors - leaveFree : 1;
    hashed_ = HashedDirectoryRead::Open(Fd(), atRoot_, 0, threads_);
}

int OpenDirectory::Fd() const { return dir_ ? dirfd(static_cast<DIR*>(dir_)) : -1; }

bool OpenDirectory::Next(FoundEntry& entry)
{
    if (!dir_)
        return false;
    DIR* dir = static_cast<DIR*>(dir_);
    for (;;) {
        // readdir tells an error from the end only by errno.
        errno = 0;
        const dirent* e = readdir(dir);
        if (!e) {
            if (errno != 0)
                error_ = errno;
            return false;
        }
        const std::string_view name = e->d_name;
        if (name == "." || (name == ".." && atRoot_))
            continue;
        entry.Name.assign(name);
        SetEntryType(dirfd(dir), e, entry);
        return true;
    }
}

bool OpenDirectory::Read(std::vector<FoundEntry>& found)
{
    found.clear();
    if (!dir_)
        return false;
    rewinddir(static_cast<DIR*>(dir_));
    error_ = 0;
    FoundEntry e;
    while (Next(e))
        found.push_back(e);
    return error_ == 0;
}

namespace {

DirectoryStamp StampOfStatus(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),  st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,                     st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

// Well beyond a tick of the coarsest kernel clock (10 ms).
constexpr std::int64_t kSettledNanoseconds = 100'000'000;
// Where a file system keeps whole seconds (ext4 with small inodes, FAT's two seconds,
// some network servers), a change within the same second or two leaves the time as it
// was.
constexpr std::int64_t kSettledCoarseNanoseconds = 3'000'000'000;

}  // namespace

std::optional<DirectoryStamp> StampOf(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return std::nullopt;
    return StampOfStatus(st);
}

bool StampSettled(const DirectoryStamp& stamp)
{
    timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    // A time without nanoseconds is taken for one kept in whole seconds.
    const std::int64_t settled =
        stamp.ModifiedNanoseconds == 0 || stamp.ChangedNanoseconds == 0
            ? kSettledCoarseNanoseconds
            : kSettledNanoseconds;
    auto behind = [&now, settled](std::int64_t seconds, std::int64_t nanoseconds) {
        // In the future (a clock set back, another machine's clock) is not settled either.
        const std::int64_t ds = static_cast<std::int64_t>(now.tv_sec) - seconds;
        if (ds > 10)
            return true;
        return ds * 1'000'000'000 + (static_cast<std::int64_t>(now.tv_nsec) - nanoseconds) >=
               settled;
    };
    return behind(stamp.ModifiedSeconds, stamp.ModifiedNanoseconds) &&
           behind(stamp.ChangedSeconds, stamp.ChangedNanoseconds);
}

}  // namespace brindle::fs

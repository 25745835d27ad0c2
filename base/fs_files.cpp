#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "base/fs.h"
#include "base/fs_internal.h"
#include "base/shared_state.h"

namespace brindle::fs {
namespace {

// One read at the file's position. One read in kAskEvery is asked not to wait: one that
// would wait for the disk is counted in waited first. That tells a cache gone cold within
// a few files, and a plain read costs the system less. noWaitRefused remembers a file
// system that takes no such read.
constexpr std::uint32_t kAskEvery = 8;

ssize_t ReadCounted(int fd, char* to, std::size_t want, std::uint32_t& reads,
                    std::uint64_t& waited, bool& noWaitRefused)
{
    ssize_t n;
    if (!noWaitRefused && reads++ % kAskEvery == 0) {
        iovec iov{to, want};
        do {
            n = preadv2(fd, &iov, 1, -1, RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0)
            return n;
        if (errno == EAGAIN)
            ++waited;
        else if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            noWaitRefused = true;
    }
    do {
        n = read(fd, to, want);
    } while (n < 0 && errno == EINTR);
    return n;
}

// At most size bytes of the regular file open as fd, whose status gave fileSize. The
// buffer grows with what the file really yields, never with the size asked for, so a size
// from a sparse or lying file costs nothing; a file that fits comes in one read.
std::optional<std::string> ReadOpen(int fd, std::uint64_t fileSize, std::uint64_t size)
{
    static constexpr std::size_t kChunk = 64 * 1024;
    std::string data;
    try {
        // Room for what the file holds now, within size; a file that grows meanwhile
        // is read on in chunks.
        data.reserve(static_cast<std::size_t>(std::min(size, fileSize)));
        while (data.size() < size) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - data.size()));
            const std::size_t got = data.size();
            data.resize(got + want);
            ssize_t n;
            do {
                n = read(fd, data.data() + got, want);
            } while (n < 0 && errno == EINTR);
            // A read that fails part way gives nothing, never a part taken for the whole.
            if (n < 0)
                return std::nullopt;
            data.resize(got + static_cast<std::size_t>(n));
            if (n == 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return data;
}

FileStatus StatusOf(const struct stat& st)
{
    FileStatus s;
    s.Size = st.st_size;
    s.ModificationTime = st.st_mtime;
    s.IsDirectory = S_ISDIR(st.st_mode);
    s.IsRegular = S_ISREG(st.st_mode);
    s.Device = static_cast<std::uint64_t>(st.st_dev);
    s.Inode = static_cast<std::uint64_t>(st.st_ino);
    s.ModifiedNanoseconds = st.st_mtim.tv_nsec;
    return s;
}

}  // namespace

std::optional<FileStatus> StatAt(int dirFd, const std::string& name)
{
    struct stat st {};
    if (name.empty() || fstatat(dirFd, name.c_str(), &st, 0) != 0)
        return std::nullopt;
    return StatusOf(st);
}

FileAt::FileAt(int dirFd, const std::string& name)
{
    if (name.empty())
        return;
    fd_ = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0)
        status_ = StatusOf(st);
    else
        status_ = StatAt(dirFd, name);
}

FileAt::~FileAt()
{
    if (fd_ >= 0)
        close(fd_);
}

std::optional<std::string> FileAt::Read(std::uint64_t size)
{
    if (fd_ < 0 || !status_ || !status_->IsRegular)
        return std::nullopt;
    return ReadOpen(fd_, static_cast<std::uint64_t>(status_->Size), size);
}

EntryFile::EntryFile(int dirFd, const FoundEntry& entry)
    : EntryFile(dirFd, entry.Name, entry.IsRegular)
{
}

EntryFile::EntryFile(int dirFd, const std::string& name, bool regular) : regular_(regular)
{
    if (name.empty())
        return;
    fd_ = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        // Gone, or there without leave to read it.
        status_ = StatAt(dirFd, name);
        statusTaken_ = true;
    }
}

EntryFile::~EntryFile()
{
    if (fd_ >= 0)
        close(fd_);
}

const FileStatus* EntryFile::Status()
{
    if (!statusTaken_) {
        statusTaken_ = true;
        struct stat st {};
        if (fstat(fd_, &st) == 0)
            status_ = StatusOf(st);
    }
    return status_ ? &*status_ : nullptr;
}

std::optional<std::string_view> EntryFile::Read(EntryBuffer& buffer, std::uint64_t maxBytes)
{
    static constexpr std::size_t kFirst = 64 * 1024;
    static constexpr std::size_t kPage = 4096;
    if (fd_ < 0)
        return std::nullopt;
    if (!regular_ || statusTaken_) {
        const FileStatus* st = Status();
        if (!st || !st->IsRegular)
            return std::nullopt;
    }
    std::size_t got = 0;
    try {
        // What one big file took is not kept for the buffer's life. Left uninitialised:
        // the reads fill what is used.
        if (buffer.size_ != kFirst) {
            buffer.bytes_.reset();
            buffer.bytes_.reset(new char[kFirst]);
            buffer.size_ = kFirst;
        }
        for (;;) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size_ - got, maxBytes - got));
            if (want == 0)
                break;
            const ssize_t n = ReadCounted(fd_, buffer.bytes_.get() + got, want, buffer.reads_,
                                          buffer.waited_, buffer.noWaitRefused_);
            // A read that fails part way gives nothing, never a part taken for the whole.
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            // A short read of a regular file is its end, unless it stopped at a page whose
            // data is not in memory yet; that one ends on a page boundary.
            if (static_cast<std::size_t>(n) < want && got % kPage != 0)
                break;
            if (got == buffer.size_ && got < maxBytes) {
                const auto larger =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size_ * 2, maxBytes));
                std::unique_ptr<char[]> grown(new char[larger]);
                std::memcpy(grown.get(), buffer.bytes_.get(), got);
                buffer.bytes_ = std::move(grown);
                buffer.size_ = larger;
            }
        }
    } catch (const std::bad_alloc&) {
        buffer.bytes_.reset();
        buffer.size_ = 0;
        return std::nullopt;
    }
    return std::string_view(buffer.bytes_.get(), got);
}

std::optional<FileStatus> Stat(int dirFd, const std::string& path)
{
    struct stat st {};
    if (path.empty() || fstatat(dirFd, path.c_str(), &st, 0) != 0)
        return std::nullopt;
    return StatusOf(st);
}

bool Exists(int dirFd, const std::string& path)
{
    return !path.empty() && faccessat(dirFd, path.c_str(), F_OK, 0) == 0;
}

bool IsWriteProtected(int dirFd, const std::string& name)
{
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode) &&
           (st.st_mode & S_IWUSR) == 0;
}

namespace {

DirectoryId IdOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Every deletion the program makes goes through here: the change watcher is told of it
// before the unlink, so that it does not report the program's own deletion as a change.
// entry is relative to dirFd; name is its last component, in the directory dir.
bool UnlinkOwnEntry(int dirFd, const std::string& entry, std::optional<DirectoryId> dir,
                    const std::string& name, OwnDeletionLog& own)
{
    struct stat st {};
    if (entry.empty() || fstatat(dirFd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The mode bits, not access(): root may write anything, but a write-protected file
    // is kept for root too.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        return false;
    }
    // A directory that cannot be named goes unannounced: the deletion is then reported
    // like anybody else's, which is the safe side.
    const std::uint64_t ticket = dir ? own.Announce(*dir, name) : 0;
    const bool removed = unlinkat(dirFd, entry.c_str(), 0) == 0;
    const int error = errno;
    own.Settle(ticket, removed);
    errno = error;
    return removed;
}

}  // namespace

SeenFile SeenFileOf(DirectoryId dir, const FileStatus& status)
{
    return {dir, status.Inode, status.Size, status.ModificationTime, status.ModifiedNanoseconds};
}

std::optional<SeenFile> SeeFile(int dirFd, const std::string& name)
{
    struct stat dirSt {};
    struct stat st {};
    if (name.empty() || name.find('/') != std::string::npos || fstat(dirFd, &dirSt) != 0 ||
        fstatat(dirFd, name.c_str(), &st, 0) != 0)
        return std::nullopt;
    return SeenFileOf(IdOf(dirSt), StatusOf(st));
}

namespace {

bool PlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

enum class Sight { Same, Gone, Changed, Refused };

// Whether the entry name of the directory open as dirFd is still the file seen: the
// directory the one it was seen in, and the file the entry names (a link followed: what
// the user saw is what it names) the same file, unchanged. What every bound act checks.
Sight StillSeen(int dirFd, const std::string& name, const SeenFile& seen)
{
    struct stat dirSt {};
    if (fstat(dirFd, &dirSt) != 0 || IdOf(dirSt) != seen.Directory)
        return Sight::Changed;
    struct stat entry {};
    if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Sight::Gone : Sight::Refused;
    struct stat now {};
    if (fstatat(dirFd, name.c_str(), &now, 0) != 0 || S_ISDIR(now.st_mode) ||
        SeenFileOf(seen.Directory, StatusOf(now)) != seen)
        return Sight::Changed;
    return Sight::Same;
}

}  // namespace

DeleteOutcome DeleteSeenFile(int dirFd, const std::string& name, const SeenFile& seen,
                             OwnDeletionLog& own)
{
    if (!PlainName(name))
        return DeleteOutcome::Refused;
    switch (StillSeen(dirFd, name, seen)) {
        case Sight::Same: break;
        case Sight::Gone: return DeleteOutcome::Gone;
        case Sight::Changed: return DeleteOutcome::Changed;
        case Sight::Refused: return DeleteOutcome::Refused;
    }
    if (UnlinkOwnEntry(dirFd, name, seen.Directory, name, own))
        return DeleteOutcome::Deleted;
    return errno == ENOENT ? DeleteOutcome::Gone : DeleteOutcome::Refused;
}

Instant ChangeClockNow()
{
    // The fine clock: a file changed before now has an earlier or the same time, whether
    // the file system keeps times a tick at a time or finer.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, now.tv_nsec};
}

DeleteOutcome DeleteUnchangedSince(int dirFd, const std::string& name, Instant since,
                                   OwnDeletionLog& own)
{
    if (!PlainName(name))
        return DeleteOutcome::Refused;
    const auto changedAfter = [since](const struct stat& st) {
        return Instant{st.st_ctim.tv_sec, st.st_ctim.tv_nsec} > since;
    };
    struct stat entry {};
    if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? DeleteOutcome::Gone : DeleteOutcome::Refused;
    struct stat file {};
    if (changedAfter(entry) || (fstatat(dirFd, name.c_str(), &file, 0) == 0 && changedAfter(file)))
        return DeleteOutcome::Changed;
    struct stat dirSt {};
    const bool known = fstat(dirFd, &dirSt) == 0;
    if (UnlinkOwnEntry(dirFd, name, known ? std::optional(IdOf(dirSt)) : std::nullopt, name, own))
        return DeleteOutcome::Deleted;
    return errno == ENOENT ? DeleteOutcome::Gone : DeleteOutcome::Refused;
}

bool RemoveEmptyDirectory(int dirFd, const std::string& name, DirectoryId seen)
{
    if (!PlainName(name))
        return false;
    struct stat st {};
    // The call itself refuses a directory that is not empty.
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           IdOf(st) == seen && unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

RenameOutcome RenameSeenFile(int dirFd, const std::string& name, const SeenFile& seen,
                             const std::string& newName)
{
    if (!PlainName(name) || !PlainName(newName))
        return RenameOutcome::Refused;
    switch (StillSeen(dirFd, name, seen)) {
        case Sight::Same: break;
        case Sight::Gone: return RenameOutcome::Gone;
        case Sight::Changed: return RenameOutcome::Changed;
        case Sight::Refused: return RenameOutcome::Refused;
    }
    if (renameat2(dirFd, name.c_str(), dirFd, newName.c_str(), RENAME_NOREPLACE) == 0)
        return RenameOutcome::Renamed;
    if (errno == EEXIST)
        return RenameOutcome::Taken;
    return errno == ENOENT ? RenameOutcome::Gone : RenameOutcome::Refused;
}

bool DeleteFile(int dirFd, const std::string& path, OwnDeletionLog& own)
{
    if (path.empty())
        return false;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0               ? std::string("/")
                                                       : path.substr(0, slash);
    struct stat dirSt {};
    const bool known = fstatat(dirFd, dir.c_str(), &dirSt, 0) == 0;
    return UnlinkOwnEntry(dirFd, path, known ? std::optional(IdOf(dirSt)) : std::nullopt,
                          slash == std::string::npos ? path : path.substr(slash + 1), own);
}

bool DeleteFileAt(int dirFd, const std::string& name, OwnDeletionLog& own)
{
    if (name.find('/') != std::string::npos)
        return false;
    struct stat dirSt {};
    const bool known = fstat(dirFd, &dirSt) == 0;
    return UnlinkOwnEntry(dirFd, name, known ? std::optional(IdOf(dirSt)) : std::nullopt, name,
                          own);
}

std::optional<std::string> FindRegularFileFolded(int dirFd, const std::string& prefix,
                                                 const std::string& name)
{
    const auto isRegular = [dirFd, &prefix](const std::string& entry) {
        const auto status = Stat(dirFd, prefix + entry);
        return status && status->IsRegular;
    };
    if (name.empty())
        return std::nullopt;
    if (isRegular(name))
        return name;
    // Only a directory can be searched; a prefix that does not end with "/" names a
    // file-name start, not a directory.
    if (!prefix.empty() && prefix.back() != '/')
        return std::nullopt;
    const DirectoryStream dir = OpenDirectoryStream(dirFd, prefix);
    if (!dir)
        return std::nullopt;
    std::vector<std::string> candidates;
    while (const dirent* e = readdir(dir.get())) {
        const std::string_view entry = e->d_name;
        if (entry.size() != name.size() || entry == name)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < entry.size() && same; ++i)
            same = FoldAscii(entry[i]) == FoldAscii(name[i]);
        if (same)
            candidates.emplace_back(entry);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (isRegular(candidate))
            return candidate;
    }
    return std::nullopt;
}

FoundFile::~FoundFile()
{
    if (dirFd_ >= 0)
        close(dirFd_);
}

FoundFile::FoundFile(FoundFile&& other) noexcept
    : dirFd_(std::exchange(other.dirFd_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      name_(std::move(other.name_)),
      status_(std::exchange(other.status_, std::nullopt))
{
}

FoundFile& FoundFile::operator=(FoundFile&& other) noexcept
{
    if (this != &other) {
        if (dirFd_ >= 0)
            close(dirFd_);
        dirFd_ = std::exchange(other.dirFd_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        name_ = std::move(other.name_);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

bool FoundFile::Delete(int dirFd, const std::string& dir, OwnDeletionLog& own) const
{
    if (!Found() || dirFd_ < 0)
        return false;
    // The path as it stands now must still lead to the directory the lookup opened.
    struct stat now {};
    if (fstatat(dirFd, dir.empty() ? "." : dir.c_str(), &now, 0) != 0 || !S_ISDIR(now.st_mode) ||
        static_cast<std::uint64_t>(now.st_dev) != device_ ||
        static_cast<std::uint64_t>(now.st_ino) != inode_) {
        errno = ESTALE;
        return false;
    }
    // Only the very file the lookup found: one replaced under its name, or written since,
    // stays. As every deletion: write-protected files kept, the watcher told it is ours.
    const DeleteOutcome outcome =
        DeleteSeenFile(dirFd_, name_, SeenFileOf({device_, inode_}, *status_), own);
    if (outcome == DeleteOutcome::Changed)
        errno = ESTALE;
    return outcome == DeleteOutcome::Deleted;
}

FoundFile FindRegularFileIn(int dirFd, const std::string& dir,
                            const std::vector<std::string>& names)
{
    FoundFile result;
    // Only a directory can be searched; a path that does not end with "/" names the
    // start of a file name, not a directory.
    if (!dir.empty() && dir.back() != '/')
        return result;
    const int fd = openat(dirFd, dir.empty() ? "." : dir.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return result;
    result.dirFd_ = fd;
    struct stat self {};
    if (fstat(fd, &self) != 0)
        return result;
    result.device_ = static_cast<std::uint64_t>(self.st_dev);
    result.inode_ = static_cast<std::uint64_t>(self.st_ino);

    const auto regular = [fd](const std::string& entry) -> std::optional<FileStatus> {
        struct stat st {};
        if (fstatat(fd, entry.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return StatusOf(st);
    };
    const auto plain = [](const std::string& name) {
        return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
    };
    std::vector<std::string> entries;
    bool listed = false;
    for (const std::string& name : names) {
        if (!plain(name))
            continue;
        if (auto status = regular(name)) {
            result.name_ = name;
            result.status_ = status;
            return result;
        }
        if (!listed) {
            // One pass over the directory serves every name.
            listed = true;
            const int dupFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            std::unique_ptr<DIR, DirCloser> d(dupFd >= 0 ? fdopendir(dupFd) : nullptr);
            if (!d && dupFd >= 0)
                close(dupFd);
            while (d) {
                const dirent* e = readdir(d.get());
                if (!e)
                    break;
                entries.emplace_back(e->d_name);
            }
            std::sort(entries.begin(), entries.end());
        }
        for (const std::string& entry : entries) {
            if (entry.size() != name.size() || entry == name)
                continue;
            bool same = true;
            for (std::size_t i = 0; i < entry.size() && same; ++i)
                same = FoldAscii(entry[i]) == FoldAscii(name[i]);
            if (!same)
                continue;
            if (auto status = regular(entry)) {
                result.name_ = entry;
                result.status_ = status;
                return result;
            }
        }
    }
    return result;
}

std::optional<std::string> ReadFile(int dirFd, const std::string& path, std::uint64_t size)
{
    if (path.empty())
        return std::nullopt;
    FileDescriptor fd(openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return ReadOpen(fd.get(), static_cast<std::uint64_t>(st.st_size), size);
}

std::optional<std::string> ReadProblem(int dirFd, const std::string& path)
{
    if (path.empty())
        return std::string(std::strerror(ENOENT));
    FileDescriptor fd(openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return std::string(std::strerror(errno));
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return std::string(std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return std::string(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode))
        return std::string("not a regular file");
    return std::nullopt;
}

}  // namespace brindle::fs

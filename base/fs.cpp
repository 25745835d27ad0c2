/*
 * Wraps the system calls for directories, file status, reading, deletion and saving. Most
 * functions take a directory descriptor and a name relative to it, and report failure by an empty
 * optional, false or -1 rather than by an exception. Files to be read are opened not to block and
 * checked on the open descriptor, so that the file checked is the file read. Deletions asked for
 * by callers pass through UnlinkOwnEntry, which announces them first. ReplaceFile saves through a
 * locked temporary in the same directory, and the lock is how a later save tells an abandoned
 * temporary from one in use.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <new>
#include <sched.h>
#include <utility>

#include "base/hashed_directory.h"
#include "base/shared_state.h"

namespace brindle::fs {
namespace {

// Lets a unique_ptr own a directory stream; closedir also closes the descriptor that fdopendir
// took over.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Closes its descriptor on every way out of a function; a negative number stands for none. It
// cannot be copied, as two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Changes A to Z only, whatever the locale. Other bytes pass unchanged, so letters outside ASCII
// must match exactly.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void SetEntryType(int dirFd, const dirent* e, FoundEntry& entry)
{
    entry.IsDirectory = e->d_type == DT_DIR;
    entry.IsRegular = e->d_type == DT_REG;
    // The listing's type is enough except for links and for file systems that give none. Those
    // cost a status call that follows the link; if it fails, as for a dangling link, both flags
    // stay false.
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return;
    struct stat st {};
    if (fstatat(dirFd, e->d_name, &st, 0) == 0) {
        entry.IsDirectory = S_ISDIR(st.st_mode);
        entry.IsRegular = S_ISREG(st.st_mode);
    }
}

// Shared by all threads. Relaxed order suffices, as no other data is published through either of
// them.
std::atomic<std::uint64_t> waitedReads{0};
std::atomic<bool> noWaitRefused{false};

// One read at the file's position; a read that would wait for the disk is counted first.
ssize_t ReadCounted(int fd, char* to, std::size_t want)
{
    ssize_t n;
    if (!noWaitRefused.load(std::memory_order_relaxed)) {
        iovec iov{to, want};
        do {
            // RWF_NOWAIT makes the call fail with EAGAIN instead of waiting for the disk. The
            // offset -1 uses and advances the file's own position, so this call and the plain read
            // below continue each other.
            n = preadv2(fd, &iov, 1, -1, RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        if (n >= 0)
            return n;
        // Only EAGAIN counts as a wait. A refusal of the flag itself switches the attempt off for
        // all later reads in the process. In either case, and on any other error, the plain read
        // below does the work or reports the failure.
        if (errno == EAGAIN)
            waitedReads.fetch_add(1, std::memory_order_relaxed);
        else if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
            noWaitRefused.store(true, std::memory_order_relaxed);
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
            // The string is enlarged before the read and cut back after it to what arrived, so
            // data holds only bytes from the file between rounds. The last chunk is limited to
            // what is left of size.
            data.resize(got + want);
            ssize_t n;
            do {
                n = read(fd, data.data() + got, want);
            } while (n < 0 && errno == EINTR);
            data.resize(got + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0)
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
    return s;
}

// /proc/mounts escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountPath(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs three more characters after the backslash, and they must be octal
        // digits: "My\040Disk" becomes "My Disk". Anything else is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The character after dir must be a slash, so "/mnt/usb" is under "/mnt" but "/mnt2" is not. dir
// is given without a slash at its end.
bool IsUnder(const std::string& path, const std::string& dir)
{
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

}  // namespace

std::optional<std::string> ProcessDirectory()
{
    std::string buf(PATH_MAX, '\0');
    // ERANGE says that the buffer is too short for the path, so it is doubled and the call
    // repeated. Other errors, such as a current directory that was removed, give no path.
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

// Asks the kernel for the name behind an open descriptor through its link in /proc. The answer
// holds for the moment of the call; a rename afterwards makes it stale.
std::optional<std::string> PathOf(int dirFd)
{
    if (dirFd < 0)
        return std::nullopt;
    const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0)
            return std::nullopt;
        // readlink cuts a long name without saying so. A result that fills the whole buffer may be
        // cut, so only a shorter one is accepted.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    // Descriptors of pipes and sockets give names that are not paths, such as "pipe:[123]".
    if (buf.empty() || buf[0] != '/')
        return std::nullopt;
    struct stat st {};
    if (fstat(dirFd, &st) == 0 && st.st_nlink == 0)
        return std::nullopt;  // removed: the kernel's name ends in " (deleted)"
    return buf;
}

// At the root, ".." leads back to the same directory. Device and inode are compared together,
// since an inode number is unique only within its device.
bool IsRootDirectory(int dirFd)
{
    struct stat self {};
    struct stat parent {};
    return fstat(dirFd, &self) == 0 && fstatat(dirFd, "..", &parent, 0) == 0 &&
           self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
}

// Only the name's tail is folded, as kSuffix is already in lower case: "A.TIC" matches, and so
// does the bare name ".tic".
bool MatchesTicPattern(std::string_view name)
{
    static constexpr std::string_view kSuffix = ".tic";
    if (name.size() < kSuffix.size())
        return false;
    const auto tail = name.substr(name.size() - kSuffix.size());
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        if (FoldAscii(tail[i]) != kSuffix[i])
            return false;
    }
    return true;
}

// The pattern looks at names only, so a directory called "x.tic" stays in the list; its type flags
// tell it apart. On failure found is left empty or as far as Read got with it.
bool FindFiles(int dirFd, Pattern pattern, std::vector<FoundEntry>& found)
{
    OpenDirectory dir(dirFd);
    if (!dir.Read(found))
        return false;
    if (pattern == Pattern::Tics)
        std::erase_if(found, [](const FoundEntry& e) { return !MatchesTicPattern(e.Name); });
    return true;
}

std::optional<std::string> DirectoryReadProblem(int dirFd)
{
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // close may change errno, so the reason is saved first.
        const int error = errno;
        close(fd);
        return std::string(std::strerror(error));
    }
    // The first read fails too where the open is allowed but the listing is not.
    errno = 0;
    // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
    // the two apart.
    const bool failed = readdir(dir) == nullptr && errno != 0;
    const int error = errno;
    closedir(dir);
    if (failed)
        return std::string(std::strerror(error));
    return std::nullopt;
}

// Returns 0 or the errno of the failure. write may take only a part, so the loop goes on with the
// rest; bytes written before a failure stay in the file.
int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;  // nothing taken and no reason given: trying again would spin
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

OpenDirectory::OpenDirectory(int dirFd)
{
    // Opening "." gives a descriptor with a reading position of its own. A duplicate of dirFd
    // would share its position, and two listings would disturb each other.
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns fd and closes it in closedir; only on failure is it closed here.
    dir_ = fdopendir(fd);
    if (!dir_) {
        close(fd);
        return;
    }
    atRoot_ = IsRootDirectory(fd);
}

// Takes over fd in every case: the stream owns it, or it is closed here when no stream can be
// made. A failed open arrives as -1 and leaves dir_ null.
OpenDirectory::OpenDirectory(ReopenTag, int fd, bool atRoot)
    : dir_(fd >= 0 ? fdopendir(fd) : nullptr), atRoot_(atRoot)
{
    if (fd >= 0 && !dir_)
        close(fd);
}

// A second stream on the same directory, reading from the start independently of this one. It goes
// through the open descriptor, so it finds the directory even after a rename, and it takes over
// atRoot_ instead of asking again.
std::unique_ptr<OpenDirectory> OpenDirectory::Reopened() const
{
    if (!dir_)
        return nullptr;
    const int fd = openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<OpenDirectory> again(new OpenDirectory(ReopenTag{}, fd, atRoot_));
    if (!again->Ok())
        return nullptr;
    return again;
}

OpenDirectory::~OpenDirectory()
{
    if (dir_)
        closedir(static_cast<DIR*>(dir_));
}

// An estimate for reserving room, not a count: a directory of 4096 bytes gives 256, and no answer
// exceeds 4194304. 0 means that nothing is known.
std::size_t OpenDirectory::EntriesHint() const
{
    struct stat st {};
    if (!dir_ || fstat(Fd(), &st) != 0 || st.st_size <= 0)
        return 0;
    // Room reserved but never written costs no memory; the cap keeps a lying size harmless.
    return static_cast<std::size_t>(std::min<std::int64_t>(st.st_size / 16, 1 << 22));
}

// 0 tells the caller that the directory cannot be read in ranges. Like ReadRanges, it sets up the
// reader on first use.
std::size_t OpenDirectory::Ranges()
{
    Prepare();
    return hashed_ ? hashed_->Ranges() : 0;
}

bool OpenDirectory::ReadRanges(
    const std::function<void(std::size_t range, const std::vector<EntryView>& entries)>& work)
{
    Prepare();
    return hashed_ && hashed_->ReadAll(work);
}

// Works once: the first call fixes the number of threads, and leaveFree has no effect in later
// ones. A caller that wants processors left free must therefore call it before Ranges or
// ReadRanges. Of 8 processors with 2 left free, 6 threads are used; of 2 with 2 left free, still
// 1.
void OpenDirectory::Prepare(unsigned leaveFree)
{
    if (begun_ || !dir_)
        return;
    begun_ = true;
    const unsigned processors = UsableProcessors();
    threads_ = processors > leaveFree ? processors - leaveFree : 1;
    hashed_ = HashedDirectoryRead::Open(Fd(), atRoot_, 0, threads_);
}

int OpenDirectory::Fd() const { return dir_ ? dirfd(static_cast<DIR*>(dir_)) : -1; }

bool OpenDirectory::Next(FoundEntry& entry)
{
    if (!dir_)
        return false;
    DIR* dir = static_cast<DIR*>(dir_);
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        // ".." is delivered as an entry except at the root, where it would lead nowhere. "." is
        // dropped everywhere.
        if (name == "." || (name == ".." && atRoot_))
            continue;
        // assign reuses the memory of the caller's string, so passing the same entry again spares
        // allocations.
        entry.Name.assign(name);
        SetEntryType(dirfd(dir), e, entry);
        return true;
    }
    return false;
}

bool OpenDirectory::Read(std::vector<FoundEntry>& found)
{
    found.clear();
    if (!dir_)
        return false;
    // Starts over even after earlier calls of Next or Read, so the list is complete and reflects
    // entries added or removed since.
    rewinddir(static_cast<DIR*>(dir_));
    FoundEntry e;
    while (Next(e))
        found.push_back(e);
    return true;
}

// Follows links: the status is that of the target, and a dangling link gives none.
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
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    fd_ = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    // The status comes from the open file, so it describes what Read will read even if the name is
    // given to another file. Asking by name is the fallback for a file that exists but cannot be
    // opened.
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
    // Reading anything but a regular file is refused here, since the constructor opens whatever
    // the name leads to.
    if (fd_ < 0 || !status_ || !status_->IsRegular)
        return std::nullopt;
    return ReadOpen(fd_, static_cast<std::uint64_t>(status_->Size), size);
}

// Spares the status call for a file that opens: regular_ trusts the type from the listing, and
// Status() asks later if somebody wants to know.
EntryFile::EntryFile(int dirFd, const FoundEntry& entry) : regular_(entry.IsRegular)
{
    if (entry.Name.empty())
        return;
    fd_ = openat(dirFd, entry.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        // Gone, or there without leave to read it.
        status_ = StatAt(dirFd, entry.Name);
        statusTaken_ = true;
    }
}

EntryFile::~EntryFile()
{
    if (fd_ >= 0)
        close(fd_);
}

// Asks the system at most once, and a failure is remembered as well. The pointer leads into this
// object and is valid only as long as it lives.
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

// The view points into a buffer that the thread's next Read, of any EntryFile, overwrites; a
// caller that needs the bytes longer must copy them. An empty view is an empty file, no value is a
// failure.
std::optional<std::string_view> EntryFile::Read(std::uint64_t maxBytes)
{
    static constexpr std::size_t kFirst = 64 * 1024;
    static constexpr std::size_t kPage = 4096;
    thread_local std::string buffer;
    if (fd_ < 0)
        return std::nullopt;
    // The listing's word is enough for a regular file as long as no status was taken. Once there
    // is one, it is the better evidence and decides.
    if (!regular_ || statusTaken_) {
        const FileStatus* st = Status();
        if (!st || !st->IsRegular)
            return std::nullopt;
    }
    std::size_t got = 0;
    try {
        // What one big file took is not kept for the thread's life.
        if (buffer.size() != kFirst) {
            buffer.resize(kFirst);
            buffer.shrink_to_fit();
        }
        for (;;) {
            // Limited by both the free room and what is left of maxBytes; it becomes 0 once
            // maxBytes is reached, which ends the loop.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(buffer.size() - got, maxBytes - got));
            if (want == 0)
                break;
            const ssize_t n = ReadCounted(fd_, buffer.data() + got, want);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            // A short read of a regular file is its end, unless it stopped at a page whose
            // data is not in memory yet; that one ends on a page boundary.
            if (static_cast<std::size_t>(n) < want && got % kPage != 0)
                break;
            // A full buffer doubles but never beyond maxBytes. For a limit of 200000 it goes from
            // 65536 to 131072 and then to 200000.
            if (got == buffer.size() && got < maxBytes)
                buffer.resize(
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() * 2, maxBytes)));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return std::string_view(buffer.data(), got);
}

std::uint64_t WaitedReads() { return waitedReads.load(std::memory_order_relaxed); }

// Gives the calling thread a descriptor table of its own and empties it but for 0 to 2 and keep.
// The unshare must come first: until then the table is shared, and the closing would hit the other
// threads' files. With keep 7, descriptors 3 to 6 and those from 8 up are closed; with keep below
// 3, all from 3 up.
bool UseOwnDescriptorTable(int keep)
{
    if (unshare(CLONE_FILES) != 0)
        return false;
    if (keep > 3)
        close_range(3, static_cast<unsigned>(keep) - 1, 0);
    close_range(keep >= 3 ? static_cast<unsigned>(keep) + 1 : 3, ~0u, 0);
    return true;
}

// On Linux the nice value belongs to the thread, so giving the thread's id lowers this one alone.
// 19 is the lowest priority there is.
void LowerThreadPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19); }

// Counts the processors this thread may run on, which can be fewer than the machine has. The count
// of online processors is the fallback when the mask cannot be had, and the answer is at least 1,
// so callers may divide by it or start that many threads.
unsigned UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

// The change time is kept beside the modification time because a program can set the latter back,
// which in turn moves the former.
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

// Follows links, so the stamp is that of the directory a link leads to.
std::optional<DirectoryStamp> StampOfPath(const std::string& path)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return StampOfStatus(st);
}

// Tells whether both times lie far enough back that a further change would be sure to get a
// different time. A directory changed 0.05 seconds ago is not settled, since a second change might
// leave the stamp the same. Without a clock the answer is no.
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
        // More than ten seconds exceeds both limits whatever the nanoseconds say. Answering here
        // also keeps a very old time out of the multiplication below, where it could overflow.
        if (ds > 10)
            return true;
        return ds * 1'000'000'000 + (static_cast<std::int64_t>(now.tv_nsec) - nanoseconds) >=
               settled;
    };
    // Both times must have settled, as either may be the more recent one.
    return behind(stamp.ModifiedSeconds, stamp.ModifiedNanoseconds) &&
           behind(stamp.ChangedSeconds, stamp.ChangedNanoseconds);
}

// Decides by the file system's magic number. One that is not listed, network file systems among
// them, counts as not local, as does a failed call.
bool OnLocalFileSystem(int fd)
{
    struct statfs sfs {};
    if (fd < 0 || fstatfs(fd, &sfs) != 0)
        return false;
    // The unsigned cast lets numbers with the top bit set, such as that of Btrfs, compare equal
    // where the field is a signed 32-bit one.
    switch (static_cast<unsigned long>(sfs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0xF2F52010UL:  // F2FS
        case 0x01021994UL:  // tmpfs
            return true;
        default: return false;
    }
}

std::optional<FileStatus> Stat(int dirFd, const std::string& path)
{
    struct stat st {};
    if (path.empty() || fstatat(dirFd, path.c_str(), &st, 0) != 0)
        return std::nullopt;
    return StatusOf(st);
}

// Follows links, so a dangling link does not exist by this answer.
bool Exists(int dirFd, const std::string& path)
{
    return !path.empty() && faccessat(dirFd, path.c_str(), F_OK, 0) == 0;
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
    // The entry itself is examined and not a link's target, because unlink removes the link.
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
    // Settle may change errno, so the reason given by unlinkat is saved and put back for the
    // caller.
    const int error = errno;
    own.Settle(ticket, removed);
    errno = error;
    return removed;
}

}  // namespace

// Splits the path to find the identity of the directory the entry lies in: "a/b.tic" gives "a" and
// "b.tic", "/b.tic" gives "/", and a bare name gives ".". If the directory cannot be examined, the
// deletion is still tried, without an announcement.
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
    // With a slash the entry would lie in another directory than dirFd, and the announcement would
    // name the wrong one.
    if (name.find('/') != std::string::npos)
        return false;
    struct stat dirSt {};
    const bool known = fstat(dirFd, &dirSt) == 0;
    return UnlinkOwnEntry(dirFd, name, known ? std::optional(IdOf(dirSt)) : std::nullopt, name,
                          own);
}

// The exact spelling wins; only without it is the directory searched for names that differ in
// ASCII case. The result is the name as the directory has it, without prefix.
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
    const int fd = openat(dirFd, prefix.empty() ? "." : prefix.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    std::unique_ptr<DIR, DirCloser> dir(fd >= 0 ? fdopendir(fd) : nullptr);
    if (!dir) {
        // Without a stream nobody has taken over the descriptor, so it is closed here.
        if (fd >= 0)
            close(fd);
        return std::nullopt;
    }
    std::vector<std::string> candidates;
    while (const dirent* e = readdir(dir.get())) {
        const std::string_view entry = e->d_name;
        // Folding keeps the length, so other lengths cannot match, and the exact name has already
        // been tried.
        if (entry.size() != name.size() || entry == name)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < entry.size() && same; ++i)
            same = FoldAscii(entry[i]) == FoldAscii(name[i]);
        if (same)
            candidates.emplace_back(entry);
    }
    // Listing order is arbitrary. Sorting makes the choice repeatable: "FILE.ZIP" comes before
    // "File.zip", as capitals have the lower byte values.
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
        if (isRegular(candidate))
            return candidate;
    }
    return std::nullopt;
}

// The directory stays open for as long as the result lives. That keeps its inode in use, so the
// number cannot pass to a new directory and mislead the comparison in Delete.
FoundFile::~FoundFile()
{
    if (dirFd_ >= 0)
        close(dirFd_);
}

// The source gives up the descriptor and its status, so that only one of the two objects closes
// the directory or can still delete the file.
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
    // Without this test an assignment to itself would close the descriptor it goes on using.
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

// Deletes what the lookup found, through the directory it kept open. A directory that was moved or
// exchanged in the meantime gives ESTALE, and a directory now standing under the file's name gives
// EISDIR. If the name is a link, the link is removed and not its target.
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
    struct stat st {};
    if (fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // As every deletion: write-protected files kept, the watcher told it is ours.
    return DeleteFileAt(dirFd_, name_, own);
}

// Tries the names in order of preference, each first as spelled and then with ASCII case ignored,
// before going on to the next. With "A.ZIP" and "b.zip" present, the names "a.zip", "b.zip" find
// "A.ZIP", although only the second matches exactly.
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
    // From here on the result owns the descriptor, so the early returns below need no close.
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
    // Only a bare file name is accepted, as anything with a slash could lead out of the directory
    // that was opened.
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
            // closedir closes the descriptor its stream was made from. The stream gets a
            // duplicate, since fd must stay open in the result.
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
            // Makes the choice among several spellings independent of the order of the listing.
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

// Returns at most size bytes from the start. Directories, pipes and devices give no value; an
// empty file gives an empty string.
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
    // A hint to read further ahead; the result does not depend on it.
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return ReadOpen(fd.get(), static_cast<std::uint64_t>(st.st_size), size);
}

// Accepts only a regular, non-empty file that belongs to the effective user, is at most maxBytes
// long and is not itself a link. fd_ and size_ are set only after every test has passed, and the
// tests are made on the open descriptor, so the name cannot be given to another file in between.
OwnFile::OwnFile(const std::string& path, std::uint64_t maxBytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0)
        return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
}

OwnFile::~OwnFile()
{
    if (fd_ >= 0)
        close(fd_);
}

// pread neither uses nor moves the file position, so reads at different offsets do not disturb
// each other. The count may be smaller than size near the end, and 0 beyond it; -1 is an error.
long OwnFile::ReadAt(std::uint64_t offset, char* into, std::size_t size) const
{
    for (;;) {
        const ssize_t n = pread(fd_, into, size, static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -1;
    }
}

// Makes the same tests as ReadFile before its first read, but says in words which of them fails.
// No value means that the file opens and is regular; its contents are not read.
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

// Works on the text alone, so links are not followed and nothing need exist. "/a/b" with
// "../c/./d" gives "/a/c/d". An absolute path ignores base, and ".." at the root is dropped.
std::string FullPath(const std::string& base, const std::string& path)
{
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        joined = path;
    } else {
        joined = base.empty() ? std::string("/") : base;
        joined += '/';
        joined += path;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Doubled slashes and one at the end yield empty parts, which are skipped. When the last part
    // has been taken, i becomes size + 1 and the loop ends.
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos)
            j = joined.size();
        const std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// The directory keeps its slash and the extension its dot, so the three parts joined give the path
// again. "/a/b.tar.gz" splits into "/a/", "b.tar" and ".gz"; ".tic" has an empty base name.
PathParts SplitPath(const std::string& fullPath)
{
    PathParts parts;
    const auto slash = fullPath.rfind('/');
    std::string name;
    if (slash == std::string::npos) {
        name = fullPath;
    } else {
        parts.Directory = fullPath.substr(0, slash + 1);
        name = fullPath.substr(slash + 1);
    }
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.BaseName = name;
    } else {
        parts.BaseName = name.substr(0, dot);
        parts.Extension = name.substr(dot);
    }
    return parts;
}

// Local time with English names whatever the locale, such as "Thu Jan 01 00:00:00 1970". A time
// that cannot be converted gives question marks of the same width.
std::string TimeText(std::time_t time)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    if (localtime_r(&time, &tm) == nullptr)
        return "??? ??? ?? ??:??:?? ????";
    char buf[64];
    // tm_year may be close to INT_MAX for absurd times; the year is formed wide.
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %lld", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(tm.tm_year) + 1900);
    return buf;
}

// Starting points for browsing: the root, the home directory, and what is mounted where removable
// and extra disks usually go. Each is absolute, ends with one slash and appears once, in the order
// found.
std::vector<std::string> Roots()
{
    std::vector<std::string> roots{"/"};
    auto add = [&roots](std::string path) {
        // Bringing all paths to one form first lets the comparison below find duplicates:
        // "/home/u" and "/home/u/" are the same root.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path.empty() || path[0] != '/')
            return;
        if (path != "/")
            path += '/';
        for (const auto& r : roots) {
            if (r == path)
                return;
        }
        roots.push_back(path);
    };
    if (const char* home = std::getenv("HOME"); home && *home)
        add(home);
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, rest;
    // A blank inside a mount point is written as \040, so reading up to the next blank takes the
    // whole field. It may be unescaped only after that.
    while (mounts >> device >> mountPoint && std::getline(mounts, rest)) {
        const std::string point = UnescapeMountPath(mountPoint);
        if (IsUnder(point, "/media") || IsUnder(point, "/mnt") || IsUnder(point, "/run/media"))
            add(point);
    }
    return roots;
}

std::string ExecutablePath()
{
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    // readlink does not end the name with a zero byte; its count alone gives the length.
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

// Overwrites the file in place, following a link, so a failure on the way leaves it cut short.
// ReplaceFile is the one that keeps the old contents until the new ones are complete.
bool WriteFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    // O_NONBLOCK: a named pipe at that path fails at once instead of waiting for a reader.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    // The file is emptied only after it has proved to be a regular one, which O_TRUNC in the open
    // could not wait for.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so its result counts. It stands
    // first, so that the descriptor is closed even when ok is false.
    return close(fd) == 0 && ok;
}

namespace {

constexpr std::string_view kTemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffix = 6;

// Tells whether two lookups reached the same file, whatever its name was at the time.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A replace holds a lock on its temporary from creation to rename, so a temporary that
// can be locked belongs to a replace that died. Only this user's plain files are taken.
void RemoveStaleTemporaries(int dirFd, std::string_view base)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        if (!IsReplaceTemporaryOf(e->d_name, base))
            continue;
        FileDescriptor fd(
            openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        struct stat now {};
        // The lock is tried last and without waiting: a replace still at work holds it, and its
        // temporary is passed over. A file with a second name is left alone. The descriptor, and
        // the lock with it, goes at the end of each round.
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_nlink != 1 || flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Between the open and the lock the name may have passed to another file. It is removed
        // only if it still leads to the file that was locked.
        if (fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, now))
            unlinkat(dirFd, e->d_name, 0);
    }
    closedir(dir);
}

std::string RandomSuffix()
{
    static unsigned counter = 0;
    unsigned char random[kTemporarySuffix] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // No entropy yet: the clock, the process and a counter still make clashes rare,
        // and O_EXCL makes them harmless.
        unsigned long long mix = static_cast<unsigned long long>(std::time(nullptr)) * 2654435761u ^
                                 static_cast<unsigned long long>(getpid()) << 20 ^ ++counter;
        // Each round takes the lowest byte of the number and then stirs it, so that the bytes
        // differ.
        for (auto& r : random) {
            r = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix;
    // The remainder picks one of the 62 characters: byte 26 gives "a", and byte 62 gives "A"
    // again.
    for (unsigned char r : random)
        suffix.push_back(kTemporaryAlphabet[r % kTemporaryAlphabet.size()]);
    return suffix;
}

// Creates and locks a fresh temporary beside base; -1 when none can be made.
int CreateTemporary(int dirFd, const std::string& base, unsigned mode, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // O_EXCL below makes the open fail if the name exists, a link included, and another suffix
        // is then tried, up to 100 times. Any other error would only repeat itself and ends the
        // search. The name of the file made is left in name for the caller's rename.
        name = base + std::string(kReplaceMarker) + RandomSuffix();
        const int fd =
            openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another process's cleanup may have taken it for stale between the open and
        // the lock; then it is gone, and a new one is made.
        struct stat mine {};
        struct stat there {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
            fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, there))
            return fd;
        close(fd);
    }
    return -1;
}

bool WriteWhole(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// The length is compared first, so the pieces cut out below lie within entry. What must match is
// base, the marker and then six characters of the temporary alphabet.
bool IsReplaceTemporaryOf(std::string_view entry, std::string_view base)
{
    // The marker makes the name one that only a replace gives: a copy a user made
    // ("Brindle.reg.Backup", "Brindle.reg.bak001") is never taken for a leftover.
    if (entry.size() != base.size() + kReplaceMarker.size() + kTemporarySuffix ||
        entry.substr(0, base.size()) != base ||
        entry.substr(base.size(), kReplaceMarker.size()) != kReplaceMarker)
        return false;
    return entry.substr(base.size() + kReplaceMarker.size()).find_first_not_of(kTemporaryAlphabet) ==
           std::string_view::npos;
}

// Anyone who opens path finds either the old contents or the new, never a part. The new bytes go
// into a temporary beside the file, and a rename, which is atomic within one file system, puts it
// in place. A link at path is replaced itself; FollowLinks finds its target for a caller that
// wants to keep the link.
bool ReplaceFile(const std::string& path, std::string_view bytes, unsigned newMode)
{
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return false;
    // Every later step goes through this descriptor, so they all meet the same directory even if
    // it is renamed meanwhile.
    FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return false;
    RemoveStaleTemporaries(dirFd.get(), base);

    struct stat old {};
    const bool replacing =
        fstatat(dirFd.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    // While a file is being replaced the temporary is readable to its owner alone, so that
    // contents from a private file are not exposed before the old mode is set. The lock taken
    // inside lasts until fd is closed, after the rename.
    FileDescriptor fd(CreateTemporary(dirFd.get(), base, replacing ? 0600 : newMode, temp));
    if (fd.get() < 0)
        return false;
    struct stat made {};
    fstat(fd.get(), &made);
    if (replacing) {
        // The owner first: a change of owner clears the set-id bits that the mode restores.
        // Where the owner cannot be given back (not root), the file stays the saver's.
        if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
            fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
        fchmod(fd.get(), old.st_mode & 07777);
    } else if (geteuid() == 0) {
        // A new file made by root gets the owner of the directory, so that a user's own directory
        // does not end up with a file the user cannot change.
        struct stat owner {};
        if (fstat(dirFd.get(), &owner) == 0 && owner.st_uid != 0 &&
            fchown(fd.get(), owner.st_uid, owner.st_gid) != 0) {
        }
    }
    // The order matters: the data must be on the disk before the rename, or a crash could leave
    // the name on an empty file. If any step fails, the temporary is removed and the old file is
    // untouched.
    if (!WriteWhole(fd.get(), bytes) || fsync(fd.get()) != 0 ||
        renameat(dirFd.get(), temp.c_str(), dirFd.get(), base.c_str()) != 0) {
        unlinkat(dirFd.get(), temp.c_str(), 0);
        return false;
    }
    // The rename is an entry in the directory, which needs its own sync to outlast a crash. The
    // new file is already in place, so the result does not depend on it.
    fsync(dirFd.get());
    return true;
}

// Resolves links in the last component only. A path that does not exist is returned as it is, so a
// dangling link gives the place where its target would be created.
std::optional<std::string> FollowLinks(const std::string& path)
{
    std::string current = path;
    // As many as the kernel follows before it calls it a loop.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        // One byte more than the link's stated length, so that a result filling the buffer shows
        // that the link has grown since and may be cut. Links in /proc state a length of 0 and get
        // the largest room.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                           '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/') {
            current = target;
        } else {
            // A relative target counts from the directory the link lies in: "/a/b" leading to
            // "c/d" gives "/a/c/d".
            const std::size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                      target;
        }
    }
    return std::nullopt;
}

// Creating a file in a directory needs the right to search it as well as the right to write.
bool IsWritableDirectory(const std::string& dir)
{
    struct stat st {};
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir.c_str(), W_OK | X_OK) == 0;
}

// Makes each missing directory on the way, from the top down, and succeeds too when all exist
// already.
bool MakeDirectories(const std::string& dir, unsigned mode)
{
    if (dir.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 passes over a slash at the start. For "/a/b" the rounds make "/a"
        // and then "/a/b", the last one when no further slash is found.
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (!partial.empty() && mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 &&
            errno != EEXIST)
            return false;
    }
    // EEXIST is also what mkdir says when a plain file has the name, so only this check tells
    // whether dir is a directory now.
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty HOME counts as unset; the user database is then asked. The result is empty if neither
// knows, and callers must expect that.
std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

}  // namespace brindle::fs

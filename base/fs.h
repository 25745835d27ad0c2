#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/working_directory.h"

// Every call of the operating system that the core makes goes through here.
namespace brindle {
class OwnDeletionLog;
}

namespace brindle::fs {

// The process's own working directory, as the kernel names it. Read once at start-up:
// the program works in a directory it holds open (WorkingDirectory) and never changes
// the process's.
std::optional<std::string> ProcessDirectory();

enum class Pattern { AllFiles, Tics };

struct FoundEntry {
    std::string Name;
    bool IsDirectory = false;
    // A regular file by the entry's type (a link by its target's status), so that its
    // content can be read without a status call of its own.
    bool IsRegular = false;
};

// Searches the directory open as dirFd. "." is never reported; ".." is reported except
// at the root, where it would lead nowhere. Returns false when it cannot be read.
bool FindFiles(int dirFd, Pattern pattern, std::vector<FoundEntry>& found);
// Why the entries of the directory open as dirFd cannot be read (the system's words),
// as when it may be entered but not read; nullopt when they can.
std::optional<std::string> DirectoryReadProblem(int dirFd);

// Writes all of bytes to the open descriptor fd, going on after short writes and
// interruptions. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

// A directory opened once for a listing, so that it reads its entries in one pass and
// opens its files relative to it: no path walk from the root per file.
class HashedDirectoryRead;

// An entry as a range of a directory read in ranges gives it: valid during the call.
struct EntryView {
    std::string_view Name;
    bool IsDirectory = false;
    bool IsRegular = false;
};

// An entry as a range holds it: where its name stands among the range's names.
struct RangeItem {
    std::uint32_t At = 0;
    std::uint16_t Length = 0;
    bool IsDirectory = false;
    bool IsRegular = false;
};

// The entries of one range of a directory read in ranges, each seen as an EntryView,
// made as it is looked at (an array of views would be fresh memory to write first):
// valid during the call they are handed to.
class RangeEntries {
public:
    RangeEntries() = default;
    RangeEntries(const char* names, const RangeItem* items, std::size_t count)
        : names_(names), items_(items), count_(count)
    {
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    EntryView operator[](std::size_t i) const
    {
        const RangeItem& item = items_[i];
        return {{names_ + item.At, item.Length}, item.IsDirectory, item.IsRegular};
    }

    class Iterator {
    public:
        Iterator(const RangeEntries* entries, std::size_t at) : entries_(entries), at_(at) {}
        EntryView operator*() const { return (*entries_)[at_]; }
        Iterator& operator++()
        {
            ++at_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at_ != other.at_; }

    private:
        const RangeEntries* entries_;
        std::size_t at_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, count_}; }

private:
    const char* names_ = nullptr;
    const RangeItem* items_ = nullptr;
    std::size_t count_ = 0;
};

class OpenDirectory {
public:
    // The directory open as dirFd, opened anew (so that its reading has a position of its
    // own); Ok() tells whether it could be.
    explicit OpenDirectory(int dirFd);
    ~OpenDirectory();
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool Ok() const { return dir_ != nullptr; }
    // For the ...At operations below.
    int Fd() const;
    // As FindFiles with every name; IsDirectory comes from the entry's type where the file
    // system gives one, and from a stat only for links and entries of unknown type. False
    // when not Ok or when a read failed part way (found then holds what came before).
    bool Read(std::vector<FoundEntry>& found);
    // The same one entry at a time, for a caller that starts on the first entries while
    // the rest are still being read. False at the end (or when not Ok), and when a read
    // fails, which Error then tells.
    bool Next(FoundEntry& entry);
    // The errno of a read of the entries that failed (the entries read are then not all
    // the directory holds); 0 when none did. Read starts afresh.
    int Error() const { return error_; }
    // About how many entries the directory may hold, from its size (not fewer than it
    // holds where each entry takes at least 16 bytes of it, as on ext4), for reserving
    // room; 0 when unknown.
    std::size_t EntriesHint() const;
    // Sets up a reading in ranges (below) now: a large indexed directory is read in
    // ranges, each through an open of its own, and the opens are made here (a change
    // watch being set up on the directory holds them up otherwise). Ranges and ReadRanges
    // do it when nobody did. The reading (and the sort of a listing made from the
    // directory) leaves leaveFree of the processors to others: a front end starting
    // beside it, say. A large directory keeps two readers all the same where leaving
    // leaveFree would leave it one.
    void Prepare(unsigned leaveFree = 0);
    // How many threads the reading and its sort may take; 0: one a processor.
    unsigned Threads() const { return threads_; }
    // A large indexed directory's ranges, read at once, each handed to work on its own
    // thread as it is read (hashed_directory.h). False, doing nothing, for a directory
    // Next reads in one pass (every directory but those), or when done before; false too
    // when a range could not be read whole even in one pass (the caller then reads the
    // directory with Next).
    std::size_t Ranges();
    bool ReadRanges(
        const std::function<void(std::size_t range, const RangeEntries& entries)>& work);
    // Closes the directory and every range's open of it, and keeps what the ranges read
    // until the object goes: nothing can be read any more (Ok() is false). A close waits
    // for whatever holds the directory's lock in the kernel (a change watch being widened
    // holds it while it marks each name the kernel has in memory): made here, at a time
    // of the caller's choosing, the freeing that comes later waits for nothing.
    void Close();

private:
    void* dir_ = nullptr;  // a DIR*, kept opaque so that users need no <dirent.h>
    bool atRoot_ = false;
    int error_ = 0;
    // For a large indexed directory, its reading in ranges (hashed_directory.h).
    bool begun_ = false;
    unsigned threads_ = 0;
    std::unique_ptr<HashedDirectoryRead> hashed_;
};

// The absolute name the kernel gives the directory open as dirFd now (the one getcwd
// would give it); nullopt once it has been removed.
std::optional<std::string> PathOf(int dirFd);

// True when the directory open as dirFd is the root, whose ".." leads nowhere.
bool IsRootDirectory(int dirFd);

// True for names ending in ".tic", letter case folded for A-Z only.
bool MatchesTicPattern(std::string_view name);

struct FileStatus {
    std::int64_t Size = 0;
    std::time_t ModificationTime = 0;
    bool IsDirectory = false;
    bool IsRegular = false;
    // Which file it is, and its time to the nanosecond: what a delete checks it against.
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t ModifiedNanoseconds = 0;
};

// A file as the user saw it listed, checked or shown: the directory its entry is in, and
// the file the entry named then (its inode, size and modification time, a link followed).
// A file replaced under the same name, written since, or a link turned to another file is
// no longer the one seen.
struct SeenFile {
    DirectoryId Directory;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::time_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;
    bool operator==(const SeenFile&) const = default;
};
// The file that status describes, seen in the directory dir.
SeenFile SeenFileOf(DirectoryId dir, const FileStatus& status);
// The file the entry name (no "/") of the directory open as dirFd names now; nullopt when
// there is none.
std::optional<SeenFile> SeeFile(int dirFd, const std::string& name);

enum class DeleteOutcome {
    Deleted,
    Gone,     // nothing of that name is there any more
    Changed,  // the directory or the file is not the one seen: nothing was deleted
    Refused,  // the file is the one seen, and the system or its mode keeps it
};
// The time now, as file times count it: a file changed before now has an earlier or the
// same status-change time; one changed later a later one (on a file system that keeps
// times a clock tick at a time, a change within the same tick may get an earlier one).
struct Instant {
    std::int64_t Seconds = 0;
    std::int64_t Nanoseconds = 0;
    auto operator<=>(const Instant&) const = default;
};
Instant ChangeClockNow();
// Deletes the entry name (no "/") of the directory open as dirFd, as DeleteFileAt does,
// only while neither the entry nor the file it names has changed since since (a file
// written, replaced under the name, or made anew there has): a listing of names that
// knows no more of its files than when it was read deletes nothing that came after it.
DeleteOutcome DeleteUnchangedSince(int dirFd, const std::string& name, Instant since,
                                   OwnDeletionLog& own);

// Deletes the entry name (no "/") of the directory open as dirFd only while it is still
// the file seen there, as DeleteFileAt deletes (write-protected files kept, the watcher
// told first). Nothing is opened by path, and nothing else is ever removed.
DeleteOutcome DeleteSeenFile(int dirFd, const std::string& name, const SeenFile& seen,
                             OwnDeletionLog& own);

// True when the entry name of the directory open as dirFd is a file that a delete keeps
// for its mode (no write permission for its owner; a link itself never is): what a dry
// run says before anything is deleted.
bool IsWriteProtected(int dirFd, const std::string& name);
// Removes the directory name of the directory open as dirFd only while it is empty and
// still the directory seen (no link is followed); false, with nothing removed, otherwise.
bool RemoveEmptyDirectory(int dirFd, const std::string& name, DirectoryId seen);

enum class RenameOutcome {
    Renamed,
    Gone,     // nothing of that name is there any more
    Changed,  // the directory or the file is not the one seen: nothing was renamed
    Taken,    // the new name is there already: nothing is ever renamed over it
    Refused,  // a name that is no plain name, or the system keeps the file where it is
};
// Renames the entry name (no "/") of the directory open as dirFd to newName in the same
// directory, only while it is still the file seen there, and never over an existing entry
// (renameat2 with RENAME_NOREPLACE).
RenameOutcome RenameSeenFile(int dirFd, const std::string& name, const SeenFile& seen,
                             const std::string& newName);

// Paths given with a dirFd are relative to that directory, or absolute.
std::optional<FileStatus> Stat(int dirFd, const std::string& path);

// What a directory's status says of its names: making, removing or renaming one in it
// moves its times. Two equal stamps of one directory, the first settled, mean that no
// name changed in between.
struct DirectoryStamp {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;
    std::int64_t ChangedSeconds = 0;
    std::int64_t ChangedNanoseconds = 0;
    bool operator==(const DirectoryStamp&) const = default;
};
std::optional<DirectoryStamp> StampOf(int fd);
// True when the stamp's times lie far enough behind the clock that a change made now
// cannot be given the same time: 100 ms (kernel clocks move in ticks of some
// milliseconds), 3 s for times without nanoseconds (kept in whole seconds).
bool StampSettled(const DirectoryStamp& stamp);
bool Exists(int dirFd, const std::string& path);
// unlink: never removes a directory, even an empty one, and refuses a file whose mode
// grants its owner no write permission (the read-only attribute of the Windows form),
// whoever asks, root included. A symbolic link is removed itself, never its target.
// The change watcher is told first (through own), so the deletion is not reported to the
// user as a change made by somebody else.
bool DeleteFile(int dirFd, const std::string& path, OwnDeletionLog& own);
// The same for an entry name (no "/" in it) of the directory open as dirFd.
bool DeleteFileAt(int dirFd, const std::string& name, OwnDeletionLog& own);

// The name under which a regular file (or a link to one) called name is found in the
// directory that prefix names relative to dirFd ("" for dirFd itself, else ending with
// "/"): name
// itself when it is one, else the entry that equals name with A-Z folded, the first
// in byte order when several do. nullopt when none is.
std::optional<std::string> FindRegularFileFolded(int dirFd, const std::string& prefix,
                                                 const std::string& name);

// A regular file found in a directory that is kept open, so that a later deletion acts
// on the directory it was found in, never on whatever its path has come to name since.
class FoundFile {
public:
    FoundFile() = default;
    ~FoundFile();
    FoundFile(FoundFile&& other) noexcept;
    FoundFile& operator=(FoundFile&& other) noexcept;
    FoundFile(const FoundFile&) = delete;
    FoundFile& operator=(const FoundFile&) = delete;

    bool Found() const { return status_.has_value(); }
    // The entry it was found as, and its status at the lookup; only when Found.
    const std::string& Name() const { return name_; }
    const FileStatus& Status() const { return *status_; }
    // Removes the entry found, relative to the open directory, as DeleteFile would, when
    // dir (relative to dirFd) still names that very directory (device and inode): a
    // directory swapped for a link or another directory meanwhile loses nothing.
    bool Delete(int dirFd, const std::string& dir, OwnDeletionLog& own) const;

private:
    friend FoundFile FindRegularFileIn(int dirFd, const std::string& dir,
                                       const std::vector<std::string>& names);
    int dirFd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::string name_;
    std::optional<FileStatus> status_;
};

// Opens the directory dir (relative to dirFd: a path ending with "/", or "" for dirFd
// itself) and looks
// for a regular file (or a link to one) under each of names in turn: the name itself,
// else the entry that equals it with A-Z folded, the first in byte order when several
// do. Names that are not plain ("", ".", "..", anything with a "/") are passed over.
FoundFile FindRegularFileIn(int dirFd, const std::string& dir,
                            const std::vector<std::string>& names);

// Reads at most size bytes of a regular file; anything else (a pipe, a device, a
// directory) is refused so that no read can block. Memory follows the bytes actually
// read, not size; a failed allocation reads as a file that cannot be opened.
std::optional<std::string> ReadFile(int dirFd, const std::string& path, std::uint64_t size);
// Why ReadFile would refuse path (the system's words, or "not a regular file"); nullopt
// when it can be read.
std::optional<std::string> ReadProblem(int dirFd, const std::string& path);

// A file of an open directory opened for reading, with its status from that open: one
// open and one status call however much of it is then used.
class FileAt {
public:
    FileAt(int dirFd, const std::string& name);
    ~FileAt();
    FileAt(const FileAt&) = delete;
    FileAt& operator=(const FileAt&) = delete;

    // The name is there: it could be opened, or at least its status read (no permission
    // to read it, say). False for a name removed since it was found.
    bool Found() const { return status_.has_value(); }
    const FileStatus& Status() const { return *status_; }
    // At most size bytes of a regular file that could be opened, with one read when they
    // come at once; nothing for anything else (a pipe, a device, a directory).
    std::optional<std::string> Read(std::uint64_t size);

private:
    int fd_ = -1;
    std::optional<FileStatus> status_;
};

std::optional<FileStatus> StatAt(int dirFd, const std::string& name);

// Room for EntryFile::Read, owned by whoever reads (one per thread or batch), reused from
// file to file so that many reads allocate once. It also learns, at its first read,
// whether reads may be asked not to wait for the disk, and counts those that had to.
class EntryBuffer {
public:
    EntryBuffer() = default;
    EntryBuffer(const EntryBuffer&) = delete;
    EntryBuffer& operator=(const EntryBuffer&) = delete;

    // How many of the reads into it that were asked (one in some) found their data not
    // yet in memory and waited for the disk.
    std::uint64_t WaitedReads() const { return waited_; }

private:
    friend class EntryFile;
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::uint32_t reads_ = 0;
    std::uint64_t waited_ = 0;
    bool noWaitRefused_ = false;
};

// A listing's tic opened for reading: the cheapest way through many small files. The
// open is all it costs at first; the status is taken only when asked for, or when the
// entry's type does not show a regular file (a pipe, a device or a directory is never
// read, so that nothing can block).
class EntryFile {
public:
    EntryFile(int dirFd, const FoundEntry& entry);
    // The entry name, a regular file by its entry's type when regular.
    EntryFile(int dirFd, const std::string& name, bool regular);
    ~EntryFile();
    EntryFile(const EntryFile&) = delete;
    EntryFile& operator=(const EntryFile&) = delete;

    // False for a name removed since the directory was read; true when it could be opened,
    // or at least its status read (no permission to read it, say).
    bool Found() const { return fd_ >= 0 || status_.has_value(); }
    // Taken at the first call; nullptr when none can be had.
    const FileStatus* Status();
    // At most maxBytes of a regular file that could be opened, with one read when it is
    // small. The bytes lie in buffer: valid until its next Read.
    std::optional<std::string_view> Read(EntryBuffer& buffer, std::uint64_t maxBytes);

private:
    int fd_ = -1;
    bool regular_ = false;
    bool statusTaken_ = false;
    std::optional<FileStatus> status_;
};

// Ends the program for want of memory, with a line on the standard error written by
// write(2) alone: safe on any thread, the change watcher's included, and with no memory.
[[noreturn]] void EndForLackOfMemory();

// Gives the calling thread a descriptor table of its own, a copy of the process's, so that
// its opens and closes do not contend for the one table's lock with the other threads'.
// The copy would keep what the others close alive (the change watch, the X connection, a
// pipe's end) while the thread lives; every descriptor but the standard three and keep is
// closed in it at once, so none is. Descriptors that others open later are not in it: the
// thread works only with keep. Returns false (and changes nothing) where the system
// refuses.
bool UseOwnDescriptorTable(int keep);
// As above, keeping each of keep (negative entries stand for none).
bool UseOwnDescriptorTable(std::span<const int> keep);

// Runs each task on a thread of its own, the first here; a task no thread could be had
// for runs here as well. Returns when all are done.
void RunTogether(const std::vector<std::function<void()>>& tasks);

// Makes the pages of a large array that were never touched (room reserved for what comes
// next) present now, on several threads, without changing what they hold: a fresh page
// costs this kind of machine some microseconds at its first touch, one by one, where the
// kernel makes them many times faster in one call. Where the system declines, the pages
// come at their first touch as ever.
void PrefaultPages(const void* data, std::size_t bytes);

// Runs the calling thread from now on only when a processor has nothing else to do
// (SCHED_IDLE), for work that should not hold up a first screen on a machine of few
// processors. False where the system refuses; the thread then runs as before.
bool RunThisThreadWhenIdle();

// Fixes the allocator's thresholds for the process, at its start. By default the allocator
// takes each freed large block as a sign to keep the next ones in its heap and to give
// nothing back below twice that size, so that what a large listing or check frees on its
// way stays resident; fixed limits keep large blocks mapped on their own and the heap
// trimmed.
void FixAllocatorThresholds();

// How many processors this process may run on (its affinity mask), at least 1.
unsigned UsableProcessors();

// Absolute form of path against the absolute directory base, "." and ".." folded away,
// without resolving links.
std::string FullPath(const std::string& base, const std::string& path);

struct PathParts {
    std::string Drive;      // always empty here
    std::string Directory;  // ends with "/"
    std::string BaseName;
    std::string Extension;  // with its point
};
PathParts SplitPath(const std::string& fullPath);

// "Www Mmm DD hh:mm:ss YYYY" in local time, English names, day with a leading zero.
std::string TimeText(std::time_t time);

// The places that stand in for drives: "/", the home directory, mounted volumes
// under /media, /mnt and /run/media; each absolute and ending with "/".
std::vector<std::string> Roots();

std::string ExecutablePath();

// Creates path, or cuts a present file to length 0, and writes bytes to it whole. A new
// file is readable and writable (as far as the umask lets it be).
bool WriteFile(const std::string& path, std::string_view bytes);
// Replaces what path names with a file holding bytes, so that whoever reads it finds
// the old file or the new one whole, never a part: a temporary file beside it, written
// and synced, then renamed over it. The entry path itself is replaced: a symbolic link
// there is replaced, never its target written, and another hard link keeps the old bytes.
// A regular file replaced keeps its mode and, as far as this process may give them, its
// owner and group; a new file gets newMode less the umask (and, made by root in another
// user's directory, that user as owner). Temporaries that a killed replace left behind
// are removed first. False, with what was there untouched, when anything fails.
bool ReplaceFile(const std::string& path, std::string_view bytes, unsigned newMode);
// ReplaceFile that tells why it failed: 0, or the errno of the step that failed.
int TryReplaceFile(const std::string& path, std::string_view bytes, unsigned newMode);
// ReplaceFile's temporaries are named base + kReplaceMarker + six letters or digits; one
// a killed replace left is removed by the next replace of the same file.
inline constexpr std::string_view kReplaceMarker = ".saving-";
bool IsReplaceTemporaryOf(std::string_view entry, std::string_view base);
// path with the symbolic links of its last component followed to the name they end in,
// which need not exist; nullopt for a loop or a link that cannot be read.
std::optional<std::string> FollowLinks(const std::string& path);
// True when the user may create files in dir.
bool IsWritableDirectory(const std::string& dir);
// Creates dir and any missing parents with mode; true when dir is a directory afterwards.
bool MakeDirectories(const std::string& dir, unsigned mode);
// $HOME, else the user's entry in the password database; empty when neither gives one.
std::string HomeDirectory();

}  // namespace brindle::fs

#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every call of the operating system that the core makes goes through here.
namespace brindle::fs {

std::optional<std::string> CurrentDirectory();
bool ChangeDirectory(const std::string& path);

enum class Pattern { AllFiles, Tics };

struct FoundEntry {
    std::string Name;
    bool IsDirectory = false;
};

// Searches the current directory. "." is never reported; ".." is reported except at
// the root, where it would lead nowhere. Returns false when the directory cannot be read.
bool FindFiles(Pattern pattern, std::vector<FoundEntry>& found);

// True for names ending in ".tic", letter case folded for A-Z only.
bool MatchesTicPattern(std::string_view name);

struct FileStatus {
    std::int64_t Size = 0;
    std::time_t ModificationTime = 0;
    bool IsDirectory = false;
    bool IsRegular = false;
};

std::optional<FileStatus> Stat(const std::string& path);
bool Exists(const std::string& path);
// unlink: never removes a directory, even an empty one, and refuses a file whose mode
// grants its owner no write permission (the read-only attribute of the Windows form),
// whoever asks, root included. A symbolic link is removed itself, never its target.
bool DeleteFile(const std::string& path);

// The name under which a regular file (or a link to one) called name is found in the
// directory that prefix names ("" for the current one, else ending with "/"): name
// itself when it is one, else the entry that equals name with A-Z folded, the first
// in byte order when several do. nullopt when none is.
std::optional<std::string> FindRegularFileFolded(const std::string& prefix,
                                                 const std::string& name);

// Reads at most size bytes of a regular file; anything else (a pipe, a device, a
// directory) is refused so that no read can block. Memory follows the bytes actually
// read, not size; a failed allocation reads as a file that cannot be opened.
std::optional<std::string> ReadFile(const std::string& path, std::uint64_t size);
// Why ReadFile would refuse path (the system's words, or "not a regular file"); nullopt
// when it can be read.
std::optional<std::string> ReadProblem(const std::string& path);

// Absolute form of path against the current directory, "." and ".." folded away,
// without resolving links.
std::string FullPath(const std::string& path);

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
// True when the user may create files in dir.
bool IsWritableDirectory(const std::string& dir);
// Creates dir and any missing parents with mode; true when dir is a directory afterwards.
bool MakeDirectories(const std::string& dir, unsigned mode);
// $HOME, else the user's entry in the password database; empty when neither gives one.
std::string HomeDirectory();

}  // namespace brindle::fs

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
// unlink: never removes a directory, even an empty one.
bool DeleteFile(const std::string& path);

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

}  // namespace brindle::fs

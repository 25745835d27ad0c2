#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"

// The file-system services of the check of tics against their files: files read in
// pieces of a fixed size, and the plain files of a directory named by its path.
namespace brindle::fs {

// A regular file open for reading from its start. Anything else (a pipe, a device, a
// directory) is refused at the open, so that no read can block.
class ChunkedFile {
public:
    // path relative to the directory open as dirFd, or absolute.
    ChunkedFile(int dirFd, const std::string& path);
    ~ChunkedFile();
    ChunkedFile(const ChunkedFile&) = delete;
    ChunkedFile& operator=(const ChunkedFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The system's words when the file could not be opened.
    const std::string& Problem() const { return problem_; }
    // The status taken at the open.
    const FileStatus& Status() const { return status_; }
    // Fills buffer with up to size bytes: the count read, 0 at the end, -1 on an error
    // (Problem() then says which).
    long long Read(void* buffer, std::size_t size);

private:
    int fd_ = -1;
    FileStatus status_;
    std::string problem_;
};

// The names of the regular files (and of links to one) in the directory dir names
// relative to dirFd ("" for dirFd itself, else ending with "/"); false when it cannot be
// read.
bool ListRegularFiles(int dirFd, const std::string& dir, std::vector<std::string>& names);

// The directory's device and inode, to tell whether two paths name the same directory.
struct DirectoryId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const DirectoryId&) const = default;
};
std::optional<DirectoryId> IdOfDirectory(int dirFd, const std::string& dir);

}  // namespace brindle::fs

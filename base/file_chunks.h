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
// directory) is refused at the open, or for a Listed file when its status is taken; it
// is opened not to block, so that no read can.
class ChunkedFile {
public:
    // path relative to the directory open as dirFd, or absolute.
    ChunkedFile(int dirFd, const std::string& path);
    // A file that a listing of its directory just showed as regular (or a link to one),
    // opened without a status call: TakeStatus() makes one when the status is wanted.
    // Opened not to block, so that a pipe put in its place since cannot stop a read.
    struct Listed {};
    ChunkedFile(int dirFd, const std::string& path, Listed);
    ~ChunkedFile();
    ChunkedFile(const ChunkedFile&) = delete;
    ChunkedFile& operator=(const ChunkedFile&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // The system's words when the file could not be opened.
    const std::string& Problem() const { return problem_; }
    // The status taken at the open, or by TakeStatus().
    const FileStatus& Status() const { return status_; }
    // Takes the status of a file opened as Listed; false (and closed, with Problem()
    // saying why) when it has none or is no longer a regular file. A status already
    // taken is kept.
    bool TakeStatus();
    // Fills buffer with up to size bytes: the count read, 0 at the end, -1 on an error
    // (Problem() then says which).
    long long Read(void* buffer, std::size_t size);

private:
    // Opens path; false with problem_ set when it cannot be.
    bool Open(int dirFd, const std::string& path);

    int fd_ = -1;
    bool statusTaken_ = false;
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

#pragma once

// What the parts of fs share among themselves; included by base/fs_*.cpp only.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace brindle::fs {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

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

using DirectoryStream = std::unique_ptr<DIR, DirCloser>;

// The directory path names relative to dirFd ("" for dirFd itself) opened for reading its
// entries; nullptr when it cannot be.
inline DirectoryStream OpenDirectoryStream(int dirFd, const std::string& path)
{
    const int fd = openat(dirFd, path.empty() ? "." : path.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    DirectoryStream stream(fd >= 0 ? fdopendir(fd) : nullptr);
    if (!stream && fd >= 0)
        close(fd);
    return stream;
}

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace brindle::fs

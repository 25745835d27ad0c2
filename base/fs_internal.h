#pragma once

// What the parts of fs share among themselves; included by base/fs_*.cpp only.

#include <dirent.h>
#include <unistd.h>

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

inline char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace brindle::fs

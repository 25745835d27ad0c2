/*
 * Reads regular files piece by piece, lists the regular files of a directory and identifies
 * directories. A ChunkedFile owns one descriptor: Open sets it, TakeStatus closes it again if the
 * file proves not to be regular, and the destructor closes what is left. After a failure the
 * descriptor is -1 and problem_ holds the reason.
 */
#include "base/file_chunks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/fs_internal.h"

namespace brindle::fs {

bool ChunkedFile::Open(int dirFd, const std::string& path)
{
    if (path.empty()) {
        problem_ = std::strerror(ENOENT);
        return false;
    }
    fd_ = openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        problem_ = std::strerror(errno);
        return false;
    }
    return true;
}

ChunkedFile::ChunkedFile(int dirFd, const std::string& path)
{
    if (Open(dirFd, path))
        TakeStatus();
}

ChunkedFile::ChunkedFile(int dirFd, const std::string& path, Listed) { Open(dirFd, path); }

// Success is remembered in statusTaken_, so a second call costs no system call and leaves Status()
// as it was.
bool ChunkedFile::TakeStatus()
{
    if (fd_ < 0)
        return false;
    if (statusTaken_)
        return true;
    struct stat st {};
    const bool got = fstat(fd_, &st) == 0;
    if (!got || !S_ISREG(st.st_mode)) {
        if (!got)
            problem_ = std::strerror(errno);
        else
            problem_ = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
        close(fd_);
        // Marks the file as closed, so that Ok() turns false, Read refuses and the destructor does
        // not close the number a second time.
        fd_ = -1;
        return false;
    }
    statusTaken_ = true;
    status_.Size = st.st_size;
    status_.ModificationTime = st.st_mtime;
    status_.IsRegular = true;
    // Worth a call only where read-ahead has a way to go.
    if (st.st_size > 1024 * 1024)
        posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

ChunkedFile::~ChunkedFile()
{
    if (fd_ >= 0)
        close(fd_);
}

long long ChunkedFile::Read(void* buffer, std::size_t size)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        // May deliver fewer bytes than asked for; only 0 means the end. A read broken off by a
        // signal is repeated.
        const ssize_t n = read(fd_, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            problem_ = std::strerror(errno);
            return -1;
        }
    }
}

bool ListRegularFiles(int dirFd, const std::string& dir, std::vector<std::string>& names)
{
    names.clear();
    const DirectoryStream d = OpenDirectoryStream(dirFd, dir);
    if (!d)
        return false;
    const int fd = dirfd(d.get());
    while (const dirent* e = readdir(d.get())) {
        bool regular = e->d_type == DT_REG;
        // The listing does not tell what a link leads to, and some file systems give no type at
        // all. Flags of 0 make fstatat follow the link, so a dangling one is left out.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            names.emplace_back(e->d_name);
    }
    return true;
}

std::optional<DirectoryId> IdOfDirectory(int dirFd, const std::string& dir)
{
    struct stat st {};
    if (fstatat(dirFd, dir.empty() ? "." : dir.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace brindle::fs

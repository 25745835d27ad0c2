/*
 * Answers questions about directories that are already open, and about the process's current one.
 * Paths come from the kernel and are returned only when they can be had whole, growing the buffer
 * as needed. Failures come back as an empty optional, except in DirectoryReadProblem, where empty
 * means the listing can be read.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "base/fs.h"

namespace brindle::fs {

std::optional<std::string> ProcessDirectory()
{
    std::string buf(PATH_MAX, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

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
        // A count equal to the buffer size may mean a cut-off path, so only a smaller one is
        // accepted.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            break;
        }
        buf.resize(buf.size() * 2);
    }
    // Pipes and sockets have link texts such as "pipe:[123]", which are no paths.
    if (buf.empty() || buf[0] != '/')
        return std::nullopt;
    struct stat st {};
    if (fstat(dirFd, &st) == 0 && st.st_nlink == 0)
        return std::nullopt;  // removed: the kernel's name ends in " (deleted)"
    return buf;
}

// At the root, ".." leads back to the same directory. Inode numbers repeat across file systems, so
// the device is compared too. A failed stat counts as not root.
bool IsRootDirectory(int dirFd)
{
    struct stat self {};
    struct stat parent {};
    return fstat(dirFd, &self) == 0 && fstatat(dirFd, "..", &parent, 0) == 0 &&
           self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;
}

std::optional<std::string> DirectoryReadProblem(int dirFd)
{
    // closedir closes the descriptor it was given, so a new one is opened and dirFd stays open for
    // the caller.
    const int fd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        close(fd);
        return std::string(std::strerror(error));
    }
    // The first read fails too where the open is allowed but the listing is not.
    errno = 0;
    // readdir returns null at the end as well as on error; only errno, cleared beforehand, tells
    // them apart.
    const bool failed = readdir(dir) == nullptr && errno != 0;
    const int error = errno;
    closedir(dir);
    if (failed)
        return std::string(std::strerror(error));
    return std::nullopt;
}

}  // namespace brindle::fs

/*
 * Reads, changes and diagnoses the working directory, which belongs to the whole process.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace brindle::fs {

std::optional<std::string> CurrentDirectory()
{
    std::string buf(PATH_MAX, '\0');
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // Only ERANGE is cured by a larger buffer, doubled from 4096 to 8192 on Linux.
        if (errno != ERANGE)
            return std::nullopt;
        buf.resize(buf.size() * 2);
    }
    // Drops the zero padding after the path.
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

bool ChangeDirectory(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

std::optional<std::string> CurrentDirectoryReadProblem()
{
    DIR* dir = opendir(".");
    if (!dir)
        return std::string(std::strerror(errno));
    // The first read fails too where the open is allowed but the listing is not.
    errno = 0;
    const bool failed = readdir(dir) == nullptr && errno != 0;
    // Saved before closedir, which may overwrite errno.
    const int error = errno;
    closedir(dir);
    if (failed)
        return std::string(std::strerror(error));
    return std::nullopt;
}

// Not an open descriptor: each *at call resolves it afresh, so it follows ChangeDirectory and must
// not be closed.
int CurrentDirectoryFd() { return AT_FDCWD; }

}  // namespace brindle::fs

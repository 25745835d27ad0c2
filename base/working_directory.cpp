#include "base/working_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/fs.h"

namespace brindle {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

// A directory may be entered where it may be searched, as a change of directory allows,
// though it cannot be read: its names cannot be listed then, but a name in it can still
// be opened.
int OpenDirectoryAt(int at, const char* path)
{
    const int fd = openat(at, path, kDirectoryFlags);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

HeldDirectory::HeldDirectory(int fd) : fd_(fd)
{
    struct stat st {};
    if (fd_ >= 0 && fstat(fd_, &st) == 0)
        id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

HeldDirectory::~HeldDirectory()
{
    if (fd_ >= 0)
        close(fd_);
}

std::optional<std::string> HeldDirectory::Path() const { return fs::PathOf(fd_); }

WorkingDirectory::WorkingDirectory()
    : current_(std::make_shared<const HeldDirectory>(OpenDirectoryAt(AT_FDCWD, ".")))
{
}

bool WorkingDirectory::Enter(const std::string& path)
{
    if (path.empty())
        return false;
    const std::shared_ptr<const HeldDirectory> from = Hold();
    const int fd = OpenDirectoryAt(from->Fd() >= 0 ? from->Fd() : AT_FDCWD, path.c_str());
    if (fd < 0)
        return false;
    auto entered = std::make_shared<const HeldDirectory>(fd);
    const std::lock_guard lock(lock_);
    current_ = std::move(entered);
    return true;
}

int WorkingDirectory::Fd() const { return Hold()->Fd(); }

DirectoryId WorkingDirectory::Id() const { return Hold()->Id(); }

std::optional<std::string> WorkingDirectory::Path() const { return Hold()->Path(); }

std::shared_ptr<const HeldDirectory> WorkingDirectory::Hold() const
{
    const std::lock_guard lock(lock_);
    return current_;
}

}  // namespace brindle

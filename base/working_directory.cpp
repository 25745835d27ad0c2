#include "base/working_directory.h"

#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace brindle {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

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
    : current_(std::make_shared<const HeldDirectory>(open(".", kDirectoryFlags)))
{
}

bool WorkingDirectory::Enter(const std::string& path)
{
    if (path.empty())
        return false;
    const std::shared_ptr<const HeldDirectory> from = Hold();
    const int fd = openat(from->Fd() >= 0 ? from->Fd() : AT_FDCWD, path.c_str(), kDirectoryFlags);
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

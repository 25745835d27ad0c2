#include "app/old_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"

namespace brindle {
namespace {

// How the old files were named and how each began.
constexpr std::string_view kNamePrefix = "listing-";
constexpr unsigned kSlots = 16;
constexpr char kMagic[8] = {'B', 'R', 'N', 'D', 'L', 'S', 'T', '\n'};

// "listing-0" to "listing-15", written as the old version wrote them.
bool IsOldListingName(std::string_view name)
{
    if (name.substr(0, kNamePrefix.size()) != kNamePrefix)
        return false;
    const std::string_view number = name.substr(kNamePrefix.size());
    if (number.empty() || number.size() > 2 || (number.size() > 1 && number[0] == '0'))
        return false;
    unsigned slot = 0;
    for (const char c : number) {
        if (c < '0' || c > '9')
            return false;
        slot = slot * 10 + static_cast<unsigned>(c - '0');
    }
    return slot < kSlots;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A regular file of the user's, not a link, that begins with the old magic.
bool IsOldListing(int dirFd, const char* name, struct stat& st)
{
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
        return false;
    const Fd file(openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!file.Ok() || fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !SameFile(opened, st))
        return false;
    char head[sizeof kMagic];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = read(file.Get(), head + got, sizeof head - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

std::string CacheHome()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const std::string home = fs::HomeDirectory();
    return home.empty() ? std::string() : home + "/.cache";
}

}  // namespace

void RemoveOldListings(OwnDeletionLog& own)
{
    const std::string home = CacheHome();
    if (home.empty())
        return;
    const Fd parent(open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Ok())
        return;
    // The folder itself is never followed: a link there leads to something not ours.
    const Fd folder(
        openat(parent.Get(), "brindle", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderSt {};
    if (!folder.Ok() || fstat(folder.Get(), &folderSt) != 0 || folderSt.st_uid != geteuid())
        return;

    // The names first, removed after: a stream read while its directory changes may skip.
    std::vector<std::string> names;
    {
        const int streamFd = dup(folder.Get());
        if (streamFd < 0)
            return;
        DIR* stream = fdopendir(streamFd);
        if (!stream) {
            close(streamFd);
            return;
        }
        while (const dirent* e = readdir(stream)) {
            if (IsOldListingName(e->d_name))
                names.emplace_back(e->d_name);
        }
        closedir(stream);
    }
    for (const std::string& name : names) {
        struct stat st {};
        if (!IsOldListing(folder.Get(), name.c_str(), st))
            continue;
        // Only the very file that was looked at, as every deletion of the program.
        const std::optional<fs::SeenFile> seen = fs::SeeFile(folder.Get(), name);
        if (seen && seen->Inode == static_cast<std::uint64_t>(st.st_ino))
            fs::DeleteSeenFile(folder.Get(), name, *seen, own);
    }

    // Removed only when nothing is left in it, and only while the name still stands for
    // the folder read.
    fs::RemoveEmptyDirectory(parent.Get(), "brindle",
                             {static_cast<std::uint64_t>(folderSt.st_dev),
                              static_cast<std::uint64_t>(folderSt.st_ino)});
}

}  // namespace brindle

#include "base/fs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "base/fs_internal.h"

namespace brindle::fs {

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;  // nothing taken and no reason given: trying again would spin
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    // O_NONBLOCK: a named pipe at that path fails at once instead of waiting for a reader.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return close(fd) == 0 && ok;
}

namespace {

constexpr std::string_view kTemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporarySuffix = 6;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A replace holds a lock on its temporary from creation to rename, so a temporary that
// can be locked belongs to a replace that died. Only this user's plain files are taken.
void RemoveStaleTemporaries(int dirFd, std::string_view base)
{
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (const dirent* e = readdir(dir)) {
        if (!IsReplaceTemporaryOf(e->d_name, base))
            continue;
        FileDescriptor fd(
            openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        struct stat now {};
        if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || st.st_nlink != 1 || flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, now))
            unlinkat(dirFd, e->d_name, 0);
    }
    closedir(dir);
}

// attempt tells the tries of one replace apart.
std::string RandomSuffix(unsigned attempt)
{
    unsigned char random[kTemporarySuffix] = {};
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // No entropy yet: the clock, the process, the thread and the attempt still make
        // clashes rare, and O_EXCL makes them harmless.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = (static_cast<unsigned long long>(now.tv_sec) * 1'000'000'000ull +
                                  static_cast<unsigned long long>(now.tv_nsec)) *
                                     2654435761u ^
                                 static_cast<unsigned long long>(getpid()) << 20 ^
                                 static_cast<unsigned long long>(gettid()) << 40 ^ attempt;
        for (auto& r : random) {
            r = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string suffix;
    for (unsigned char r : random)
        suffix.push_back(kTemporaryAlphabet[r % kTemporaryAlphabet.size()]);
    return suffix;
}

// Creates and locks a fresh temporary beside base; -1 when none can be made.
int CreateTemporary(int dirFd, const std::string& base, unsigned mode, std::string& name)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = base + std::string(kReplaceMarker) + RandomSuffix(attempt);
        const int fd =
            openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another process's cleanup may have taken it for stale between the open and
        // the lock; then it is gone, and a new one is made.
        struct stat mine {};
        struct stat there {};
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &mine) == 0 &&
            fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(mine, there))
            return fd;
        close(fd);
    }
    return -1;
}

}  // namespace

bool IsReplaceTemporaryOf(std::string_view entry, std::string_view base)
{
    // The marker makes the name one that only a replace gives: a copy a user made
    // ("Brindle.reg.Backup", "Brindle.reg.bak001") is never taken for a leftover.
    if (entry.size() != base.size() + kReplaceMarker.size() + kTemporarySuffix ||
        entry.substr(0, base.size()) != base ||
        entry.substr(base.size(), kReplaceMarker.size()) != kReplaceMarker)
        return false;
    return entry.substr(base.size() + kReplaceMarker.size()).find_first_not_of(kTemporaryAlphabet) ==
           std::string_view::npos;
}

int TryReplaceFile(const std::string& path, std::string_view bytes, unsigned newMode)
{
    // What failed is told by its errno, taken before the temporary is removed.
    const auto failed = [](int error) { return error != 0 ? error : EIO; };
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return EINVAL;
    FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return failed(errno);
    RemoveStaleTemporaries(dirFd.get(), base);

    struct stat old {};
    const bool replacing =
        fstatat(dirFd.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    std::string temp;
    FileDescriptor fd(CreateTemporary(dirFd.get(), base, replacing ? 0600 : newMode, temp));
    if (fd.get() < 0)
        return failed(errno);
    struct stat made {};
    if (fstat(fd.get(), &made) != 0) {
        const int error = failed(errno);
        unlinkat(dirFd.get(), temp.c_str(), 0);
        return error;
    }
    if (replacing) {
        // The owner first: a change of owner clears the set-id bits that the mode restores.
        // Where the owner cannot be given back (not root), the file stays the saver's.
        if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
            fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        }
        // The mode is promised: a file that cannot be given it replaces nothing, unless it
        // has it already (a file system whose modes are fixed refuses any change).
        struct stat now {};
        if (fchmod(fd.get(), old.st_mode & 07777) != 0) {
            const int error = failed(errno);
            if (fstat(fd.get(), &now) != 0 || (now.st_mode & 07777) != (old.st_mode & 07777)) {
                unlinkat(dirFd.get(), temp.c_str(), 0);
                return error;
            }
        }
    } else if (geteuid() == 0) {
        struct stat owner {};
        if (fstat(dirFd.get(), &owner) == 0 && owner.st_uid != 0 &&
            fchown(fd.get(), owner.st_uid, owner.st_gid) != 0) {
        }
    }
    int error = WriteAll(fd.get(), bytes);
    if (error == 0 && fsync(fd.get()) != 0)
        error = failed(errno);
    if (error == 0 && renameat(dirFd.get(), temp.c_str(), dirFd.get(), base.c_str()) != 0)
        error = failed(errno);
    if (error != 0) {
        unlinkat(dirFd.get(), temp.c_str(), 0);
        return error;
    }
    fsync(dirFd.get());
    return 0;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, unsigned newMode)
{
    return TryReplaceFile(path, bytes, newMode) == 0;
}

std::optional<std::string> FollowLinks(const std::string& path)
{
    std::string current = path;
    // As many as the kernel follows before it calls it a loop.
    for (int hop = 0; hop <= 40; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1,
                           '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() == '/') {
            current = target;
        } else {
            const std::size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                      target;
        }
    }
    return std::nullopt;
}

bool IsWritableDirectory(const std::string& dir)
{
    struct stat st {};
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(dir.c_str(), W_OK | X_OK) == 0;
}

bool MakeDirectories(const std::string& dir, unsigned mode)
{
    if (dir.empty())
        return false;
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (!partial.empty() && mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 &&
            errno != EEXIST)
            return false;
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace brindle::fs

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace brindle {

// A directory as the file system knows it, whatever path led there.
struct DirectoryId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator==(const DirectoryId&) const = default;
};

// A directory held open by its descriptor, closed with the last holder.
class HeldDirectory {
public:
    explicit HeldDirectory(int fd);
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    int Fd() const { return fd_; }
    DirectoryId Id() const { return id_; }
    // Absolute, as the kernel names the directory now (a rename since shows); nullopt
    // once it has been removed.
    std::optional<std::string> Path() const;

private:
    int fd_;
    DirectoryId id_;
};

// The directory the program lists and works in: what the process's current directory
// was to the Windows form. It is held open, and the process's own working directory is
// never changed: every name is looked up, read, stated and deleted relative to this
// descriptor, so a directory renamed, or swapped for a link, while it is listed
// redirects nothing. The UI thread enters; any thread may take a hold of it.
class WorkingDirectory {
public:
    // The process's working directory at this moment.
    WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

    // Opens path (absolute, or relative to this directory) and makes it this directory.
    // False, with nothing changed, when it cannot be opened as a directory.
    bool Enter(const std::string& path);
    // For the ...At operations; -1 when not even the start directory could be opened.
    int Fd() const;
    DirectoryId Id() const;
    std::optional<std::string> Path() const;
    // The directory as it is now, kept open for the holder whatever Enter does meanwhile.
    std::shared_ptr<const HeldDirectory> Hold() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const HeldDirectory> current_;
};

}  // namespace brindle

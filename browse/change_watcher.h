#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>

namespace brindle {

// The watcher thread's routine: watches the current directory and raises
// PendingRefresh at most once per cycle of at most 150 ms; moves its watch when
// DirectoryChanged is raised and ends when StopWatcher is set. Returns 0.
int ChangeWatcherMain();

inline constexpr int kWatchCycleMs = 150;

// Counts the watcher's finished cycles, so that a test can tell that a change had its
// chance to be reported.
extern std::atomic<unsigned> WatcherCycles;

// The Windows form asked for 16500 bytes, but only as a first commit of a stack that
// grows to 1 MiB; a Linux thread stack never grows, so a fixed small one is given.
inline constexpr std::size_t kWindowsWatcherStack = 16500;
inline constexpr std::size_t kWatcherStackBytes = 256 * 1024;

// An inotify watch of the current directory: files created, deleted, moved in or out,
// or written; nothing about sub-directories.
class DirectoryWatch {
public:
    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Drops the previous watch and watches the current directory as it is now.
    void WatchCurrentDirectory();
    // Waits at most one cycle. True when changes came in; all that were waiting are
    // taken at once, so however many there were, they count once.
    bool WaitForChange();

private:
    void Unwatch();
    bool Drain();

    int fd_;
    int wd_ = -1;
};

// Owns the watcher thread; joins it on destruction (it ends within one cycle of
// StopWatcher, so this never waits long).
class ChangeWatcherThread {
public:
    ChangeWatcherThread() = default;
    ~ChangeWatcherThread();
    ChangeWatcherThread(const ChangeWatcherThread&) = delete;
    ChangeWatcherThread& operator=(const ChangeWatcherThread&) = delete;

    bool Start();
    void Join();
    bool Running() const { return started_; }

private:
    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace brindle

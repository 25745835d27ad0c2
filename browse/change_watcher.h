#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "base/fs.h"
#include "base/shared_state.h"

struct inotify_event;

namespace brindle {

// What the first watch came to: whether it is in place.
struct FirstWatch {
    bool Watching = false;
};

// The hand-over of the first watch's outcome from the watcher thread.
struct FirstWatchSignal {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;
    FirstWatch Outcome;
    // The first watch takes the names' changes alone until WritesReleased: a watch for
    // writes makes the kernel mark every name of the directory it has in memory, under
    // the directory's own lock (25 ms for 320000 names), which would hold up the start.
    bool WritesLater = false;
    bool WritesReleased = false;
    // Whoever released them waits for them: they are then watched at once, not only on
    // the processor time others leave.
    bool WritesAwaited = false;
    // The writes are watched too, or never will be (the thread ended or never began).
    bool WritesDone = false;
};

// The watcher thread's routine: watches the current directory and raises
// PendingRefresh at most once per cycle of at most 150 ms; moves its watch when
// DirectoryChanged is raised and ends when StopWatcher is set. Returns 0. With first,
// tells it (and wakes its waiters) once the first watch is in place, or could not be.
int ChangeWatcherMain(SharedState& shared, FirstWatchSignal* first = nullptr);

inline constexpr int kWatchCycleMs = 150;

// The Windows form asked for 16500 bytes, but only as a first commit of a stack that
// grows to 1 MiB; a Linux thread stack never grows, so a fixed small one is given.
inline constexpr std::size_t kWindowsWatcherStack = 16500;
inline constexpr std::size_t kWatcherStackBytes = 256 * 1024;

// An inotify watch of the current directory: files created, deleted, moved in or out,
// or written; nothing about sub-directories.
// With an OwnDeletionLog, the deletions the program announced there are not changes.
class DirectoryWatch {
public:
    explicit DirectoryWatch(OwnDeletionLog* own = nullptr);
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Drops the previous watch and watches dir, which the caller keeps open meanwhile;
    // without writes, only names created, deleted and moved until WatchWrites.
    void Watch(const HeldDirectory& dir, bool writes = true);
    // Adds the writes to the watch in place.
    void WatchWrites();
    bool Watching() const { return wd_ >= 0; }
    // Waits at most one cycle. True when changes came in; all that were waiting are
    // taken at once, so however many there were, they count once.
    bool WaitForChange();

private:
    void Unwatch();
    bool Drain();
    bool IsOwnDeletion(const inotify_event& e) const;

    int fd_;
    int wd_ = -1;
    std::string held_;  // what wd_ watches, as inotify was given it
    OwnDeletionLog* own_;
    std::optional<DirectoryId> dir_;  // what wd_ watches, when it could be told
};

// What the watcher thread is started with.
struct WatcherStart {
    SharedState* Shared = nullptr;
    FirstWatchSignal* First = nullptr;
};

// Owns the watcher thread; joins it on destruction (it ends within one cycle of
// StopWatcher, so this never waits long).
class ChangeWatcherThread {
public:
    // Watches shared's current directory, raises its PendingRefresh, and follows its
    // DirectoryChanged and StopWatcher; shared outlives the thread.
    explicit ChangeWatcherThread(SharedState& shared) : shared_(shared) {}
    ~ChangeWatcherThread();
    ChangeWatcherThread(const ChangeWatcherThread&) = delete;
    ChangeWatcherThread& operator=(const ChangeWatcherThread&) = delete;

    // Returns once the thread watches the current directory (or found it cannot), so
    // that every change from then on is reported.
    bool Start();
    // Starts the thread and returns at once; WaitUntilWatching then waits for the watch.
    // With writesLater, the first watch takes the writes to files only from
    // ReleaseWrites on (the names' changes at once): for a start that lists names alone.
    bool Launch(bool writesLater = false);
    // From now on the first watch takes writes too; also done when the thread ends. With
    // wait, returns once they are watched (or cannot be), for a listing that reads files.
    void ReleaseWrites(bool wait = false);
    // After Launch: what the first watch came to, once it is in place or could not be.
    // Any thread may wait.
    const FirstWatch& WaitUntilWatching();
    void Join();
    bool Running() const { return started_; }

private:
    SharedState& shared_;
    pthread_t thread_{};
    bool started_ = false;
    FirstWatchSignal first_;
    WatcherStart start_;
};

}  // namespace brindle

#include "browse/change_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"

namespace brindle {
namespace {

constexpr std::uint32_t kNamesMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::uint32_t kWatchMask = kNamesMask | IN_MODIFY;

void* ThreadEntry(void* start)
{
    const auto* s = static_cast<const WatcherStart*>(start);
    ChangeWatcherMain(*s->Shared, s->First);
    return nullptr;
}

// Widens the watch to the files' writes on a thread of its own that runs only on idle
// processor time: the kernel then marks every name of the directory it holds in memory
// (25 ms at 320000 names), which on two processors would hold up the first screen.
void WatchWritesWhenIdle(DirectoryWatch& watch)
{
    try {
        std::thread([&watch] {
            fs::RunThisThreadWhenIdle();
            watch.WatchWrites();
        }).join();
    } catch (const std::system_error&) {
        watch.WatchWrites();
    }
}

}  // namespace

DirectoryWatch::DirectoryWatch(OwnDeletionLog* own)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), own_(own)
{
}

DirectoryWatch::~DirectoryWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

void DirectoryWatch::Watch(const HeldDirectory& dir, bool writes)
{
    Unwatch();
    if (fd_ < 0 || dir.Fd() < 0)
        return;
    // The descriptor's own entry names the very directory held, whatever its path is now.
    held_ = "/proc/self/fd/" + std::to_string(dir.Fd());
    wd_ = inotify_add_watch(fd_, held_.c_str(), writes ? kWatchMask : kNamesMask);
    if (wd_ < 0)
        return;
    if (const std::optional<fs::DirectoryStamp> stamp = fs::StampOf(dir.Fd()))
        dir_ = DirectoryId{stamp->Device, stamp->Inode};
}

void DirectoryWatch::WatchWrites()
{
    if (fd_ < 0 || wd_ < 0)
        return;
    // The same directory held open meanwhile, so the same watch, its mask widened.
    const int wd = inotify_add_watch(fd_, held_.c_str(), kWatchMask);
    if (wd != wd_ && wd >= 0)
        inotify_rm_watch(fd_, wd);
}

void DirectoryWatch::Unwatch()
{
    if (fd_ >= 0 && wd_ >= 0)
        inotify_rm_watch(fd_, wd_);
    wd_ = -1;
    dir_.reset();
}

bool DirectoryWatch::WaitForChange()
{
    if (fd_ < 0) {
        usleep(kWatchCycleMs * 1000);
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kWatchCycleMs) <= 0)
        return false;
    return Drain();
}

bool DirectoryWatch::Drain()
{
    bool changed = false;
    alignas(inotify_event) char buf[4096];
    while (true) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t off = 0; off < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
            off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                changed = true;
                continue;
            }
            // Sub-directories and a watch given up when the user moved on are not news.
            if (wd_ < 0 || e->wd != wd_ || (e->mask & (IN_ISDIR | IN_IGNORED)))
                continue;
            if ((e->mask & IN_DELETE) && IsOwnDeletion(*e))
                continue;
            if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY))
                changed = true;
        }
    }
    return changed;
}

bool DirectoryWatch::IsOwnDeletion(const inotify_event& e) const
{
    if (!own_ || !dir_ || e.len == 0)
        return false;
    return own_->TakeDeletion(*dir_, std::string_view(e.name, strnlen(e.name, e.len)));
}

int ChangeWatcherMain(SharedState& shared, FirstWatchSignal* first)
{
    // Deletions are announced to the log only while this thread can take their events.
    struct Attachment {
        explicit Attachment(OwnDeletionLog& log) : Log(log) { Log.Attach(); }
        ~Attachment() { Log.Detach(); }
        OwnDeletionLog& Log;
    } attachment(shared.OwnDeletions);
    DirectoryWatch watch(&shared.OwnDeletions);
    // The directory watched stays open while it is watched: its events are its own.
    std::shared_ptr<const HeldDirectory> watched;
    const auto watchCurrent = [&](bool writes) {
        watched = shared.Directory.Hold();
        watch.Watch(*watched, writes);
    };
    while (true) {
        bool writesLater = false;
        if (first) {
            const std::lock_guard<std::mutex> lock(first->Lock);
            writesLater = first->WritesLater;
        }
        watchCurrent(!writesLater);
        if (first) {
            {
                const std::lock_guard<std::mutex> lock(first->Lock);
                first->Outcome = FirstWatch{watch.Watching()};
                first->Done = true;
            }
            first->Changed.notify_all();
            if (writesLater) {
                // The names' events wait in the queue meanwhile, and count then.
                std::unique_lock<std::mutex> lock(first->Lock);
                first->Changed.wait(lock, [first] { return first->WritesReleased; });
                const bool awaited = first->WritesAwaited;
                lock.unlock();
                if (shared.StopWatcher.load() == 0) {
                    if (awaited)
                        watch.WatchWrites();
                    else
                        WatchWritesWhenIdle(watch);
                }
            }
            {
                const std::lock_guard<std::mutex> lock(first->Lock);
                first->WritesDone = true;
            }
            first->Changed.notify_all();
            first = nullptr;
        }
        while (true) {
            // The raise belongs to the pass, so that a pass ended means its change counted.
            const std::uint64_t pass = shared.OwnDeletions.BeginPass();
            if (watch.WaitForChange())
                shared.PendingRefresh.fetch_add(1);
            shared.OwnDeletions.EndPass(pass);
            if (shared.StopWatcher.load() != 0)
                return 0;
            if (shared.DirectoryChanged.load() != 0) {
                shared.DirectoryChanged.store(0);
                break;
            }
        }
    }
}

ChangeWatcherThread::~ChangeWatcherThread()
{
    if (started_)
        shared_.StopWatcher.store(1);
    ReleaseWrites();
    Join();
}

void ChangeWatcherThread::ReleaseWrites(bool wait)
{
    std::unique_lock<std::mutex> lock(first_.Lock);
    if (wait)
        first_.WritesAwaited = true;
    first_.WritesReleased = true;
    first_.Changed.notify_all();
    if (wait && started_)
        first_.Changed.wait(lock, [this] { return first_.WritesDone; });
}

bool ChangeWatcherThread::Start()
{
    if (!Launch())
        return false;
    WaitUntilWatching();
    return true;
}

bool ChangeWatcherThread::Launch(bool writesLater)
{
    if (started_)
        return true;
    {
        const std::lock_guard<std::mutex> lock(first_.Lock);
        first_.Done = false;
        first_.Outcome = FirstWatch{};
        first_.WritesLater = writesLater;
        first_.WritesReleased = !writesLater;
        first_.WritesAwaited = false;
        first_.WritesDone = false;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setstacksize(&attr, kWatcherStackBytes);
        start_ = {&shared_, &first_};
        started_ = pthread_create(&thread_, &attr, ThreadEntry, &start_) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!started_) {
        // Nothing will watch: nobody waits for it.
        {
            const std::lock_guard<std::mutex> lock(first_.Lock);
            first_.Done = true;
            first_.WritesDone = true;
        }
        first_.Changed.notify_all();
    }
    return started_;
}

const FirstWatch& ChangeWatcherThread::WaitUntilWatching()
{
    std::unique_lock<std::mutex> lock(first_.Lock);
    first_.Changed.wait(lock, [this] { return first_.Done; });
    return first_.Outcome;
}

void ChangeWatcherThread::Join()
{
    if (!started_)
        return;
    // A thread still waiting to watch writes would never end.
    ReleaseWrites();
    pthread_join(thread_, nullptr);
    started_ = false;
}

}  // namespace brindle

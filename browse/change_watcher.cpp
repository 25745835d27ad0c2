#include "browse/change_watcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "app/fs.h"
#include "app/shared_state.h"

namespace brindle {
namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_ONLYDIR | IN_EXCL_UNLINK;

class Inotify {
public:
    Inotify() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Inotify()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    // Opens the watch on the current directory, dropping the previous one.
    void WatchCurrentDirectory()
    {
        Unwatch();
        if (fd_ < 0)
            return;
        const auto dir = fs::CurrentDirectory();
        if (dir)
            wd_ = inotify_add_watch(fd_, dir->c_str(), kWatchMask);
    }

    void Unwatch()
    {
        if (fd_ >= 0 && wd_ >= 0)
            inotify_rm_watch(fd_, wd_);
        wd_ = -1;
    }

    // Waits at most one cycle; true when a change of the watched directory came in.
    bool WaitForChange()
    {
        if (fd_ < 0) {
            usleep(kWatchCycleMs * 1000);
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, kWatchCycleMs);
        if (ready <= 0)
            return false;
        return Drain();
    }

private:
    bool Drain()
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
                if (e->wd != wd_ || wd_ < 0 || (e->mask & (IN_ISDIR | IN_IGNORED)))
                    continue;
                if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY))
                    changed = true;
            }
        }
        return changed;
    }

    int fd_;
    int wd_ = -1;
};

void* ThreadEntry(void*)
{
    ChangeWatcherMain();
    return nullptr;
}

}  // namespace

std::atomic<unsigned> WatcherCycles{0};

int ChangeWatcherMain()
{
    Inotify watch;
    while (true) {
        watch.WatchCurrentDirectory();
        while (true) {
            if (watch.WaitForChange())
                Shared.PendingRefresh.fetch_add(1);
            WatcherCycles.fetch_add(1);
            if (Shared.StopWatcher.load() != 0)
                return 0;
            if (Shared.DirectoryChanged.load() != 0) {
                Shared.DirectoryChanged.store(0);
                break;
            }
        }
    }
}

ChangeWatcherThread::~ChangeWatcherThread()
{
    if (started_)
        Shared.StopWatcher.store(1);
    Join();
}

bool ChangeWatcherThread::Start()
{
    if (started_)
        return true;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, kWatcherStackBytes);
    started_ = pthread_create(&thread_, &attr, ThreadEntry, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return started_;
}

void ChangeWatcherThread::Join()
{
    if (!started_)
        return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

}  // namespace brindle

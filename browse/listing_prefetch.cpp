#include "browse/listing_prefetch.h"

#include <ctime>
#include <new>
#include <system_error>
#include <utility>

#include "base/fs.h"
#include "browse/change_watcher.h"

namespace brindle {

ListingPrefetch::ListingPrefetch() = default;

ListingPrefetch::~ListingPrefetch() { Discard(); }

void ListingPrefetch::Open(const SharedState& shared, unsigned leaveFree)
{
    opened_ = std::make_unique<fs::OpenDirectory>(shared.Directory.Fd());
    opened_->Prepare(leaveFree);
}

bool ListingPrefetch::Start(SharedState& shared, ChangeWatcherThread* watcher)
{
    // Opened by Open for this start (the directory is not looked up again: that would
    // wait for the watch being set up).
    std::unique_ptr<fs::OpenDirectory> dir = std::move(opened_);
    Discard();
    // Kept also when nothing can be begun: the take still waits for the watch.
    watcher_ = watcher;
    if (!dir)
        dir = std::make_unique<fs::OpenDirectory>(shared.Directory.Fd());
    if (!dir->Ok() || !fs::StampOf(dir->Fd()))
        return false;
    dir_ = std::move(dir);
    shared_ = &shared;
    directory_ = shared.Directory.Id();
    settings_ = shared.FilterSettings;
    pendingAtStart_ = shared.PendingRefresh.load();
    listing_ = DirectoryListing{};
    listed_ = false;
    early_.reset();
    asked_ = false;
    taken_ = false;
    // The date stage's local time reads the time zone once; here, not beside a front end
    // that may be changing the environment.
    tzset();
    try {
        thread_ = std::thread([this] {
            // Read under the watch: a change from then on is reported, one before it is in
            // what is read.
            if (watcher_)
                watcher_->WaitUntilWatching();
            std::shared_ptr<const void> leftovers;
            try {
                shared_->DirectoryListings.fetch_add(1);
                listing_ =
                    ListOpenDirectory(*dir_, settings_, earlyTics_, [this](EarlyListing&& early) {
                        std::unique_lock<std::mutex> lock(lock_);
                        early_ = std::move(early);
                        lock.unlock();
                        listedChanged_.notify_all();
                        if (holdAfterBeginning_) {
                            lock.lock();
                            listedChanged_.wait(lock, [this] { return asked_; });
                        }
                    });
                leftovers = std::move(listing_.Leftovers);
                // Closed before the hand-over, after which the watch is widened to the
                // files' writes: the kernel then holds the directory while it marks every
                // name it has in memory (50 ms at 320000 names on two processors), and a
                // close meanwhile would spin for as long, taking a processor from the
                // front end. What was read is freed later, once the list is shown.
                dir_->Close();
            } catch (const std::bad_alloc&) {
                // No listing without memory, here or anywhere: as on every worker.
                fs::EndForLackOfMemory();
            }
            {
                const std::lock_guard<std::mutex> lock(lock_);
                listed_ = true;
            }
            listedChanged_.notify_all();
            // Freed while the front end shows the list, on what processor time it leaves.
            fs::RunThisThreadWhenIdle();
            leftovers.reset();
            dir_.reset();
        });
    } catch (const std::system_error&) {
        // No thread: the first listing is then made where it always was, once watched.
        dir_.reset();
        return false;
    }
    return true;
}

void ListingPrefetch::MarkAsked()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        asked_ = true;
    }
    listedChanged_.notify_all();
}

void ListingPrefetch::Join()
{
    MarkAsked();
    if (thread_.joinable())
        thread_.join();
    dir_.reset();
}

void ListingPrefetch::WaitUntilListed()
{
    if (!thread_.joinable())
        return;
    MarkAsked();
    std::unique_lock<std::mutex> lock(lock_);
    listedChanged_.wait(lock, [this] { return listed_; });
}

bool ListingPrefetch::StillHolds(bool begun, std::int32_t pending,
                                 const FilterSettings& settings) const
{
    // The directory held, not looked up: a look-up would wait for a watch being set up.
    return begun && pending == pendingAtStart_ && settings == settings_ && shared_ &&
           shared_->Directory.Id() == directory_;
}

std::optional<EarlyListing> ListingPrefetch::TakeEarly(std::int32_t pending,
                                                       const FilterSettings& settings)
{
    if (!Running())
        return std::nullopt;
    std::optional<EarlyListing> early;
    {
        std::unique_lock<std::mutex> lock(lock_);
        listedChanged_.wait(lock, [this] { return listed_ || early_; });
        if (!listed_)
            early = std::move(early_);
        early_.reset();
        asked_ = true;
    }
    listedChanged_.notify_all();
    if (!StillHolds(true, pending, settings))
        early.reset();
    return early;
}

std::optional<DirectoryListing> ListingPrefetch::Take(std::int32_t pending,
                                                      const FilterSettings& settings)
{
    const bool begun = Running();
    WaitUntilListed();
    // The thread may still be freeing what it used: it is joined later, by the next
    // Start, Discard or the end.
    taken_ = true;
    std::optional<DirectoryListing> result;
    if (StillHolds(begun, pending, settings))
        result = std::move(listing_);
    listing_ = DirectoryListing{};
    if (watcher_) {
        // The listing the caller makes instead is made under the whole watch, writes
        // included; the one handed over is names alone, which the names' watch covers.
        if (!result) {
            watcher_->WaitUntilWatching();
            watcher_->ReleaseWrites(true);
        } else
            watcher_->ReleaseWrites();
    }
    watcher_ = nullptr;
    return result;
}

void ListingPrefetch::Discard()
{
    Join();
    opened_.reset();
    if (watcher_)
        watcher_->ReleaseWrites();
    watcher_ = nullptr;
    listing_ = DirectoryListing{};
    early_.reset();
}

}  // namespace brindle

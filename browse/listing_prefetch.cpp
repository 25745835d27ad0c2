#include "browse/listing_prefetch.h"

#include <ctime>
#include <new>
#include <system_error>
#include <utility>

#include "base/fs.h"
#include "browse/change_watcher.h"
#include "browse/listing_cache.h"
#include "settings/tic_filter.h"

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
    // A tic rewritten in place leaves the directory's stamp as it was: a listing that
    // reads tics waits for the watch. Names alone are read before it, when the stamp
    // taken now is settled (a change from now on then moves it); the watch then waits
    // until the listing is taken (it would hold up the reading, and its setting up takes
    // a processor for some milliseconds that a front end's start wants) and reports a
    // change should the stamp have moved meanwhile.
    heldStamp_.reset();
    held_ = false;
    if (watcher_) {
        heldStamp_ = fs::StampOf(dir_->Fd());
        if (TicFilter(settings_).LooksAtTics() || !heldStamp_ || !fs::StampSettled(*heldStamp_))
            heldStamp_.reset();
        held_ = heldStamp_.has_value();
        if (held_)
            watcher_->HoldFirstWatch(*heldStamp_);
    }
    // The date stage's local time reads the time zone once; here, not beside a front end
    // that may be changing the environment.
    tzset();
    // Only a listing read before the watch, of names alone under a settled stamp, is kept
    // or taken from the cache: the stamp then stands for every name in it.
    std::optional<fs::DirectoryStamp> cacheStamp;
    cacheDirectory_.clear();
    if (held_ && ListingCacheUsable(dir_->Fd(), *heldStamp_)) {
        cacheDirectory_ = ListingCacheDirectory();
        if (!cacheDirectory_.empty())
            cacheStamp = heldStamp_;
    }
    try {
        thread_ = std::thread([this, waitForWatch = watcher_ && !held_, cacheStamp] {
            if (waitForWatch)
                watcher_->WaitUntilWatching();
            std::optional<CachedListing> cached;
            DirectoryListing listing;
            std::string payload;
            try {
                if (cacheStamp)
                    cached = LoadCachedListing(cacheDirectory_, *cacheStamp);
                if (cached)
                    listing = std::move(cached->Listing);
            } catch (const std::bad_alloc&) {
                cached.reset();
            }
            if (!cached) {
                shared_->DirectoryListings.fetch_add(1);
                listing = ListOpenDirectory(*dir_, settings_);
                try {
                    if (cacheStamp && listing.Entries.size() >= kCachedListingEntries)
                        payload = ListingPayload(listing);
                } catch (const std::bad_alloc&) {
                    payload.clear();
                }
            }
            const int ticCount = listing.TicCount;
            HandOver(std::move(listing));
            if (cached || !payload.empty()) {
                // What follows is for later starts and for the check: nobody waits for it.
                fs::LowerThreadPriority();
                try {
                    KeepCached(*cacheStamp, cached ? std::optional<std::uint64_t>(cached->Sum) : std::nullopt,
                               payload, ticCount);
                } catch (const std::bad_alloc&) {
                    // A listing from the cache that could not be checked may be wrong.
                    if (cached && shared_)
                        shared_->PendingRefresh.fetch_add(1);
                }
            }
            // Closed here, after the watch is set up: a close meanwhile would wait for it.
            dir_.reset();
        });
    } catch (const std::system_error&) {
        // No thread: the first listing is then made where it always was, once watched.
        ReleaseWatch();
        dir_.reset();
        return false;
    }
    return true;
}

void ListingPrefetch::HandOver(DirectoryListing listing)
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        listing_ = std::move(listing);
        ready_ = true;
    }
    changed_.notify_all();
}

bool ListingPrefetch::Pause(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(lock_);
    return !changed_.wait_for(lock, delay, [this] { return stop_; });
}

void ListingPrefetch::KeepCached(const fs::DirectoryStamp& stamp,
                                 std::optional<std::uint64_t> cachedSum,
                                 const std::string& payload, int ticCount)
{
    const int fd = dir_->Fd();
    if (!cachedSum) {
        // Nothing changed while it was read: the listing is the directory's under stamp.
        if (fs::StampOf(fd) == stamp)
            SaveCachedListing(cacheDirectory_, stamp, payload, ticCount);
        return;
    }
    // The stamp's word is all the cache had to go on (a link to a directory, say, may
    // lead elsewhere now): once the front end has shown it, the directory is read again,
    // and a listing that is not what the directory holds is reported as a change to be
    // shown, as is one that cannot be checked.
    if (!Pause(kRecheckDelay))
        return;
    std::unique_ptr<fs::OpenDirectory> again = dir_->Reopened();
    if (!again) {
        if (shared_)
            shared_->PendingRefresh.fetch_add(1);
        return;
    }
    // Settled before the reading, and the same after it: then the reading is the
    // directory's under that stamp.
    const std::optional<fs::DirectoryStamp> before = fs::StampOf(again->Fd());
    const bool settled = before && ListingCacheUsable(again->Fd(), *before);
    shared_->DirectoryListings.fetch_add(1);
    const DirectoryListing fresh = ListOpenDirectory(*again, settings_);
    const bool same = settled && fs::StampOf(again->Fd()) == before;
    const std::string now = ListingPayload(fresh);
    const bool differs = ListingSum(now, fresh.TicCount) != *cachedSum;
    if (differs && shared_)
        shared_->PendingRefresh.fetch_add(1);
    // A wrong listing is never left to be given again: replaced, whatever its size, or
    // removed.
    if (same && (differs || *before != stamp))
        SaveCachedListing(cacheDirectory_, *before, now, fresh.TicCount);
    else if (differs)
        ForgetCachedListing(cacheDirectory_, stamp);
}

void ListingPrefetch::Join()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    dir_.reset();
    ReleaseWatch();
    ready_ = false;
    taken_ = false;
    stop_ = false;
}

void ListingPrefetch::ReleaseWatch()
{
    if (held_ && watcher_)
        watcher_->ReleaseFirstWatch();
    held_ = false;
}

std::optional<DirectoryListing> ListingPrefetch::Take(std::int32_t pending,
                                                      const FilterSettings& settings)
{
    const bool begun = Running();
    if (begun) {
        std::unique_lock<std::mutex> lock(lock_);
        changed_.wait(lock, [this] { return ready_; });
        taken_ = true;
    }
    // The thread may go on (keeping the listing in the cache, or checking the one the
    // cache gave), but no longer reads the directory before the watch.
    ReleaseWatch();
    std::optional<DirectoryListing> result;
    // The directory held, not looked up: a look-up would wait for a watch being set up.
    if (begun && pending == pendingAtStart_ && settings == settings_ && shared_ &&
        shared_->Directory.Id() == directory_)
        result = std::move(listing_);
    listing_ = DirectoryListing{};
    // The listing the caller makes instead is made under the watch.
    if (!result && watcher_)
        watcher_->WaitUntilWatching();
    watcher_ = nullptr;
    return result;
}

void ListingPrefetch::Discard()
{
    Join();
    opened_.reset();
    watcher_ = nullptr;
    listing_ = DirectoryListing{};
}

}  // namespace brindle

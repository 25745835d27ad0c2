#pragma once

#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"

namespace brindle {

class ChangeWatcherThread;

// The first listing of the current directory, made on a thread of its own while the front
// end builds itself, so that the two costs overlap. It is handed over only while nothing
// can have changed it: the same directory, the same filter, and no change reported since
// it began. Every change during or after the reading must be reported. Given a watcher
// not yet launched, a listing that reads names only begins at once and the watch waits
// until it is taken or dropped (the watch then reports a change should the directory's
// stamp, settled before the reading, have moved); a listing that reads the tics waits
// for the watch. Without a watcher, start it only once the watch is in place.
// Such a listing of names only, of a large directory, is kept in a cache (listing_cache.h)
// once read, and taken from it at the next start while the directory's stamp is the one
// it was read under. A listing taken from the cache is read again after the hand-over,
// once the front end has had its start, and a difference raises PendingRefresh.
// The thread touches no window, no stdio and nothing shared but its own fields and, after
// the hand-over, PendingRefresh.
class ListingPrefetch {
public:
    ListingPrefetch();
    ~ListingPrefetch();  // joins
    ListingPrefetch(const ListingPrefetch&) = delete;
    ListingPrefetch& operator=(const ListingPrefetch&) = delete;

    // Takes the current directory, shared.FilterSettings and shared.PendingRefresh as
    // they are now and begins listing. False when nothing could be begun; a listing
    // begun before is dropped first. The watcher, when given, is launched right after
    // (never before) for this directory and outlives the listing (until Take or Discard).
    // Opens the current directory for the next Start and sets up its reading: done
    // before the watcher begins its watch, which holds up opens of the directory. The
    // current directory must stay the same until that Start.
    void Open(const SharedState& shared, unsigned leaveFree = 0);
    bool Start(SharedState& shared, ChangeWatcherThread* watcher = nullptr);

    // Waits for the listing and hands it over when it still holds: pending is the value
    // PendingRefresh had when the caller cleared it (exchange(0)), settings the filter
    // now; the current directory must be the one listed. After a hand-over or a refusal
    // nothing is held any more. After a refusal it returns once the watcher's watch is
    // in place, so that the listing the caller makes instead is watched.
    std::optional<DirectoryListing> Take(std::int32_t pending, const FilterSettings& settings);

    // Waits for the thread and drops what it made.
    void Discard();

    // A listing begun and not yet taken.
    bool Running() const { return thread_.joinable() && !taken_; }

private:
    // How long after the hand-over a listing taken from the cache is read again.
    static constexpr std::chrono::milliseconds kRecheckDelay{250};

    void Join();
    void ReleaseWatch();
    void HandOver(DirectoryListing listing);
    // Waits for the delay or a Discard; false for the Discard.
    bool Pause(std::chrono::milliseconds delay);
    // After the hand-over: the listing read (payload, ticCount) kept in the cache, or the
    // one the cache gave (its sum) checked against the directory read again.
    void KeepCached(const fs::DirectoryStamp& stamp, std::optional<std::uint64_t> cachedSum,
                    const std::string& payload, int ticCount);

    std::unique_ptr<fs::OpenDirectory> dir_;
    std::unique_ptr<fs::OpenDirectory> opened_;  // by Open, for the next Start
    DirectoryId directory_;
    ChangeWatcherThread* watcher_ = nullptr;
    // The watcher's first watch waits for this listing, read under this stamp.
    bool held_ = false;
    std::optional<fs::DirectoryStamp> heldStamp_;
    FilterSettings settings_;
    std::int32_t pendingAtStart_ = 0;
    SharedState* shared_ = nullptr;
    std::string cacheDirectory_;  // taken at Start, where the environment may be read
    DirectoryListing listing_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool ready_ = false;  // listing_ is there to be taken
    bool taken_ = false;
    bool stop_ = false;  // Discard: what follows the hand-over is given up
};

}  // namespace brindle

#pragma once

#include <condition_variable>
#include <cstdint>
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
// it began. Every change during or after the reading must be reported: given a watcher
// not yet launched, the reading begins once the watch is in place. Without a watcher,
// start it only once the watch is in place. A watcher launched with its writes for later
// (for a listing of names alone) is told to take them once the listing is taken or
// dropped.
// The thread touches no window, no stdio and nothing shared but its own fields.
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

    // For the Starts to come: a listing of names alone in ranges also gives its
    // beginning, with its first tics tics, as soon as its ranges are read (0: it does not).
    void AskEarly(std::size_t tics) { earlyTics_ = tics; }
    // For tests, which must see the beginning come first however the machine is loaded:
    // once it has given its beginning, the listing waits until the beginning or the
    // listing is asked for (or the listing is dropped).
    void HoldAfterBeginning(bool hold) { holdAfterBeginning_ = hold; }

    // Waits for the beginning of the listing begun, or for the listing, and gives that
    // beginning when it came first and would still be handed over (as Take judges, by
    // pending and settings). The listing itself is still to be taken.
    std::optional<EarlyListing> TakeEarly(std::int32_t pending, const FilterSettings& settings);

    // Waits for the thread and drops what it made.
    void Discard();

    // A listing begun and not yet taken.
    bool Running() const { return thread_.joinable() && !taken_; }

private:
    void Join();
    // Waits until the thread has made its listing; it may still be freeing what it used.
    void WaitUntilListed();
    // Lets a listing held after its beginning go on.
    void MarkAsked();
    // Whether a listing begun, its directory and filter unchanged and nothing reported
    // since it began, still holds.
    bool StillHolds(bool begun, std::int32_t pending, const FilterSettings& settings) const;

    std::unique_ptr<fs::OpenDirectory> dir_;
    std::unique_ptr<fs::OpenDirectory> opened_;  // by Open, for the next Start
    DirectoryId directory_;
    SharedState* shared_ = nullptr;
    ChangeWatcherThread* watcher_ = nullptr;
    FilterSettings settings_;
    std::int32_t pendingAtStart_ = 0;
    DirectoryListing listing_;
    std::size_t earlyTics_ = 0;
    // The listing is made (listing_ is the taker's from then on), or its beginning.
    std::mutex lock_;
    std::condition_variable listedChanged_;
    bool listed_ = false;
    std::optional<EarlyListing> early_;
    bool holdAfterBeginning_ = false;
    bool asked_ = false;  // the beginning or the listing was asked for
    bool taken_ = false;
    std::thread thread_;
};

}  // namespace brindle

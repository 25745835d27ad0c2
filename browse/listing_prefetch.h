#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "base/shared_state.h"
#include "browse/browser_list.h"

namespace brindle {

namespace fs {
class OpenDirectory;
}

// The first listing of the current directory, made on a thread of its own while the front
// end builds itself, so that the two costs overlap. It is handed over only while nothing
// can have changed it: the same directory, the same filter, and no change reported since
// it began. Start it only once the change watcher watches the directory, so that every
// change during or after the reading is reported.
// The thread touches no window, no stdio and nothing shared but its own fields.
class ListingPrefetch {
public:
    ListingPrefetch();
    ~ListingPrefetch();  // joins
    ListingPrefetch(const ListingPrefetch&) = delete;
    ListingPrefetch& operator=(const ListingPrefetch&) = delete;

    // Takes the current directory, shared.FilterSettings and shared.PendingRefresh as
    // they are now and begins listing. False when nothing could be begun; a listing
    // begun before is dropped first.
    bool Start(const SharedState& shared);

    // Waits for the listing and hands it over when it still holds: pending is the value
    // PendingRefresh had when the caller cleared it (exchange(0)), settings the filter
    // now; the current directory must be the one listed. After a hand-over or a refusal
    // nothing is held any more.
    std::optional<DirectoryListing> Take(std::int32_t pending, const FilterSettings& settings);

    // Waits for the thread and drops what it made.
    void Discard();

    bool Running() const { return thread_.joinable(); }

private:
    void Join();

    std::unique_ptr<fs::OpenDirectory> dir_;
    DirectoryId id_;
    FilterSettings settings_;
    std::int32_t pendingAtStart_ = 0;
    DirectoryListing listing_;
    std::thread thread_;
};

// The one start-up begins and the main window's first listing takes.
extern ListingPrefetch StartupListing;

}  // namespace brindle

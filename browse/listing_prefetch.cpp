#include "browse/listing_prefetch.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "base/fs.h"
#include "browse/change_watcher.h"
#include "settings/tic_filter.h"

namespace brindle {

ListingPrefetch StartupListing;

ListingPrefetch::ListingPrefetch() = default;

ListingPrefetch::~ListingPrefetch() { Discard(); }

void ListingPrefetch::Open(unsigned leaveFree)
{
    opened_ = std::make_unique<fs::OpenDirectory>();
    opened_->Prepare(leaveFree);
}

bool ListingPrefetch::Start(const SharedState& shared, ChangeWatcherThread* watcher)
{
    // Opened by Open for this start (the directory is not looked up again: that would
    // wait for the watch being set up).
    std::unique_ptr<fs::OpenDirectory> dir = std::move(opened_);
    Discard();
    // Kept also when nothing can be begun: the take still waits for the watch.
    watcher_ = watcher;
    if (!dir)
        dir = std::make_unique<fs::OpenDirectory>();
    if (!dir->Ok() || !fs::StampOf(dir->Fd()))
        return false;
    dir_ = std::move(dir);
    path_ = fs::CurrentDirectory();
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
    try {
        thread_ = std::thread([this, waitForWatch = watcher_ && !held_] {
            if (waitForWatch)
                watcher_->WaitUntilWatching();
            listing_ = ListOpenDirectory(*dir_, settings_);
        });
    } catch (const std::system_error&) {
        // No thread: the first listing is then made where it always was, once watched.
        ReleaseWatch();
        dir_.reset();
        return false;
    }
    return true;
}

void ListingPrefetch::Join()
{
    if (thread_.joinable())
        thread_.join();
    // Closed before the watch is set up: a close of the directory would wait for that.
    dir_.reset();
    ReleaseWatch();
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
    const bool begun = thread_.joinable();
    Join();
    std::optional<DirectoryListing> result;
    // By its name: a look-up of the directory would wait for a watch being set up.
    if (begun && pending == pendingAtStart_ && settings == settings_ &&
        fs::CurrentDirectory() == path_)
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

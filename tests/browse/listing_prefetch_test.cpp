/*
 * Checks a directory listing that is read ahead of its use and handed over once, provided nothing
 * that shaped it has changed. Start begins the reading under the current directory and filter;
 * Take ends it and compares the pending count and filter passed in with those of the start, giving
 * the listing or nothing. With a watcher passed to Start, the reading waits for its watch, so
 * those tests open, start and launch in that order, then clear PendingRefresh just before the
 * take. A change must then be either in the listing or in PendingRefresh. What is handed over is
 * compared with a listing made afresh by BrowserList.
 */
#include "browse/listing_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/change_watcher.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::Tic;
using namespace std::chrono_literals;

// Polls every 5 ms for up to 10 s, for reports that come from the watcher's thread. The condition
// is tested before the clock, so one that already holds returns true without a sleep.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ListingPrefetchTest : public testing::BrindleTest {
protected:
    // Two tics have "Area A" and one "Area B", so a filter on the area has something to keep and
    // something to drop; notes.txt is no tic. The subdirectory gives the refusal test somewhere
    // else to go.
    ListingPrefetchTest()
    {
        dir_.MakeDir("sub");
        dir_.Write("sub/e.tic", Tic({"Area E"}));
        dir_.Write("b.tic", Tic({"Area B"}));
        dir_.Write("a.tic", Tic({"Area A"}));
        dir_.Write("C.tic", Tic({"Area A"}));
        dir_.Write("notes.txt", "x");
    }

    // What the main list would get from a listing made now.
    DirectoryListing Fresh()
    {
        // A list of its own, so nothing from an earlier listing carries over. TicCount is read
        // after ListDirectory, which sets it.
        BrowserList list{Shared};
        DirectoryListing fresh;
        fresh.Entries = list.ListDirectory();
        fresh.TicCount = list.TicCount;
        return fresh;
    }

    ListingPrefetch prefetch_;
};

TEST_F(ListingPrefetchTest, HandedOverWhenNothingChangedAndEqualToAFreshListing)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"no filter", [] {}},
        {"a key filter",
         [this] {
             Shared.FilterSettings.FilterKey = "Area";
             Shared.FilterSettings.FilterVal = "A";
             Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
         }},
        {"a date filter",
         [this] {
             Shared.FilterSettings.FilterYear = 1990;
             Shared.FilterSettings.FilterMode = FilterMode::DateEnabled | FilterMode::DateAfter;
         }},
    };
    for (const Case& c : cases) {
        // Clears the filter the previous case set, so that each case starts from the same state.
        ResetSharedState();
        c.setUp();
        // Counted before the start and compared before Fresh makes its own listing, so the
        // difference is the prefetch's alone.
        const unsigned before = Shared.DirectoryListings.load();
        ASSERT_TRUE(prefetch_.Start(Shared)) << c.what;
        // Holds until the listing is taken or discarded, even if the reading has already finished;
        // otherwise this check would depend on timing.
        EXPECT_TRUE(prefetch_.Running());
        std::optional<DirectoryListing> taken =
            prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings);
        EXPECT_EQ(Shared.DirectoryListings.load(), before + 1) << c.what;  // read once, not again
        ASSERT_TRUE(taken) << c.what;
        EXPECT_FALSE(prefetch_.Running());
        // The prefetched entries come without the roots that ListDirectory includes, so they are
        // added before the two are compared.
        AppendRoots(taken->Entries);
        const DirectoryListing fresh = Fresh();
        EXPECT_EQ(taken->Entries, fresh.Entries) << c.what;
        EXPECT_EQ(taken->TicCount, fresh.TicCount) << c.what;
        // Handed over once: a second take has nothing.
        EXPECT_FALSE(prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings));
    }
}

TEST_F(ListingPrefetchTest, RefusedWhenAnythingCouldHaveChangedIt)
{
    struct Case {
        const char* what;
        // Runs after the start; returns the value PendingRefresh had when it was cleared.
        std::function<std::int32_t()> change;
    };
    const Case cases[] = {
        {"the filter changed",
         [this] {
             // The key alone changes, with no filter mode switched on, and that is enough for a
             // refusal.
             Shared.FilterSettings.FilterKey = "Area";
             return Shared.PendingRefresh.load();
         }},
        {"a change was reported", [this] { return Shared.PendingRefresh.fetch_add(1) + 1; }},
        {"another directory is current",
         [this] {
             Enter(dir_.Path("sub"));
             return Shared.PendingRefresh.load();
         }},
        {"a directory was entered",
         [this] {
             ActivateEntry(Shared, "sub/");
             return Shared.PendingRefresh.load();
         }},
    };
    for (const Case& c : cases) {
        ResetSharedState();  // in dir_ again
        ASSERT_TRUE(prefetch_.Start(Shared)) << c.what;
        // The value a caller would have got on clearing PendingRefresh. In the reported change,
        // fetch_add returns the value before the addition, so the case adds 1: from 0 it passes 1.
        const std::int32_t pending = c.change();
        EXPECT_FALSE(prefetch_.Take(pending, Shared.FilterSettings)) << c.what;
        EXPECT_FALSE(prefetch_.Running()) << c.what;  // joined all the same
    }
}

TEST_F(ListingPrefetchTest, ReadUnderTheWatch)
{
    // As at start-up: the directory opened, the listing started, the watcher launched
    // after. The reading waits for the watch: a tic made before it is listed, one made
    // once it is in place is reported.
    enum class Made { Never, BeforeTheWatch, UnderTheWatch };
    struct Case {
        const char* what;
        bool filter;
        Made made;
    };
    const Case cases[] = {
        {"names only", false, Made::Never},
        {"names only, a tic made before the watch", false, Made::BeforeTheWatch},
        {"names only, a tic made under the watch", false, Made::UnderTheWatch},
        {"a key filter", true, Made::Never},
        {"a key filter, a tic made before the watch", true, Made::BeforeTheWatch},
    };
    for (const Case& c : cases) {
        ResetSharedState();
        if (c.filter) {
            Shared.FilterSettings.FilterKey = "Area";
            Shared.FilterSettings.FilterVal = "A";
            Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
        }
        ChangeWatcherThread watcher{Shared};
        // The directory is opened ahead of the start, as the start-up sequence does, while the
        // watcher is not yet running.
        prefetch_.Open(Shared);
        ASSERT_TRUE(prefetch_.Start(Shared, &watcher)) << c.what;
        // The watcher is not launched yet, so the reading that waits for it cannot have begun, and
        // the listing must contain this tic.
        if (c.made == Made::BeforeTheWatch)
            dir_.Write("made.tic", Tic({"Area A"}));
        ASSERT_TRUE(watcher.Launch());
        if (c.made == Made::UnderTheWatch) {
            // Without this wait the tic could be written before the watch is in place, which is
            // the other case.
            ASSERT_TRUE(watcher.WaitUntilWatching().Watching) << c.what;
            dir_.Write("made.tic", Tic({"Area A"}));
        }
        // Reads and clears in one step, so a report that arrives in between is not lost. Done
        // before the take, so that one arriving later stays for the next update.
        const std::int32_t pending = Shared.PendingRefresh.exchange(0);
        std::optional<DirectoryListing> taken = prefetch_.Take(pending, Shared.FilterSettings);
        EXPECT_TRUE(watcher.WaitUntilWatching().Watching) << c.what;
        // The report may land on either side of the exchange. Before it, the pending value has
        // moved and the take refuses; after it, PendingRefresh becomes nonzero again, which can
        // take a moment.
        if (c.made == Made::UnderTheWatch) {
            // Refused, or handed over with the change reported for the next update.
            EXPECT_TRUE(WaitFor([&taken, this] {
                return !taken || Shared.PendingRefresh.load() != 0;
            })) << c.what;
        } else {
            ASSERT_TRUE(taken) << c.what;
            // A tic made before the watch is in the listing, so a report of it as well would cause
            // a needless update.
            EXPECT_EQ(Shared.PendingRefresh.load(), 0) << c.what;
            AppendRoots(taken->Entries);
            EXPECT_EQ(taken->Entries, Fresh().Entries) << c.what;
            if (c.made == Made::BeforeTheWatch) {
                EXPECT_EQ(std::count(taken->Entries.begin(), taken->Entries.end(), "made.tic"), 1)
                    << c.what;
            }
        }
        // The flag is raised before the join so that the thread knows to end, and lowered after it
        // for the next case's watcher.
        Shared.StopWatcher = 1;
        watcher.Join();
        Shared.StopWatcher = 0;
        // Removed once the watcher has ended, so no report of it reaches the next case. Where no
        // such tic was made, the call fails and that is ignored.
        std::remove(dir_.Path("made.tic").c_str());
    }
}

TEST_F(ListingPrefetchTest, AStartThatWatchesWritesLaterLosesNoChange)
{
    // The start's listing of names waits only for the names' watch; the writes are
    // watched from the take on. A name made under the names' watch, and a write after the
    // take (handed over or refused), each reach PendingRefresh.
    enum class Change { NameUnderTheNamesWatch, WriteAfterTheTake, WriteAfterARefusal };
    struct Case {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"a tic made under the names' watch", Change::NameUnderTheNamesWatch},
        {"a tic written after the take", Change::WriteAfterTheTake},
        {"a tic written after a refused take", Change::WriteAfterARefusal},
    };
    for (const Case& c : cases) {
        ResetSharedState();
        ChangeWatcherThread watcher{Shared};
        prefetch_.Open(Shared);
        ASSERT_TRUE(prefetch_.Start(Shared, &watcher)) << c.what;
        ASSERT_TRUE(watcher.Launch(/*writesLater=*/true));
        // The names' watch is in place from here on; the watch for writes is still to come.
        ASSERT_TRUE(watcher.WaitUntilWatching().Watching) << c.what;
        if (c.change == Change::NameUnderTheNamesWatch)
            dir_.Write("made.tic", Tic({"Area A"}));
        // A copy is altered, not the shared settings, so the take sees a filter unlike the one at
        // the start and refuses.
        FilterSettings settings = Shared.FilterSettings;
        if (c.change == Change::WriteAfterARefusal)
            settings.FilterVal = "changed since";
        const std::int32_t pending = Shared.PendingRefresh.exchange(0);
        std::optional<DirectoryListing> taken = prefetch_.Take(pending, settings);
        EXPECT_EQ(taken.has_value(), c.change != Change::WriteAfterARefusal) << c.what;
        if (c.change == Change::WriteAfterTheTake) {
            // The writes' watch is added on the watcher's thread after the take; a
            // refusal waits for it itself.
            watcher.ReleaseWrites(/*wait=*/true);
        }
        if (c.change != Change::NameUnderTheNamesWatch) {
            // Still zero before the write, so the nonzero value awaited below can only come from
            // that write.
            EXPECT_EQ(Shared.PendingRefresh.load(), 0) << c.what;
            // This tic exists since the constructor, so the change is in its contents and not in
            // the names: one for the writes' watch.
            dir_.Write("a.tic", Tic({"Area A", "Desc written"}));
        }
        EXPECT_TRUE(WaitFor([this] { return Shared.PendingRefresh.load() != 0; })) << c.what;
        Shared.StopWatcher = 1;
        watcher.Join();
        Shared.StopWatcher = 0;
        std::remove(dir_.Path("made.tic").c_str());
    }
}

TEST(ChangeWatcherThreadTest, EndsWhileItsWritesAreStillForLater)
{
    // Declared before the watcher, so it is destroyed after it and outlives the thread that uses
    // it.
    SharedState shared;
    ChangeWatcherThread watcher{shared};
    ASSERT_TRUE(watcher.Launch(/*writesLater=*/true));
    // Lets the thread get as far as its names' watch, so the destructor meets it with its writes
    // still held back.
    watcher.WaitUntilWatching();
    // Destroyed without a take: it must not wait for one.
}

TEST_F(ListingPrefetchTest, NothingToTakeWithoutAStartOrAfterADiscard)
{
    EXPECT_FALSE(prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings));
    ASSERT_TRUE(prefetch_.Start(Shared));
    // Nothing has changed since the start, so without the discard the take below would succeed.
    prefetch_.Discard();
    EXPECT_FALSE(prefetch_.Running());
    EXPECT_FALSE(prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings));
}

}  // namespace
}  // namespace brindle

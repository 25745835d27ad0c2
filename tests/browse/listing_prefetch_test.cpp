#include "browse/listing_prefetch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/change_watcher.h"
#include "browse/listing_cache.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::Tic;
using namespace std::chrono_literals;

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

std::string OnlyCacheFile()
{
    const std::vector<std::string> names = testing::Entries(ListingCacheDirectory());
    return names.size() == 1 ? ListingCacheDirectory() + "/" + names[0] : std::string();
}

class ListingPrefetchTest : public testing::BrindleTest {
protected:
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
        BrowserList list;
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
         [] {
             Shared.FilterSettings.FilterKey = "Area";
             Shared.FilterSettings.FilterVal = "A";
             Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
         }},
        {"a date filter",
         [] {
             Shared.FilterSettings.FilterYear = 1990;
             Shared.FilterSettings.FilterMode = FilterMode::DateEnabled | FilterMode::DateAfter;
         }},
    };
    for (const Case& c : cases) {
        ResetSharedState();
        c.setUp();
        const unsigned before = DirectoryListings.load();
        ASSERT_TRUE(prefetch_.Start(Shared)) << c.what;
        EXPECT_TRUE(prefetch_.Running());
        std::optional<DirectoryListing> taken =
            prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings);
        EXPECT_EQ(DirectoryListings.load(), before + 1) << c.what;  // read once, not again
        ASSERT_TRUE(taken) << c.what;
        EXPECT_FALSE(prefetch_.Running());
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
         [] {
             Shared.FilterSettings.FilterKey = "Area";
             return Shared.PendingRefresh.load();
         }},
        {"a change was reported", [] { return Shared.PendingRefresh.fetch_add(1) + 1; }},
        {"another directory is current",
         [this] {
             fs::ChangeDirectory(dir_.Path("sub"));
             return Shared.PendingRefresh.load();
         }},
        {"a directory was entered",
         [] {
             ActivateEntry("sub/");
             return Shared.PendingRefresh.load();
         }},
    };
    for (const Case& c : cases) {
        ResetSharedState();
        testing::ScopedCwd back(dir_.Path());
        ASSERT_TRUE(prefetch_.Start(Shared)) << c.what;
        const std::int32_t pending = c.change();
        EXPECT_FALSE(prefetch_.Take(pending, Shared.FilterSettings)) << c.what;
        EXPECT_FALSE(prefetch_.Running()) << c.what;  // joined all the same
    }
}

TEST_F(ListingPrefetchTest, ReadBeforeTheWatchAndChecked)
{
    // As at start-up: the directory opened, the listing started, the watcher launched
    // after. Names alone are read before the watch; a name made meanwhile is reported.
    using namespace std::chrono_literals;
    std::this_thread::sleep_for(120ms);  // the directory's stamp settles
    struct Case {
        const char* what;
        bool filter;
        bool change;
    };
    const Case cases[] = {
        {"names only", false, false},
        {"names only, a tic made meanwhile", false, true},
        {"a key filter", true, false},
    };
    for (const Case& c : cases) {
        ResetSharedState();
        if (c.filter) {
            Shared.FilterSettings.FilterKey = "Area";
            Shared.FilterSettings.FilterVal = "A";
            Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
        }
        ChangeWatcherThread watcher;
        prefetch_.Open();
        ASSERT_TRUE(prefetch_.Start(Shared, &watcher)) << c.what;
        if (c.change)
            dir_.Write("made.tic", Tic({"Area A"}));
        ASSERT_TRUE(watcher.Launch());
        const std::int32_t pending = Shared.PendingRefresh.exchange(0);
        std::optional<DirectoryListing> taken = prefetch_.Take(pending, Shared.FilterSettings);
        EXPECT_TRUE(watcher.WaitUntilWatching().Watching) << c.what;
        if (c.change) {
            // Refused, or handed over with the change reported for the next update.
            EXPECT_TRUE(!taken || Shared.PendingRefresh.load() != 0) << c.what;
        } else {
            ASSERT_TRUE(taken) << c.what;
            EXPECT_EQ(Shared.PendingRefresh.load(), 0) << c.what;
            AppendRoots(taken->Entries);
            EXPECT_EQ(taken->Entries, Fresh().Entries) << c.what;
        }
        Shared.StopWatcher = 1;
        watcher.Join();
        Shared.StopWatcher = 0;
        std::remove(dir_.Path("made.tic").c_str());
        std::this_thread::sleep_for(120ms);
    }
}

TEST_F(ListingPrefetchTest, NothingToTakeWithoutAStartOrAfterADiscard)
{
    EXPECT_FALSE(prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings));
    ASSERT_TRUE(prefetch_.Start(Shared));
    prefetch_.Discard();
    EXPECT_FALSE(prefetch_.Running());
    EXPECT_FALSE(prefetch_.Take(Shared.PendingRefresh.load(), Shared.FilterSettings));
}

// The start-up listing of a large directory with the cache: read once and kept, then
// taken from the cache while nothing changed, read again when a name changed, and a
// cache that lies is found out after the hand-over.
class StartupCacheTest : public ListingPrefetchTest {
protected:
    StartupCacheTest()
    {
        for (std::size_t i = 0; i < kCachedListingEntries + 100; ++i)
            dir_.Write("f" + std::to_string(i * 7919 % 100000) + (i % 3 ? ".tic" : ".TIC"), "");
        dir_.Write("notes.txt", "");
        std::this_thread::sleep_for(120ms);  // the directory's stamp settles
    }

    // A start as the application makes it; the listing taken, or nullopt, and how many
    // listings were read for it.
    std::pair<std::optional<DirectoryListing>, unsigned> Start(
        const std::function<void()>& setUp = [] {}, const std::function<void()>& afterStart = [] {})
    {
        ResetSharedState();
        setUp();
        const unsigned before = DirectoryListings.load();
        watcher_ = std::make_unique<ChangeWatcherThread>();
        prefetch_.Open();
        EXPECT_TRUE(prefetch_.Start(Shared, watcher_.get()));
        afterStart();
        EXPECT_TRUE(watcher_->Launch());
        const std::int32_t pending = Shared.PendingRefresh.exchange(0);
        std::optional<DirectoryListing> taken = prefetch_.Take(pending, Shared.FilterSettings);
        if (taken)
            AppendRoots(taken->Entries);
        return {std::move(taken), DirectoryListings.load() - before};
    }

    void Stop()
    {
        prefetch_.Discard();
        Shared.StopWatcher = 1;
        watcher_->Join();
        Shared.StopWatcher = 0;
    }

    bool Local() const { return fs::OnLocalFileSystem(fs::OpenDirectory().Fd()); }

    std::unique_ptr<ChangeWatcherThread> watcher_;
};

TEST_F(StartupCacheTest, KeptAfterTheFirstReadingAndTakenWhileNothingChanged)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    auto [first, readFirst] = Start();
    ASSERT_TRUE(first);
    EXPECT_EQ(readFirst, 1u);
    Stop();  // waits for the listing to be kept
    ASSERT_FALSE(OnlyCacheFile().empty());

    auto [second, readSecond] = Start();
    ASSERT_TRUE(second);
    EXPECT_EQ(readSecond, 0u);  // from the cache
    EXPECT_EQ(second->Entries, first->Entries);
    EXPECT_EQ(second->TicCount, first->TicCount);
    EXPECT_EQ(second->Entries, Fresh().Entries);
    // Read again after the hand-over (the stop then waits for it), and found to hold.
    const unsigned taken = DirectoryListings.load();
    ASSERT_TRUE(WaitFor([taken] { return DirectoryListings.load() > taken; }));
    Stop();
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);

    // A name made since: the directory is read, and what is kept is the new listing.
    dir_.Write("made.tic", "");
    std::this_thread::sleep_for(120ms);
    auto [third, readThird] = Start();
    ASSERT_TRUE(third);
    EXPECT_EQ(readThird, 1u);
    EXPECT_EQ(third->TicCount, first->TicCount + 1);
    EXPECT_EQ(third->Entries, Fresh().Entries);
    Stop();
    auto [fourth, readFourth] = Start();
    ASSERT_TRUE(fourth);
    EXPECT_EQ(readFourth, 0u);
    EXPECT_EQ(fourth->Entries, third->Entries);
    Stop();
}

TEST_F(StartupCacheTest, ACachedListingThatIsWrongIsReportedAndReplaced)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    // What a cache could hold after a change its stamp did not show.
    fs::OpenDirectory dir;
    DirectoryListing wrong = ListOpenDirectory(dir, Shared.FilterSettings);
    wrong.Entries.erase(wrong.Entries.begin() + 5);
    --wrong.TicCount;
    ASSERT_TRUE(SaveCachedListing(ListingCacheDirectory(), *fs::StampOf(dir.Fd()), ListingPayload(wrong), wrong.TicCount));

    auto [taken, read] = Start();
    ASSERT_TRUE(taken);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(taken->TicCount, wrong.TicCount);
    EXPECT_TRUE(WaitFor([] { return Shared.PendingRefresh.load() != 0; }));
    Stop();

    // Put right in the cache by that second reading.
    auto [again, readAgain] = Start();
    ASSERT_TRUE(again);
    EXPECT_EQ(readAgain, 0u);
    EXPECT_EQ(again->Entries, Fresh().Entries);
    Stop();
}

TEST_F(StartupCacheTest, LinksLeadingNowhereNowAreFoundOutAndNotGivenAgain)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    // Links to directories elsewhere, listed as directories: when their targets go, the
    // listed directory's stamp stays as it was. Enough tics are removed that only the
    // links lift the listing to the size that is kept.
    const auto listed = [] {
        fs::OpenDirectory dir;
        return ListOpenDirectory(dir, Shared.FilterSettings).Entries.size();
    };
    std::size_t surplus = listed() - (kCachedListingEntries - 3);
    for (const std::string& name : testing::Entries(dir_.Path())) {
        if (surplus == 0)
            break;
        if (name[0] == 'f') {
            std::remove(dir_.Path(name).c_str());
            --surplus;
        }
    }
    for (int i = 0; i < 10; ++i) {
        const std::string target = config_.MakeDir("target" + std::to_string(i));
        ASSERT_EQ(symlink(target.c_str(), dir_.Path("link" + std::to_string(i)).c_str()), 0);
    }
    ASSERT_GE(listed(), kCachedListingEntries);
    std::this_thread::sleep_for(120ms);

    auto [first, readFirst] = Start();
    ASSERT_TRUE(first);
    EXPECT_EQ(std::count(first->Entries.begin(), first->Entries.end(), "link0/"), 1);
    Stop();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(rmdir(config_.Path("target" + std::to_string(i)).c_str()), 0);
    ASSERT_LT(listed(), kCachedListingEntries);

    auto [second, readSecond] = Start();
    ASSERT_TRUE(second);
    EXPECT_EQ(readSecond, 0u);  // the cache, which still has the links as directories
    EXPECT_TRUE(WaitFor([] { return Shared.PendingRefresh.load() != 0; }));
    Stop();

    auto [third, readThird] = Start();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Entries, Fresh().Entries);
    const unsigned taken = DirectoryListings.load();
    if (readThird == 0) {  // put right in the cache: read again, and found to hold
        ASSERT_TRUE(WaitFor([taken] { return DirectoryListings.load() > taken; }));
    }
    Stop();
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(StartupCacheTest, AChangeBeforeTheWatchIsReportedAndTheNextStartReads)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    Start();
    Stop();
    // Between the start's stamp and the watch: the listing comes from the cache, and the
    // watch, once set up, finds the stamp moved.
    auto [taken, read] = Start([] {}, [this] { dir_.Write("made.tic", ""); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(WaitFor([] { return Shared.PendingRefresh.load() != 0; }));
    Stop();
    std::this_thread::sleep_for(120ms);
    auto [next, readNext] = Start();
    ASSERT_TRUE(next);
    EXPECT_EQ(readNext, 1u);
    EXPECT_EQ(next->Entries, Fresh().Entries);
    Stop();
}

TEST_F(StartupCacheTest, KeptWhereTheCacheWasWhenTheStartBegan)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    // The front end may change the environment beside the listing's thread.
    const std::string kept = ListingCacheDirectory();
    std::optional<testing::ScopedEnv> moved;
    Start([] {}, [&moved, this] { moved.emplace("XDG_CACHE_HOME", config_.Path("elsewhere")); });
    Stop();
    moved.reset();
    EXPECT_EQ(testing::Entries(kept).size(), 1u);
    struct stat st {};
    EXPECT_NE(stat(config_.Path("elsewhere").c_str(), &st), 0);
}

TEST_F(StartupCacheTest, NotUsedForAFilterThatReadsTics)
{
    if (!Local())
        GTEST_SKIP() << "the test directory is not on a local file system";
    auto [taken, read] = Start([] {
        Shared.FilterSettings.FilterKey = "Area";
        Shared.FilterSettings.FilterVal = "A";
        Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    });
    ASSERT_TRUE(taken);
    EXPECT_EQ(read, 1u);
    Stop();
    struct stat st {};
    EXPECT_NE(stat(ListingCacheDirectory().c_str(), &st), 0);
}

}  // namespace
}  // namespace brindle

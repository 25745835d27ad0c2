#include "browse/change_watcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "app/shared_state.h"
#include "browse/browser_list.h"
#include "fixture.h"

namespace brindle {
namespace {

using namespace std::chrono_literals;

// Polls a condition until it holds or a generous bound runs out.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class ChangeWatcherTest : public testing::BrindleTest {
protected:
    ChangeWatcherTest()
    {
        dir_.Write("a.tic", "Area X\r\n");
        dir_.MakeDir("sub");
        Shared.PendingRefresh = 0;
        EXPECT_TRUE(watcher_.Start());
        Settle();
    }

    ~ChangeWatcherTest() override
    {
        Shared.StopWatcher = 1;
        watcher_.Join();
    }

    // Waits until every change made so far has had full cycles to be seen, then
    // forgets what was reported.
    void Settle()
    {
        const unsigned from = WatcherCycles.load();
        EXPECT_TRUE(WaitFor([&] { return WatcherCycles.load() >= from + 3; }));
        Shared.PendingRefresh = 0;
    }

    bool Reported()
    {
        return WaitFor([] { return Shared.PendingRefresh.load() != 0; });
    }

    bool NotReported()
    {
        const unsigned from = WatcherCycles.load();
        EXPECT_TRUE(WaitFor([&] { return WatcherCycles.load() >= from + 3; }));
        return Shared.PendingRefresh.load() == 0;
    }

    ChangeWatcherThread watcher_;
};

TEST_F(ChangeWatcherTest, FileChangesAreReported)
{
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"create", [&] { dir_.Write("new.tic", "x"); }},
        {"append", [&] { std::ofstream(dir_.Path("a.tic"), std::ios::app) << "Desc more\r\n"; }},
        {"rename", [&] { std::rename(dir_.Path("new.tic").c_str(), dir_.Path("b.tic").c_str()); }},
        {"delete", [&] { std::remove(dir_.Path("b.tic").c_str()); }},
        {"move in",
         [&] {
             dir_.Write("sub/in.tic", "x");
             Settle();
             std::rename(dir_.Path("sub/in.tic").c_str(), dir_.Path("in.tic").c_str());
         }},
    };
    for (const auto& [what, change] : changes) {
        Settle();
        change();
        EXPECT_TRUE(Reported()) << what;
    }
}

TEST_F(ChangeWatcherTest, DirectoriesAttributesAndSubDirectoriesAreNot)
{
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"make a sub-directory", [&] { dir_.MakeDir("other"); }},
        {"rename a sub-directory",
         [&] { std::rename(dir_.Path("other").c_str(), dir_.Path("moved").c_str()); }},
        {"remove a sub-directory", [&] { rmdir(dir_.Path("moved").c_str()); }},
        {"change a mode", [&] { chmod(dir_.Path("a.tic").c_str(), 0600); }},
        {"change a time", [&] { dir_.SetTime("a.tic", 1000000000); }},
        {"write inside a sub-directory", [&] { dir_.Write("sub/deep.tic", "x"); }},
    };
    for (const auto& [what, change] : changes) {
        Settle();
        change();
        EXPECT_TRUE(NotReported()) << what;
    }
}

TEST_F(ChangeWatcherTest, TheWatchFollowsTheCurrentDirectory)
{
    const std::string sub = dir_.Path("sub");
    ASSERT_EQ(chdir(sub.c_str()), 0);
    Shared.DirectoryChanged = 1;
    ASSERT_TRUE(WaitFor([] { return Shared.DirectoryChanged.load() == 0; }));
    Settle();

    dir_.Write("left-behind.tic", "x");
    EXPECT_TRUE(NotReported());
    dir_.Write("sub/here.tic", "x");
    EXPECT_TRUE(Reported());
}

TEST_F(ChangeWatcherTest, ADirectoryThatCannotBeWatchedKeepsTheRhythm)
{
    const std::string doomed = dir_.MakeDir("doomed");
    ASSERT_EQ(chdir(doomed.c_str()), 0);
    ASSERT_EQ(rmdir(doomed.c_str()), 0);
    Shared.DirectoryChanged = 1;
    ASSERT_TRUE(WaitFor([] { return Shared.DirectoryChanged.load() == 0; }));
    const unsigned from = WatcherCycles.load();
    EXPECT_TRUE(WaitFor([&] { return WatcherCycles.load() >= from + 2; }));

    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    Shared.DirectoryChanged = 1;
    ASSERT_TRUE(WaitFor([] { return Shared.DirectoryChanged.load() == 0; }));
    Settle();
    dir_.Write("back.tic", "x");
    EXPECT_TRUE(Reported());
}

TEST(DirectoryWatch, ChangesWaitingTogetherCountOnce)
{
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.Path());
    DirectoryWatch watch;
    watch.WatchCurrentDirectory();
    for (int i = 0; i < 50; ++i)
        dir.Write("burst" + std::to_string(i) + ".tic", "x");
    EXPECT_TRUE(watch.WaitForChange());
    EXPECT_FALSE(watch.WaitForChange());  // nothing is left over for a second raise
}

TEST_F(ChangeWatcherTest, StopEndsTheThread)
{
    Shared.StopWatcher = 1;
    watcher_.Join();
    EXPECT_FALSE(watcher_.Running());
}

TEST_F(ChangeWatcherTest, ChangesDuringAListingAreCountedAndTheListingReadsNothingItReports)
{
    for (int i = 0; i < 3000; ++i)
        dir_.Write("t" + std::to_string(i) + ".tic", "Area X\r\nFile F.ZIP\r\n");
    Settle();
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterVal = "X";
    Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    BrowserList list;
    // Reading every tic on several threads is no change of the directory.
    list.ListDirectory();
    EXPECT_TRUE(NotReported());
    // A tic written from another thread while a listing runs is counted all the same.
    std::thread writer([&] { dir_.Write("during.tic", "Area X\r\n"); });
    list.ListDirectory();
    writer.join();
    EXPECT_TRUE(Reported());
}

}  // namespace
}  // namespace brindle

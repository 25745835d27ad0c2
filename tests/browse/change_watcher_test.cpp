#include "browse/change_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "fixture.h"
#include "tic/tic_record.h"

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

    // Waits until the watcher has read every change made so far, then forgets what was
    // reported.
    void Settle()
    {
        EXPECT_TRUE(OwnDeletions.WaitForDrain(10s));
        Shared.PendingRefresh = 0;
    }

    // The kernel queues a change inside the call that makes it, so once the watcher has
    // drained, what it will ever report of it has been reported.
    bool Reported()
    {
        EXPECT_TRUE(OwnDeletions.WaitForDrain(10s));
        return Shared.PendingRefresh.load() != 0;
    }

    bool NotReported() { return !Reported(); }

    // Moves the watch as entering a directory does.
    void Enter(const std::string& dir)
    {
        BrindleTest::Enter(dir);
        Shared.DirectoryChanged = 1;
        ASSERT_TRUE(WaitFor([this] { return Shared.DirectoryChanged.load() == 0; }));
        Settle();
    }

    ChangeWatcherThread watcher_{Shared};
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

TEST_F(ChangeWatcherTest, AChangeRightAfterTheStartIsReported)
{
    // The start returns with the watch in place: what start-up reads from then on cannot
    // change unseen.
    Shared.StopWatcher = 1;
    watcher_.Join();
    Shared.StopWatcher = 0;
    ASSERT_TRUE(watcher_.Start());
    dir_.Write("right-after.tic", "Area X\r\n");
    EXPECT_TRUE(Reported());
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
    Enter(dir_.Path("sub"));

    dir_.Write("left-behind.tic", "x");
    EXPECT_TRUE(NotReported());
    dir_.Write("sub/here.tic", "x");
    EXPECT_TRUE(Reported());
}

TEST_F(ChangeWatcherTest, ADirectoryThatCannotBeWatchedKeepsTheRhythm)
{
    const std::string doomed = dir_.MakeDir("doomed");
    BrindleTest::Enter(doomed);
    ASSERT_EQ(rmdir(doomed.c_str()), 0);
    Shared.DirectoryChanged = 1;
    ASSERT_TRUE(WaitFor([this] { return Shared.DirectoryChanged.load() == 0; }));
    // The watcher keeps its rhythm: two more passes end, one after the other.
    EXPECT_TRUE(OwnDeletions.WaitForDrain(10s));
    EXPECT_TRUE(OwnDeletions.WaitForDrain(10s));

    Enter(dir_.Path());
    dir_.Write("back.tic", "x");
    EXPECT_TRUE(Reported());
}

TEST(DirectoryWatch, ChangesWaitingTogetherCountOnce)
{
    testing::TempDir dir;
    SharedState shared;
    ASSERT_TRUE(shared.Directory.Enter(dir.Path()));
    const std::shared_ptr<const HeldDirectory> held = shared.Directory.Hold();
    DirectoryWatch watch;
    watch.Watch(*held);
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
    BrowserList list{Shared};
    // Reading every tic on several threads is no change of the directory.
    list.ListDirectory();
    EXPECT_TRUE(NotReported());
    // A tic written from another thread while a listing runs is counted all the same.
    std::thread writer([&] { dir_.Write("during.tic", "Area X\r\n"); });
    list.ListDirectory();
    writer.join();
    EXPECT_TRUE(Reported());
}

// Every way the program deletes: the main list, the same-file window and Delete Tic (a
// name in the current directory), Delete File (the files path followed by the name, here
// the current directory reached by its absolute path, or an entry of an open directory).
TEST_F(ChangeWatcherTest, TheProgramsOwnDeletionsAreNotReported)
{
    const int dirFd = open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dirFd, 0);
    ASSERT_EQ(symlink("a.tic", dir_.Path("link.tic").c_str()), 0);
    dir_.Write("news.tic", "File file.zip\r\n");  // announces FILE.ZIP in other letters
    const std::pair<const char*, std::function<bool()>> deletions[] = {
        {"main list",
         [&] {
             BrowserList list{Shared};
             list.ListDirectory();  // a delete takes only what a listing showed
             return list.DeleteSelectedTics({"sub/", "a.tic", "b.tic"}).size() == 2;
         }},
        {"by name", [&] { return fs::DeleteFile(Dir(), "c.tic", OwnDeletions); }},
        {"files path", [&] { return fs::DeleteFile(Dir(), dir_.Path("FILE.ZIP"), OwnDeletions); }},
        {"open directory", [&] { return fs::DeleteFileAt(dirFd, "d.tic", OwnDeletions); }},
        {"Delete File of a tic",
         [&] {
             Shared.FilesPath = dir_.Path() + "/";
             TicRecord record;
             return ParseTic(record, "news.tic") && DeleteAnnouncedFile(record) &&
                    !Exists(dir_.Path("FILE.ZIP"));
         }},
        {"a link, not its target", [&] { return fs::DeleteFile(Dir(), "link.tic", OwnDeletions); }},
    };
    for (const auto& [what, deletion] : deletions) {
        for (const char* name : {"a.tic", "b.tic", "c.tic", "d.tic", "FILE.ZIP"})
            dir_.Write(name, "x");
        Settle();
        EXPECT_TRUE(deletion()) << what;
        EXPECT_TRUE(NotReported()) << what;
    }
    close(dirFd);
}

TEST_F(ChangeWatcherTest, AnotherProgramsChangeNextToOursIsReported)
{
    const std::pair<const char*, std::function<void()>> theirs[] = {
        {"create", [&] { dir_.Write("theirs.tic", "x"); }},
        {"delete", [&] { std::remove(dir_.Path("gone.tic").c_str()); }},
        {"write", [&] { std::ofstream(dir_.Path("a.tic"), std::ios::app) << "x"; }},
    };
    for (const auto& [what, change] : theirs) {
        for (const bool before : {true, false}) {
            dir_.Write("mine.tic", "x");
            dir_.Write("gone.tic", "x");
            std::remove(dir_.Path("theirs.tic").c_str());
            Settle();
            if (before)
                change();
            ASSERT_TRUE(fs::DeleteFile(Dir(), "mine.tic", OwnDeletions));
            if (!before)
                change();
            EXPECT_TRUE(Reported()) << what << (before ? " before" : " after");
        }
    }
}

// Our deletion is used up by its own event: once the name is gone, another program can only
// delete it after creating it again, and that deletion is reported like any other.
TEST_F(ChangeWatcherTest, ADeletionOfTheSameNameAfterOursIsReported)
{
    ASSERT_TRUE(fs::DeleteFile(Dir(), "a.tic", OwnDeletions));
    EXPECT_TRUE(NotReported());
    dir_.Write("a.tic", "theirs");
    Settle();
    std::remove(dir_.Path("a.tic").c_str());
    EXPECT_TRUE(Reported());
}

// A deletion the watch never saw (its directory was not the watched one) is forgotten once
// the watcher has drained, so it cannot swallow another program's deletion later.
TEST_F(ChangeWatcherTest, AnUnseenOwnDeletionIsForgotten)
{
    Enter(dir_.Path("sub"));
    ASSERT_TRUE(fs::DeleteFile(Dir(), dir_.Path("a.tic"), OwnDeletions));
    EXPECT_TRUE(NotReported());
    Enter(dir_.Path());
    dir_.Write("a.tic", "theirs");
    Settle();
    std::remove(dir_.Path("a.tic").c_str());
    EXPECT_TRUE(Reported());
}

// The same names in another directory: the files path apart from the current one.
TEST_F(ChangeWatcherTest, AnOwnDeletionElsewhereDoesNotHideTheSameNameHere)
{
    testing::TempDir files;
    files.Write("a.tic", "x");
    Settle();
    ASSERT_TRUE(fs::DeleteFile(Dir(), files.Path("a.tic"), OwnDeletions));
    std::remove(dir_.Path("a.tic").c_str());
    EXPECT_TRUE(Reported());
}

TEST_F(ChangeWatcherTest, AFailedOwnDeletionAnnouncesNothing)
{
    ASSERT_EQ(chmod(dir_.Path("a.tic").c_str(), 0400), 0);
    dir_.Write("b.tic", "x");
    Settle();
    EXPECT_FALSE(fs::DeleteFile(Dir(), "a.tic", OwnDeletions));  // write-protected
    EXPECT_FALSE(fs::DeleteFile(Dir(), "none.tic", OwnDeletions));
    std::remove(dir_.Path("b.tic").c_str());
    EXPECT_TRUE(Reported());
}

// The orders of events that threads allow but a test cannot bring about on the disk, on
// a log of its own.
TEST(OwnDeletionLog, WhoseDeletionAnEventWas)
{
    const DirectoryId here{1, 10};
    const DirectoryId there{1, 11};
    std::atomic<std::int32_t> pendingRefresh{0};
    OwnDeletionLog log(pendingRefresh);
    EXPECT_EQ(log.Announce(here, "a.tic"), 0u);  // nobody listens
    EXPECT_FALSE(log.WaitForDrain(std::chrono::milliseconds(1)));
    log.Attach();

    // The watcher reads our event before the unlink is settled.
    std::uint64_t pass = log.BeginPass();
    std::uint64_t t = log.Announce(here, "a.tic");
    EXPECT_FALSE(log.TakeDeletion(there, "a.tic"));
    EXPECT_FALSE(log.TakeDeletion(here, "A.TIC"));
    EXPECT_TRUE(log.TakeDeletion(here, "a.tic"));
    EXPECT_FALSE(log.TakeDeletion(here, "a.tic"));  // one event for one deletion
    log.Settle(t, true);
    log.EndPass(pass);
    EXPECT_EQ(pendingRefresh.exchange(0), 0);

    // Another program removed the name between our notice and our unlink, which then
    // failed: the event taken was theirs.
    t = log.Announce(here, "b.tic");
    pass = log.BeginPass();
    EXPECT_TRUE(log.TakeDeletion(here, "b.tic"));
    log.EndPass(pass);
    log.Settle(t, false);
    EXPECT_EQ(pendingRefresh.exchange(0), 1);

    // A notice outlives the pass that ran during its unlink and ends with the next one.
    pass = log.BeginPass();
    t = log.Announce(here, "c.tic");
    log.Settle(t, true);
    log.EndPass(pass);
    pass = log.BeginPass();
    EXPECT_TRUE(log.TakeDeletion(here, "c.tic"));
    log.EndPass(pass);
    t = log.Announce(here, "c.tic");
    log.Settle(t, true);
    pass = log.BeginPass();
    log.EndPass(pass);
    EXPECT_FALSE(log.TakeDeletion(here, "c.tic"));

    // Detached, the watcher forgets every notice.
    t = log.Announce(here, "d.tic");
    log.Detach();
    log.Settle(t, true);
    log.Attach();
    EXPECT_FALSE(log.TakeDeletion(here, "d.tic"));
    EXPECT_EQ(pendingRefresh.exchange(0), 0);
}

}  // namespace
}  // namespace brindle

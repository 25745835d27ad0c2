#include "base/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <sched.h>
#include <set>
#include <thread>

#include "fixture.h"

namespace brindle {
namespace {

using testing::BrindleTest;
using testing::ScopedEnv;

TEST(TimeText, FixedTimeInFixedZone)
{
    ScopedEnv tz("TZ", std::string("UTC0"));
    EXPECT_EQ(fs::TimeText(907578423), "Mon Oct 05 09:07:03 1998");
    ScopedEnv cet("TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
    // Summer time in October 1998: two hours ahead.
    EXPECT_EQ(fs::TimeText(907578423), "Mon Oct 05 11:07:03 1998");
    EXPECT_EQ(fs::TimeText(907578423).size(), 24u);
}

// The latest time that local time can break down has a year of INT_MAX + 1900; adding
// 1900 in int arithmetic overflows.
std::time_t LatestLocalTime()
{
    std::time_t lo = 0, hi = std::time_t{1} << 62;
    while (lo < hi) {
        const std::time_t mid = lo + (hi - lo + 1) / 2;
        struct tm tm {};
        if (localtime_r(&mid, &tm))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

TEST(TimeText, YearsBeyondIntAreWrittenWhole)
{
    ScopedEnv tz("TZ", std::string("UTC0"));
    const std::string text = fs::TimeText(LatestLocalTime());
    EXPECT_EQ(text, "Wed Dec 31 23:59:59 2147485547");
    EXPECT_EQ(fs::TimeText(LatestLocalTime() + 1), "??? ??? ?? ??:??:?? ????");
}

TEST(TicPattern, LetterCaseFoldedForTheSuffixOnly)
{
    struct Case {
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"a.tic", true}, {"B.TIC", true}, {"c.Tic", true},  {".tic", true}, {"a.tic.bak", false},
        {"atic", false}, {"a.ti", false}, {"a.tíc", false}, {"tic", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs::MatchesTicPattern(c.name), c.matches) << c.name;
}

class FsTest : public BrindleTest {};

TEST_F(FsTest, FindFilesReportsDirectoriesAndTheParent)
{
    dir_.Write("a.tic", "x");
    dir_.Write("note.txt", "x");
    dir_.MakeDir("x.tic");
    dir_.MakeDir("sub");
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::AllFiles, found));
    std::map<std::string, bool> byName;
    for (const auto& e : found)
        byName[e.Name] = e.IsDirectory;
    EXPECT_EQ(
        byName,
        (std::map<std::string, bool>{
            {"..", true}, {"a.tic", false}, {"note.txt", false}, {"x.tic", true}, {"sub", true}}));

    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::Tics, found));
    std::set<std::string> tics;
    for (const auto& e : found)
        tics.insert(e.Name);
    EXPECT_EQ(tics, (std::set<std::string>{"a.tic", "x.tic"}));
}

TEST_F(FsTest, NoParentAtTheRoot)
{
    Enter("/");
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::AllFiles, found));
    for (const auto& e : found)
        EXPECT_NE(e.Name, "..");
}

TEST_F(FsTest, DeleteNeverRemovesADirectory)
{
    dir_.MakeDir("empty.tic");
    dir_.Write("a.tic", "x");
    EXPECT_FALSE(fs::DeleteFile(Dir(), "empty.tic", OwnDeletions));
    EXPECT_TRUE(Exists("empty.tic"));
    EXPECT_TRUE(fs::DeleteFile(Dir(), "a.tic", OwnDeletions));
    EXPECT_FALSE(Exists("a.tic"));
}

// A write-protected file stands for the read-only attribute: kept whoever asks, root
// too, since the test is on the mode bits.
TEST_F(FsTest, DeleteKeepsAWriteProtectedFileAndRemovesALinkNotItsTarget)
{
    dir_.Write("kept.tic", "x");
    dir_.Write("gone.tic", "x");
    ASSERT_EQ(chmod(dir_.Path("kept.tic").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.Path("gone.tic").c_str(), 0644), 0);
    EXPECT_FALSE(fs::DeleteFile(Dir(), "kept.tic", OwnDeletions));
    EXPECT_TRUE(Exists("kept.tic"));
    EXPECT_TRUE(fs::DeleteFile(Dir(), "gone.tic", OwnDeletions));
    EXPECT_FALSE(Exists("gone.tic"));

    // The link's own mode is what counts, and only the link goes.
    ASSERT_EQ(symlink("kept.tic", dir_.Path("link.tic").c_str()), 0);
    EXPECT_TRUE(fs::DeleteFile(Dir(), "link.tic", OwnDeletions));
    EXPECT_FALSE(Exists("link.tic"));
    EXPECT_TRUE(Exists("kept.tic"));
    ASSERT_EQ(chmod(dir_.Path("kept.tic").c_str(), 0644), 0);
}

// The lookup keeps its directory open; the deletion acts there, and only while the path
// still leads to that very directory.
TEST_F(FsTest, AFoundFileIsDeletedInTheDirectoryItWasFoundIn)
{
    dir_.MakeDir("files");
    dir_.MakeDir("other");
    for (const char* f : {"files/A.ZIP", "files/b.zip", "files/ro.zip", "other/A.ZIP"})
        dir_.Write(f, "x");
    ASSERT_EQ(chmod(dir_.Path("files/ro.zip").c_str(), 0444), 0);
    dir_.MakeDir("files/d.zip");
    const std::string files = dir_.Path("files") + "/";

    // Found under the first name that names a regular file, in other letters too.
    fs::FoundFile found =
        fs::FindRegularFileIn(Dir(), files, {"../other/A.ZIP", "d.zip", "B.ZIP", "A.ZIP"});
    ASSERT_TRUE(found.Found());
    EXPECT_EQ(found.Name(), "b.zip");
    EXPECT_EQ(found.Status().Size, 1);
    EXPECT_FALSE(fs::FindRegularFileIn(Dir(), files, {"none.zip", "d.zip", "", ".", ".."}).Found());
    EXPECT_FALSE(fs::FindRegularFileIn(Dir(), dir_.Path("files"), {"A.ZIP"}).Found());  // no "/"

    // Moved by value, the open directory goes with it.
    fs::FoundFile moved = std::move(found);
    EXPECT_FALSE(found.Found());
    EXPECT_TRUE(moved.Delete(Dir(), files, OwnDeletions));
    EXPECT_FALSE(Exists("files/b.zip"));
    EXPECT_FALSE(moved.Delete(Dir(), files, OwnDeletions));  // gone already

    fs::FoundFile ro = fs::FindRegularFileIn(Dir(), files, {"ro.zip"});
    EXPECT_FALSE(ro.Delete(Dir(), files, OwnDeletions));
    EXPECT_TRUE(Exists("files/ro.zip"));
    ASSERT_EQ(chmod(dir_.Path("files/ro.zip").c_str(), 0644), 0);

    // Between the lookup and the press the directory is swapped for a link to another
    // one, or for another directory of the same name: nothing goes, in either.
    fs::FoundFile a = fs::FindRegularFileIn(Dir(), files, {"A.ZIP"});
    ASSERT_TRUE(a.Found());
    ASSERT_EQ(rename(dir_.Path("files").c_str(), dir_.Path("files.old").c_str()), 0);
    ASSERT_EQ(symlink("other", dir_.Path("files").c_str()), 0);
    EXPECT_FALSE(a.Delete(Dir(), files, OwnDeletions));
    EXPECT_TRUE(Exists("other/A.ZIP"));
    EXPECT_TRUE(Exists("files.old/A.ZIP"));
    ASSERT_EQ(unlink(dir_.Path("files").c_str()), 0);
    dir_.MakeDir("files");
    dir_.Write("files/A.ZIP", "x");
    EXPECT_FALSE(a.Delete(Dir(), files, OwnDeletions));
    EXPECT_TRUE(Exists("files/A.ZIP"));
    EXPECT_TRUE(Exists("files.old/A.ZIP"));
    // Back in its place, the directory is the one the lookup opened again.
    ASSERT_EQ(rename(dir_.Path("files").c_str(), dir_.Path("files.new").c_str()), 0);
    ASSERT_EQ(rename(dir_.Path("files.old").c_str(), dir_.Path("files").c_str()), 0);
    EXPECT_TRUE(a.Delete(Dir(), files, OwnDeletions));
    EXPECT_FALSE(Exists("files/A.ZIP"));
    EXPECT_TRUE(Exists("files.new/A.ZIP"));
}

TEST_F(FsTest, ReadFileRefusesAnythingButARegularFile)
{
    dir_.Write("a.tic", "hello");
    ASSERT_EQ(mkfifo(dir_.Path("pipe.tic").c_str(), 0644), 0);
    dir_.MakeDir("d.tic");
    EXPECT_EQ(fs::ReadFile(Dir(), "a.tic", 5), "hello");
    EXPECT_EQ(fs::ReadFile(Dir(), "a.tic", 3), "hel");
    EXPECT_EQ(fs::ReadFile(Dir(), "a.tic", 50), "hello");  // a file that shrank gives what it has
    EXPECT_FALSE(fs::ReadFile(Dir(), "pipe.tic", 5));      // would block for ever
    EXPECT_FALSE(fs::ReadFile(Dir(), "d.tic", 5));
    EXPECT_FALSE(fs::ReadFile(Dir(), "nothing.tic", 5));
}

TEST_F(FsTest, FilesOfAnOpenDirectoryAreFoundRelativeToIt)
{
    const std::string sub = dir_.MakeDir("sub");
    dir_.Write("sub/a.tic", "hello");
    ASSERT_EQ(mkfifo(dir_.Path("sub/pipe.tic").c_str(), 0644), 0);
    dir_.MakeDir("sub/d.tic");
    std::optional<fs::OpenDirectory> dir;
    Enter(sub);
    dir.emplace(Dir());
    Enter(dir_.Path());
    // The directory stays the one opened, whatever the session's directory.
    ASSERT_TRUE(dir->Ok());
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(dir->Read(found));
    std::map<std::string, bool> byName;
    for (const auto& e : found)
        byName[e.Name] = e.IsDirectory;
    EXPECT_EQ(byName, (std::map<std::string, bool>{
                          {"..", true}, {"a.tic", false}, {"d.tic", true}, {"pipe.tic", false}}));

    fs::FileAt a(dir->Fd(), "a.tic");
    ASSERT_TRUE(a.Found());
    EXPECT_EQ(a.Status().Size, 5);
    EXPECT_EQ(a.Read(5), "hello");
    EXPECT_EQ(fs::FileAt(dir->Fd(), "a.tic").Read(50), "hello");  // shrank since its status
    EXPECT_EQ(fs::StatAt(dir->Fd(), "a.tic")->Size, 5);

    fs::FileAt pipe(dir->Fd(), "pipe.tic");  // neither the open nor the read may block
    EXPECT_TRUE(pipe.Found());
    EXPECT_FALSE(pipe.Read(5));
    fs::FileAt d(dir->Fd(), "d.tic");
    EXPECT_TRUE(d.Found());
    EXPECT_TRUE(d.Status().IsDirectory);
    EXPECT_FALSE(d.Read(5));

    EXPECT_FALSE(fs::FileAt(dir->Fd(), "a.tic/").Found());
    EXPECT_FALSE(fs::FileAt(dir->Fd(), "gone.tic").Found());
    EXPECT_FALSE(fs::StatAt(dir->Fd(), "gone.tic"));
    EXPECT_FALSE(fs::FileAt(Dir(), "a.tic").Found());  // not in the current one
}

TEST_F(FsTest, EntryFilesAreReadWholeWithoutBlocking)
{
    const std::string sub = dir_.MakeDir("sub");
    dir_.Write("sub/a.tic", "hello");
    dir_.Write("sub/page.tic", std::string(4096, 'p'));  // a short read that ends on a page
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += std::to_string(i) + '\n';
    dir_.Write("sub/big.tic", big);
    ASSERT_EQ(mkfifo(dir_.Path("sub/pipe.tic").c_str(), 0644), 0);
    ASSERT_EQ(symlink("a.tic", dir_.Path("sub/link.tic").c_str()), 0);
    dir_.MakeDir("sub/d.tic");
    std::optional<fs::OpenDirectory> dir;
    Enter(sub);
    dir.emplace(Dir());
    Enter(dir_.Path());
    std::map<std::string, fs::FoundEntry> byName;
    fs::FoundEntry e;
    while (dir->Next(e))
        byName[e.Name] = e;
    EXPECT_TRUE(byName["a.tic"].IsRegular);
    EXPECT_TRUE(byName["link.tic"].IsRegular);  // by its target
    EXPECT_FALSE(byName["pipe.tic"].IsRegular);
    EXPECT_FALSE(byName["d.tic"].IsRegular);

    // One buffer for every read, as a batch of the listing uses it.
    fs::EntryBuffer buffer;
    const auto read = [&](const fs::FoundEntry& entry, std::uint64_t max) {
        fs::EntryFile file(dir->Fd(), entry);
        const auto content = file.Read(buffer, max);
        return content ? std::optional<std::string>(std::string(*content)) : std::nullopt;
    };
    EXPECT_EQ(read(byName["a.tic"], 1000), "hello");
    EXPECT_EQ(read(byName["a.tic"], 3), "hel");
    EXPECT_EQ(read(byName["link.tic"], 1000), "hello");
    EXPECT_EQ(read(byName["page.tic"], 1000000), std::string(4096, 'p'));
    EXPECT_EQ(read(byName["big.tic"], 1000000), big);  // beyond the first buffer
    EXPECT_EQ(read(byName["big.tic"], 100000), big.substr(0, 100000));
    EXPECT_EQ(read(byName["a.tic"], 1000), "hello");  // the buffer shrank back, still right
    {
        // Bytes read into one buffer stay while another buffer is read into: two batches
        // on one thread never overwrite each other.
        fs::EntryBuffer other;
        fs::EntryFile a(dir->Fd(), byName["a.tic"]);
        fs::EntryFile page(dir->Fd(), byName["page.tic"]);
        const auto first = a.Read(buffer, 1000);
        const auto second = page.Read(other, 1000000);
        ASSERT_TRUE(first && second);
        EXPECT_EQ(*first, "hello");
        EXPECT_EQ(*second, std::string(4096, 'p'));
    }
    EXPECT_FALSE(read(byName["pipe.tic"], 5));  // would block for ever
    EXPECT_FALSE(read(byName["d.tic"], 5));
    // An entry whose type said regular, replaced by a pipe since: never read either, when
    // its status is asked for.
    fs::FoundEntry stale = byName["pipe.tic"];
    stale.IsRegular = true;
    fs::EntryFile staleFile(dir->Fd(), stale);
    ASSERT_NE(staleFile.Status(), nullptr);
    EXPECT_FALSE(staleFile.Read(buffer, 5));

    fs::EntryFile a(dir->Fd(), byName["a.tic"]);
    ASSERT_TRUE(a.Found());
    ASSERT_NE(a.Status(), nullptr);
    EXPECT_EQ(a.Status()->Size, 5);
    fs::FoundEntry gone;
    gone.Name = "gone.tic";
    gone.IsRegular = true;
    fs::EntryFile missing(dir->Fd(), gone);
    EXPECT_FALSE(missing.Found());
    EXPECT_EQ(missing.Status(), nullptr);
    EXPECT_FALSE(missing.Read(buffer, 5));
}

TEST_F(FsTest, AnUnreadableTicIsStillFound)
{
    dir_.Write("locked.tic", "hello");
    ASSERT_EQ(chmod(dir_.Path("locked.tic").c_str(), 0), 0);
    // The directory must let nobody in when the check runs as nobody.
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    const auto run = testing::RunUnprivileged([this] {
        fs::FileAt locked(Dir(), "locked.tic");
        return std::string(locked.Found() ? "found" : "missing") +
               (locked.Read(5) ? " read" : " unread");
    });
    if (!run.Ran)
        GTEST_SKIP() << run.Reason;
    EXPECT_EQ(run.Output, "found unread");
}

TEST(UsableProcessors, AtLeastOneAndNoMoreThanTheMask)
{
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(fs::UsableProcessors(), 1u);
    EXPECT_EQ(fs::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&set)));
}

TEST(RunThisThreadWhenIdle, LowersTheCallingThreadOnly)
{
    int policy = -1, before = sched_getscheduler(0);
    bool lowered = false;
    std::thread([&] {
        lowered = fs::RunThisThreadWhenIdle();
        policy = sched_getscheduler(0);
    }).join();
    if (!lowered)
        GTEST_SKIP() << "the system refuses SCHED_IDLE here";
    EXPECT_EQ(policy, SCHED_IDLE);
    EXPECT_EQ(sched_getscheduler(0), before);
}

TEST_F(FsTest, FullPathAndItsParts)
{
    const std::string cwd = *fs::PathOf(Dir());
    EXPECT_EQ(fs::FullPath(cwd, "a.tic"), cwd + "/a.tic");
    EXPECT_EQ(fs::FullPath(cwd, "./sub/../b.TIC"), cwd + "/b.TIC");
    EXPECT_EQ(fs::FullPath(cwd, "/x/./y//z"), "/x/y/z");
    EXPECT_EQ(fs::FullPath(cwd, "/.."), "/");

    const fs::PathParts p = fs::SplitPath("/in/bound/a1b2.tic");
    EXPECT_EQ(p.Drive, "");
    EXPECT_EQ(p.Directory, "/in/bound/");
    EXPECT_EQ(p.BaseName, "a1b2");
    EXPECT_EQ(p.Extension, ".tic");
    EXPECT_EQ(fs::SplitPath("/in/README").Extension, "");
}

TEST(Roots, RootFirstThenHomeEachEndingWithSlash)
{
    ScopedEnv home("HOME", std::string("/var/tmp"));
    const auto roots = fs::Roots();
    ASSERT_GE(roots.size(), 2u);
    EXPECT_EQ(roots[0], "/");
    EXPECT_EQ(roots[1], "/var/tmp/");
    for (const auto& r : roots) {
        EXPECT_EQ(r.front(), '/');
        EXPECT_EQ(r.back(), '/');
    }
}

}  // namespace
}  // namespace brindle

namespace brindle {
namespace {

TEST_F(FsTest, WriteFileReplacesAPlainFileOnly)
{
    dir_.Write("long.txt", std::string(100, '#'));
    EXPECT_TRUE(fs::WriteFile(dir_.Path("long.txt"), "short"));
    EXPECT_EQ(fs::ReadFile(Dir(), "long.txt", 1000), "short");
    // A named pipe without a reader would block the window for good; a directory is no file.
    ASSERT_EQ(mkfifo(dir_.Path("pipe.txt").c_str(), 0644), 0);
    EXPECT_FALSE(fs::WriteFile(dir_.Path("pipe.txt"), "x"));
    dir_.MakeDir("dir.txt");
    EXPECT_FALSE(fs::WriteFile(dir_.Path("dir.txt"), "x"));
}

TEST(DirectoryStamp, SettledOnlyWhenAChangeNowMustMoveIt)
{
    timespec now {};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    // A time this many milliseconds ago, with or without its nanoseconds.
    auto ago = [&now](std::int64_t ms, bool wholeSeconds) {
        std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec -
                          ms * 1'000'000;
        fs::DirectoryStamp s;
        s.ModifiedSeconds = s.ChangedSeconds = ns / 1'000'000'000;
        s.ModifiedNanoseconds = s.ChangedNanoseconds = wholeSeconds ? 0 : ns % 1'000'000'000;
        if (!wholeSeconds && s.ModifiedNanoseconds == 0)
            s.ModifiedNanoseconds = s.ChangedNanoseconds = 1;
        return s;
    };
    struct Case {
        const char* what;
        std::int64_t ms;
        bool wholeSeconds;
        bool settled;
    };
    const Case cases[] = {
        {"a second ago", 1000, false, true},
        {"20 ms ago", 20, false, false},
        {"in the future", -1000, false, false},
        {"a second ago, in whole seconds", 1000, true, false},
        {"two seconds ago, in whole seconds (FAT's step)", 2000, true, false},
        {"five seconds ago, in whole seconds", 5000, true, true},
        {"a minute ago", 60000, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fs::StampSettled(ago(c.ms, c.wholeSeconds)), c.settled) << c.what;
}

}  // namespace
}  // namespace brindle

/*
 * Checks that a directory read in several ranges at once gives the same names, in the same order,
 * as a single pass with readdir. Some tests fill real temporary directories, and those that need
 * an indexed ext4 one are skipped elsewhere; others run the range reader on a simulated directory,
 * where a chosen read can be made to fail. Entries arrive by range number from several threads, so
 * the tests collect them per range and join the parts in range order. The tests of the open
 * directory also count its descriptors and threads.
 */
#include "base/hashed_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "base/hashed_directory_ranges.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::BrindleTest;

// What one reader gives, in its order: the reference.
std::vector<std::string> OnePass(const std::string& path, bool atRoot)
{
    // The order is left as readdir gives it, since that order is what the ranges have to
    // reproduce. A directory that cannot be opened gives an empty list. "." is dropped, and ".."
    // as well when the directory counts as the root.
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    if (!d)
        return names;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && !(name == ".." && atRoot))
            names.push_back(name);
    }
    closedir(d);
    return names;
}

// A copy of one entry, with a string of its own for the name, as it is kept after the call that
// handed it over.
struct Entry {
    std::string Name;
    bool IsDirectory = false;
    bool IsRegular = false;
};

// Every range's entries, range after range, and how many threads handed them over.
std::vector<Entry> InRanges(fs::HashedDirectoryRead& read, std::size_t* threadCount = nullptr)
{
    // One vector per range, sized beforehand, so threads working on different ranges append
    // without a lock. The set of thread ids is shared by them and does need one.
    std::vector<std::vector<Entry>> parts(read.Ranges());
    std::mutex lock;
    std::set<std::thread::id> threads;
    EXPECT_TRUE(read.ReadAll([&](std::size_t range, const fs::RangeEntries& entries) {
        for (const fs::EntryView& e : entries)
            parts[range].push_back({std::string(e.Name), e.IsDirectory, e.IsRegular});
        const std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    }));
    // Once only.
    EXPECT_FALSE(read.ReadAll([](std::size_t, const fs::RangeEntries&) {}));
    // Joined by range number, not by the order in which the threads finished.
    std::vector<Entry> joined;
    for (const auto& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    if (threadCount)
        *threadCount = threads.size();
    return joined;
}

std::vector<std::string> NamesOf(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.Name);
    return names;
}

// How many of the process's descriptors are open on the directory open as dirFd, that
// one included.
int DescriptorsOn(int dirFd)
{
    // Descriptors are matched by device and inode, so any open of the same directory counts,
    // whichever path or call it came from. A result of -1 means that the count could not be made.
    struct stat dir {};
    if (fstat(dirFd, &dir) != 0)
        return -1;
    // Apart from the dot entries, the names in this folder are the numbers of open descriptors,
    // which is why stoi can take them. The descriptor opened for this very listing appears too,
    // but it leads to another directory and is not counted.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int count = 0;
    while (const dirent* e = readdir(fds)) {
        struct stat st {};
        if (e->d_name[0] != '.' && fstat(std::stoi(e->d_name), &st) == 0 &&
            st.st_dev == dir.st_dev && st.st_ino == dir.st_ino)
            ++count;
    }
    closedir(fds);
    return count;
}

class HashedDirectoryTest : public BrindleTest {
protected:
    // Makes the files n0.tic up to count - 1 and then removes those from keep on, so Fill(2000,
    // 2000) removes none.
    void Fill(int count, int keep)
    {
        for (int i = 0; i < count; ++i)
            dir_.Write("n" + std::to_string(i) + ".tic", "");
        // A directory keeps its size and its index when emptied: most ranges then hold
        // no name of their own, and start with the next range's.
        for (int i = keep; i < count; ++i)
            unlink(dir_.Path("n" + std::to_string(i) + ".tic").c_str());
    }
};

TEST_F(HashedDirectoryTest, RangesGiveTheOrderOfOnePass)
{
    struct Case {
        const char* what;
        int count;
        int keep;
    };
    const Case cases[] = {
        {"thousands", 3000, 3000},
        {"emptied to a few", 3000, 5},
        {"emptied to one", 3000, 1},
        {"emptied", 3000, 0},
    };
    // Open gives null where the directory cannot be read in ranges. That ends both loops, and the
    // test is then skipped, not failed.
    bool indexed = true;
    for (const Case& c : cases) {
        // Each case needs a new directory, because an emptied one keeps the size and index of its
        // earlier names.
        testing::TempDir sub;
        for (int i = 0; i < c.count; ++i)
            sub.Write("n" + std::to_string(i) + ".tic", "");
        for (int i = c.keep; i < c.count; ++i)
            unlink(sub.Path("n" + std::to_string(i) + ".tic").c_str());
        sub.MakeDir("sub.d");
        // Taken after the last change to the directory, so that both readings see the same
        // entries.
        const std::vector<std::string> expected = OnePass(sub.Path(), false);
        for (unsigned ranges : {2u, 3u, 8u, 64u}) {
            const int fd = open(sub.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            std::unique_ptr<fs::HashedDirectoryRead> read =
                fs::HashedDirectoryRead::Open(fd, false, ranges);
            if (!read) {
                indexed = false;
                close(fd);
                break;
            }
            std::size_t threads = 0;
            EXPECT_EQ(NamesOf(InRanges(*read, &threads)), expected)
                << c.what << ", " << ranges << " ranges";
            // A thread is counted when it hands over a range, even one without entries. In the
            // emptied case just ".." and "sub.d" are left, so with 64 ranges at least 62 calls
            // bring no entry and still have to be made.
            EXPECT_EQ(threads, ranges) << c.what;  // each range on a thread of its own
            close(fd);
        }
        if (!indexed)
            break;
    }
    if (!indexed)
        GTEST_SKIP() << "the temporary directory is not an indexed ext4 one here";
}

TEST_F(HashedDirectoryTest, TypesAndTheParentAtTheRoot)
{
    Fill(2000, 2000);
    dir_.MakeDir("inner");
    ASSERT_EQ(symlink("inner", dir_.Path("link-to-dir").c_str()), 0);
    ASSERT_EQ(symlink("n1.tic", dir_.Path("link-to-file").c_str()), 0);
    // The directory is not really the root; the flag alone has to make ".." disappear.
    for (bool atRoot : {false, true}) {
        const int fd = open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::unique_ptr<fs::HashedDirectoryRead> read = fs::HashedDirectoryRead::Open(fd, atRoot, 4);
        if (!read) {
            close(fd);
            GTEST_SKIP() << "the temporary directory is not an indexed ext4 one here";
        }
        int parents = 0, directories = 0, regular = 0, count = 0;
        for (const Entry& e : InRanges(*read)) {
            ++count;
            parents += e.Name == "..";
            EXPECT_NE(e.Name, ".");
            if (e.IsDirectory)
                ++directories;
            if (e.IsRegular)
                ++regular;
            // Links are reported by what they lead to, so neither of the two may come out as
            // something other than a directory or a regular file.
            if (e.Name == "link-to-dir") {
                EXPECT_TRUE(e.IsDirectory);
            }
            if (e.Name == "link-to-file") {
                EXPECT_TRUE(e.IsRegular);
            }
        }
        EXPECT_EQ(parents, atRoot ? 0 : 1);
        // The 2000 tics, inner and the two links make 2003; ".." adds one when it is given.
        EXPECT_EQ(count, 2003 + (atRoot ? 0 : 1));
        EXPECT_EQ(directories, 2 + (atRoot ? 0 : 1));  // inner, its link, and ..
        EXPECT_EQ(regular, 2001);                       // the tics and the link to one
        close(fd);
    }
}

TEST_F(HashedDirectoryTest, TheOpenDirectoryReadsALargeOneInRangesWhenAsked)
{
    // Large enough for ranges of its own choosing, which give a single reader's listing;
    // Next, a stream, reads in one pass all the same.
    Fill(20000, 20000);
    const std::vector<std::string> expected = OnePass(dir_.Path(), false);
    fs::OpenDirectory dir(Dir());
    if (dir.Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> parts(dir.Ranges());
    ASSERT_TRUE(dir.ReadRanges([&](std::size_t range, const fs::RangeEntries& entries) {
        for (const fs::EntryView& e : entries)
            parts[range].emplace_back(e.Name);
    }));
    for (const auto& part : parts)
        names.insert(names.end(), part.begin(), part.end());
    EXPECT_EQ(names, expected);
    // The ranges can be read once; a second attempt is refused.
    EXPECT_FALSE(dir.ReadRanges([](std::size_t, const fs::RangeEntries&) {}));
    std::vector<fs::FoundEntry> found;
    // Having read the ranges does not use up the directory: the single pass still starts at its
    // first entry.
    ASSERT_TRUE(dir.Read(found));
    names.clear();
    for (const auto& e : found)
        names.push_back(e.Name);
    EXPECT_EQ(names, expected);
}

TEST_F(HashedDirectoryTest, CloseLetsGoOfEveryOpenOfTheDirectory)
{
    // The ranges' own opens included, whether their ranges were read or not: a close
    // made later, when the directory's memory is freed, could wait in the kernel.
    Fill(20000, 20000);
    // The session's own descriptor is part of this number, so the checks below compare with it and
    // not with zero.
    const int held = DescriptorsOn(Dir());
    ASSERT_GE(held, 1);
    for (const bool read : {false, true}) {
        fs::OpenDirectory dir(Dir());
        dir.Prepare();
        // One more for the directory object's own open, and at least two more when there are
        // ranges. With one held before, that makes four or more.
        EXPECT_GE(DescriptorsOn(Dir()), held + 1 + (dir.Ranges() >= 2 ? 2 : 0)) << read;
        std::size_t names = 0;
        if (read) {
            if (dir.Ranges() >= 2) {
                EXPECT_TRUE(dir.ReadRanges([&](std::size_t, const fs::RangeEntries& e) {
                    names += e.size();
                }));
            } else {
                std::vector<fs::FoundEntry> found;
                EXPECT_TRUE(dir.Read(found));
                names = found.size();
            }
            EXPECT_EQ(names, 20001u);
        }
        dir.Close();
        EXPECT_FALSE(dir.Ok());
        EXPECT_EQ(DescriptorsOn(Dir()), held) << read;
        dir.Close();  // and again, then destroyed: nothing is closed twice
    }
    EXPECT_EQ(DescriptorsOn(Dir()), held);
}

TEST_F(HashedDirectoryTest, ALargeDirectoryKeepsTwoReadersWhereProcessorsLeftFreeLeaveOne)
{
    // On two processors, with one left to a front end's start: a small directory is read
    // by one reader beside it, a large one by two all the same.
    cpu_set_t had;
    // The mask is set for the calling thread, and threads started from it later inherit it, so it
    // limits the readers as well.
    ASSERT_EQ(sched_getaffinity(0, sizeof had, &had), 0);
    cpu_set_t two;
    // Takes the first two processors that this thread may use; their numbers need not be 0 and 1.
    CPU_ZERO(&two);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
        if (CPU_ISSET(cpu, &had))
            CPU_SET(cpu, &two);
    if (CPU_COUNT(&two) < 2)
        GTEST_SKIP() << "one processor";
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    // Puts the old mask back on every way out, a skip or a failed assertion included; otherwise
    // later tests in this process would stay on two processors.
    struct Restore {
        cpu_set_t& Had;
        ~Restore() { sched_setaffinity(0, sizeof Had, &Had); }
    } restore{had};

    Fill(2000, 2000);
    {
        fs::OpenDirectory dir(Dir());
        // The argument is the number of processors to leave free: two less one gives a single
        // reader, and so no ranges.
        dir.Prepare(1);
        EXPECT_EQ(dir.Threads(), 1u);
        EXPECT_EQ(dir.Ranges(), 0u);
    }
    // Long names, so that few make the directory large.
    for (int i = 0; i < 12000; ++i)
        dir_.Write(std::string(200, 'l') + std::to_string(i) + ".tic", "");
    struct stat st {};
    ASSERT_EQ(fstat(Dir(), &st), 0);
    // The names are 205 to 209 bytes long, so 12000 of them come to about 2.5 million bytes, above
    // the 2 MiB (2097152 bytes) asked for here. A file system that reports a smaller size cannot
    // show the large case.
    if (st.st_size < (2 << 20))
        GTEST_SKIP() << "12000 long names take " << st.st_size << " bytes here";
    fs::OpenDirectory dir(Dir());
    dir.Prepare(1);
    EXPECT_EQ(dir.Threads(), 2u);
    // In two ranges where the directory is indexed.
    EXPECT_TRUE(dir.Ranges() == 0 || dir.Ranges() == 2) << dir.Ranges();
    fs::OpenDirectory all(Dir());
    all.Prepare(0);
    EXPECT_EQ(all.Threads(), 2u);
    fs::OpenDirectory most(Dir());
    // Even with both processors to be left free, a large directory keeps its two readers.
    most.Prepare(2);
    EXPECT_EQ(most.Threads(), 2u);
}

// A directory of names at places of their own, read as an indexed one reads: a reader
// set to a place reads on from the first name at or after it, each entry telling where
// the next stands. A few entries a read, so that a range takes several; one reader's
// reads from a given one on may be made to fail.
class PlacedDirectory {
public:
    // The entries must be given in rising order of Place: Read scans them from the front and takes
    // the following entry's place as the point to go on from.
    struct Named {
        std::uint64_t Place;
        std::string Name;
    };
    explicit PlacedDirectory(std::vector<Named> entries) : entries_(std::move(entries)) {}

    // Reads numbered from 1; with always, every later read of fd fails too.
    void FailAt(int fd, int read, bool always)
    {
        failFd_ = fd;
        failRead_ = read;
        failAlways_ = always;
    }

    bool Seek(int fd, std::uint64_t place) const
    {
        // Readers on several threads share the maps, and the index operator may insert, so a Seek
        // needs the lock as much as a Read does.
        std::lock_guard hold(lock_);
        at_[fd] = place;
        return true;
    }

    ssize_t Read(int fd, char* buffer, std::size_t size) const
    {
        std::lock_guard hold(lock_);
        // Failed reads are counted too. With FailAt(fd, 2, false) the second read fails and the
        // third goes on from the same place, since a failure leaves the position alone.
        const int read = ++reads_[fd];
        if (fd == failFd_ && (read == failRead_ || (failAlways_ && read > failRead_))) {
            errno = EIO;
            return -1;
        }
        std::uint64_t& at = at_[fd];
        std::size_t used = 0;
        // At most three entries a read, and none that lies before the reader's position. When
        // nothing is left the result is 0, which tells the end of the directory.
        for (std::size_t i = 0, given = 0; i < entries_.size() && given < 3; ++i) {
            if (entries_[i].Place < at)
                continue;
            const std::string& name = entries_[i].Name;
            // The fixed part, the name and its closing zero, rounded up to a multiple of 8 so that
            // the next record is aligned. With a fixed part of 19 bytes, the eight letters of
            // "r0n0.tic" make 28, rounded up to 32.
            const std::size_t length = (offsetof(dirent64, d_name) + name.size() + 1 + 7) & ~7u;
            if (used + length > size)
                break;
            auto* e = reinterpret_cast<dirent64*>(buffer + used);
            e->d_ino = i + 1;
            // The place of the next entry, not of this one, as in a real directory read; after the
            // last entry it is kEnd.
            e->d_off = static_cast<off64_t>(i + 1 < entries_.size() ? entries_[i + 1].Place : kEnd);
            e->d_reclen = static_cast<unsigned short>(length);
            e->d_type = DT_REG;
            std::memcpy(e->d_name, name.c_str(), name.size() + 1);
            used += length;
            ++given;
            at = static_cast<std::uint64_t>(e->d_off);
        }
        return static_cast<ssize_t>(used);
    }

    // The largest value off64_t holds. It lies beyond the places the tests use, so a reader that
    // has reached it finds no more entries.
    static constexpr std::uint64_t kEnd = (std::uint64_t{1} << 63) - 1;

private:
    std::vector<Named> entries_;
    int failFd_ = -1;
    int failRead_ = 0;
    bool failAlways_ = false;
    mutable std::mutex lock_;
    mutable std::map<int, std::uint64_t> at_;
    mutable std::map<int, int> reads_;
};

TEST(HashedDirectoryRanges, AReadThatFailsPartWayListsEveryNameOrTellsTheFailure)
{
    constexpr std::size_t kRanges = 4;
    // A quarter of the places from 0 up to 2^63, which is 2^61.
    constexpr std::uint64_t kSpan = (std::uint64_t{1} << 63) / kRanges;
    // Names in ranges 0, 2 and 3; range 1 holds none of its own, so its reader starts
    // with range 2's first name.
    std::vector<PlacedDirectory::Named> placed;
    std::vector<std::string> expected;
    // Fills the directory and the expected list together, so the calls below have to go from the
    // lowest range to the highest.
    const auto place = [&](std::size_t range, int count) {
        for (int k = 0; k < count; ++k) {
            placed.push_back({kSpan * range + 1000 * static_cast<std::uint64_t>(k + 1),
                              "r" + std::to_string(range) + "n" + std::to_string(k) + ".tic"});
            expected.push_back(placed.back().Name);
        }
    };
    // With three entries a read, reads run over a range's end: the second read of range 0 gives
    // r0n3 and then r2n0 and r2n1, which belong to range 2 and must not be listed twice.
    place(0, 4);
    place(2, 7);
    place(3, 5);

    struct Case {
        const char* What;
        int Range;  // whose reader fails; -1: none
        int Read;
        bool Always;
        int Error;
    };
    // One failed read has to be made good without a trace. In "a range part way" the reader of
    // range 2 gets r2n0 to r2n2, its second read fails, and r2n3 to r2n6 must still follow, once
    // each. An error is expected just where the later reads fail as well.
    const Case cases[] = {
        {"no failure", -1, 0, false, 0},
        {"the first range at once", 0, 1, false, 0},
        {"a range part way", 2, 2, false, 0},
        {"a range at once, whose first name a one-entry range holds too", 2, 1, false, 0},
        {"the one-entry range", 1, 1, false, 0},
        {"the last range part way", 3, 2, false, 0},
        {"a range and its one pass", 2, 2, true, EIO},
    };
    for (const Case& c : cases) {
        std::vector<fs::HashedDirectoryRead::Range> ranges(kRanges);
        for (std::size_t i = 0; i < kRanges; ++i) {
            // The null device merely supplies real, distinct descriptor numbers; the simulated
            // directory uses them as keys and the entries come from its own list.
            ranges[i].Fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(ranges[i].Fd, 0);
            ranges[i].Begin = kSpan * i;
            // The last range has no upper limit, so no name can lie beyond all the ranges.
            ranges[i].End = i + 1 == kRanges ? ~std::uint64_t{0} : kSpan * (i + 1);
        }
        PlacedDirectory dir(placed);
        // A descriptor not yet known to the directory stands at place 0, so without this each
        // reader would begin with the first name of all.
        for (std::size_t i = 0; i < kRanges; ++i)
            dir.Seek(ranges[i].Fd, ranges[i].Begin);
        if (c.Range >= 0)
            dir.FailAt(ranges[static_cast<std::size_t>(c.Range)].Fd, c.Read, c.Always);
        std::vector<std::vector<std::string>> parts(kRanges);
        const int error = fs::ranges::ReadRanges(
            ranges, false,
            [&parts](std::size_t range, const fs::RangeEntries& entries) {
                for (const fs::EntryView& e : entries)
                    parts[range].emplace_back(e.Name);
            },
            dir);
        EXPECT_EQ(error, c.Error) << c.What;
        // After a reported failure the names may be incomplete, so they are not compared.
        if (c.Error != 0)
            continue;
        std::vector<std::string> names;
        for (const auto& part : parts)
            names.insert(names.end(), part.begin(), part.end());
        EXPECT_EQ(names, expected) << c.What;
        // On success the ranges no longer hold their descriptors, and the test has none left to
        // close.
        for (const auto& range : ranges)
            EXPECT_EQ(range.Fd, -1) << c.What;
    }
}

TEST(HashedDirectoryRanges, WhatTheWorkThrowsIsThrownOnceEveryRangeIsDone)
{
    constexpr std::size_t kRanges = 4;
    constexpr std::uint64_t kSpan = (std::uint64_t{1} << 63) / kRanges;
    std::vector<PlacedDirectory::Named> placed;
    // One name per range, just after its beginning, so each range has a single entry to hand over.
    for (std::size_t r = 0; r < kRanges; ++r)
        placed.push_back({kSpan * r + 1, "n" + std::to_string(r)});
    PlacedDirectory dir(placed);
    std::vector<fs::HashedDirectoryRead::Range> ranges(kRanges);
    for (std::size_t i = 0; i < kRanges; ++i) {
        ranges[i].Fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(ranges[i].Fd, 0);
        ranges[i].Begin = kSpan * i;
        ranges[i].End = i + 1 == kRanges ? ~std::uint64_t{0} : kSpan * (i + 1);
        dir.Seek(ranges[i].Fd, ranges[i].Begin);
    }
    std::atomic<int> done{0};
    EXPECT_THROW(fs::ranges::ReadRanges(
                     ranges, false,
                     [&done](std::size_t range, const fs::RangeEntries&) {
                         // Counted before the throw, so the failing range is included in the
                         // total.
                         done.fetch_add(1);
                         if (range == 2)
                             throw std::runtime_error("work failed");
                     },
                     dir),
                 std::runtime_error);
    // All four ranges were handed over, once each, although the work for range 2 threw: the
    // exception waits for the others and does not cut them short.
    EXPECT_EQ(done.load(), static_cast<int>(kRanges));
}

TEST(HashedDirectory, NotForADirectoryOrderedOtherwise)
{
    // /proc is no ext4 directory: it is read in one pass.
    const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::HashedDirectoryRead::Open(fd, false, 4), nullptr);
    close(fd);
    // An invalid descriptor gives null as well, so a caller has one result to test for.
    EXPECT_EQ(fs::HashedDirectoryRead::Open(-1, false, 4), nullptr);
}

}  // namespace
}  // namespace brindle

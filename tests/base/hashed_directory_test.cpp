#include "base/hashed_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/fs.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::BrindleTest;

// What one reader gives, in its order: the reference.
std::vector<std::string> OnePass(const std::string& path, bool atRoot)
{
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

struct Entry {
    std::string Name;
    bool IsDirectory = false;
    bool IsRegular = false;
};

// Every range's entries, range after range, and how many threads handed them over.
std::vector<Entry> InRanges(fs::HashedDirectoryRead& read, std::size_t* threadCount = nullptr)
{
    std::vector<std::vector<Entry>> parts(read.Ranges());
    std::mutex lock;
    std::set<std::thread::id> threads;
    EXPECT_TRUE(read.ReadAll([&](std::size_t range, const std::vector<fs::EntryView>& entries) {
        for (const fs::EntryView& e : entries)
            parts[range].push_back({std::string(e.Name), e.IsDirectory, e.IsRegular});
        const std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
    }));
    // Once only.
    EXPECT_FALSE(read.ReadAll([](std::size_t, const std::vector<fs::EntryView>&) {}));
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

class HashedDirectoryTest : public BrindleTest {
protected:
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
    bool indexed = true;
    for (const Case& c : cases) {
        testing::TempDir sub;
        for (int i = 0; i < c.count; ++i)
            sub.Write("n" + std::to_string(i) + ".tic", "");
        for (int i = c.keep; i < c.count; ++i)
            unlink(sub.Path("n" + std::to_string(i) + ".tic").c_str());
        sub.MakeDir("sub.d");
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
            if (e.Name == "link-to-dir") {
                EXPECT_TRUE(e.IsDirectory);
            }
            if (e.Name == "link-to-file") {
                EXPECT_TRUE(e.IsRegular);
            }
        }
        EXPECT_EQ(parents, atRoot ? 0 : 1);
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
    fs::OpenDirectory dir;
    if (dir.Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> parts(dir.Ranges());
    ASSERT_TRUE(dir.ReadRanges([&](std::size_t range, const std::vector<fs::EntryView>& entries) {
        for (const fs::EntryView& e : entries)
            parts[range].emplace_back(e.Name);
    }));
    for (const auto& part : parts)
        names.insert(names.end(), part.begin(), part.end());
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(dir.ReadRanges([](std::size_t, const std::vector<fs::EntryView>&) {}));
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(dir.Read(found));
    names.clear();
    for (const auto& e : found)
        names.push_back(e.Name);
    EXPECT_EQ(names, expected);
}

TEST(HashedDirectory, NotForADirectoryOrderedOtherwise)
{
    // /proc is no ext4 directory: it is read in one pass.
    const int fd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fs::HashedDirectoryRead::Open(fd, false, 4), nullptr);
    close(fd);
    EXPECT_EQ(fs::HashedDirectoryRead::Open(-1, false, 4), nullptr);
}

}  // namespace
}  // namespace brindle

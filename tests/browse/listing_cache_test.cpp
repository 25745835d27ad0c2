/*
 * Checks that a directory listing saved to disk under the directory's stamp comes back for that
 * stamp alone, and from an intact file alone. The fixture supplies an invented listing and a real
 * stamp; a test saves them, then alters the stamp or the file behind the cache's back and expects
 * the load to give nothing. The file is found by being alone in the cache directory, so a test
 * that edits it has to start from an empty cache. The last test leaves the files aside and asks
 * which stamps and file systems may use the cache at all.
 */
#include "browse/listing_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "base/fs.h"
#include "browse/browser_list.h"
#include "fixture.h"

namespace brindle {
namespace {

// A file that cannot be opened reads as an empty string, with no error, so the caller checks the
// path first.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating first matters for the shorter damaged copies: without it the tail of the former bytes
// would stay. The stream closes on return, so the load that follows sees all the bytes.
void Spill(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Flipping the lowest bit yields a different byte and keeps the length, so a refusal cannot come
// from the size. An index past the end returns the string as it was.
std::string Flipped(std::string s, std::size_t at)
{
    if (at < s.size())
        s.at(at) = static_cast<char>(s.at(at) ^ 1);
    return s;
}

// The one file the cache holds after a save into an empty cache.
std::string OnlyCacheFile()
{
    // No file, or more than one, gives an empty path, which the damage test asserts against before
    // it reads or writes there.
    const std::vector<std::string> names = testing::Entries(ListingCacheDirectory());
    return names.size() == 1 ? ListingCacheDirectory() + "/" + names[0] : std::string();
}

class ListingCacheTest : public testing::BrindleTest {
protected:
    ListingCacheTest()
    {
        // Seven entries, of which three are tics: TicCount leaves out the parent, the subdirectory
        // and the separators. The names need not exist on disk, since the tests hand listing and
        // stamp straight to the cache.
        listing_.Entries = {"..", "sub/", SeparatorLine, "a.tic", "B.TIC", "c.tic", SeparatorLine};
        listing_.TicCount = 3;
        stamp_ = *fs::StampOfPath(".");
    }

    DirectoryListing listing_;
    fs::DirectoryStamp stamp_;
};

TEST_F(ListingCacheTest, KeptUnderItsStampAndGivenOnlyForExactlyThatStamp)
{
    ASSERT_TRUE(SaveCachedListing(ListingCacheDirectory(), stamp_, ListingPayload(listing_), listing_.TicCount));
    std::optional<CachedListing> back = LoadCachedListing(ListingCacheDirectory(), stamp_);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Listing.Entries, listing_.Entries);
    EXPECT_EQ(back->Listing.TicCount, 3);
    // The sum is made from the payload and the count of tics together, so a change in either
    // shows.
    EXPECT_EQ(back->Sum, ListingSum(ListingPayload(listing_), 3));

    // Made for the user alone.
    struct stat st {};
    ASSERT_EQ(stat(ListingCacheDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(OnlyCacheFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::pair<const char*, std::function<void(fs::DirectoryStamp&)>> moved[] = {
        {"device", [](fs::DirectoryStamp& s) { ++s.Device; }},
        {"inode", [](fs::DirectoryStamp& s) { ++s.Inode; }},
        {"size", [](fs::DirectoryStamp& s) { s.Size += 4096; }},
        {"modified, seconds", [](fs::DirectoryStamp& s) { ++s.ModifiedSeconds; }},
        {"modified, nanoseconds", [](fs::DirectoryStamp& s) { ++s.ModifiedNanoseconds; }},
        {"changed, seconds", [](fs::DirectoryStamp& s) { ++s.ChangedSeconds; }},
        {"changed, nanoseconds", [](fs::DirectoryStamp& s) { ++s.ChangedNanoseconds; }},
    };
    for (const auto& [what, move] : moved) {
        // A new copy each round, so exactly one field differs from the stamp saved.
        fs::DirectoryStamp other = stamp_;
        move(other);
        EXPECT_FALSE(LoadCachedListing(ListingCacheDirectory(), other)) << what;
    }
}

TEST_F(ListingCacheTest, ALargeListingComesBackWhole)
{
    // Read back in pieces: names that straddle the pieces' ends, long and short ones.
    DirectoryListing large;
    large.Entries = {"..", SeparatorLine};
    // Lengths run from "a0.tic" (6 bytes) to forty letters, five digits and ".tic" (49); the
    // number keeps the names distinct.
    for (int i = 0; i < 20000; ++i)
        large.Entries.push_back(std::string(1 + i % 40, static_cast<char>('a' + i % 26)) + std::to_string(i) + ".tic");
    large.Entries.push_back(SeparatorLine);
    large.TicCount = 20000;
    const std::string payload = ListingPayload(large);
    // The names alone come to about 579,000 bytes, against the 196,608 required here, so several
    // pieces are needed.
    ASSERT_GT(payload.size(), 3u * 64 * 1024);
    ASSERT_TRUE(SaveCachedListing(ListingCacheDirectory(), stamp_, payload, large.TicCount));
    std::optional<CachedListing> back = LoadCachedListing(ListingCacheDirectory(), stamp_);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Listing.Entries == large.Entries);
    EXPECT_EQ(back->Listing.TicCount, 20000);
    EXPECT_EQ(back->Sum, ListingSum(payload, 20000));
}

TEST_F(ListingCacheTest, AFileNotWholeOrNotOursIsNeverTaken)
{
    ASSERT_TRUE(SaveCachedListing(ListingCacheDirectory(), stamp_, ListingPayload(listing_), listing_.TicCount));
    const std::string path = OnlyCacheFile();
    ASSERT_FALSE(path.empty());
    const std::string good = Slurp(path);

    // The header: magic (8 bytes), program version (32), format (4), count of tics (4), ...
    const std::pair<const char*, std::function<std::string(std::string)>> damaged[] = {
        {"empty", [](std::string) { return std::string(); }},
        {"cut in the header", [](std::string s) { return s.substr(0, 20); }},
        {"cut in the names", [](std::string s) { return s.substr(0, s.size() - 3); }},
        {"a name's byte changed", [](std::string s) { return Flipped(s, s.size() - 4); }},
        {"bytes added", [](std::string s) { return s + "x.tic"; }},
        {"the count of tics changed", [](std::string s) { return Flipped(s, 8 + 32 + 4); }},
        {"another program version", [](std::string s) { return Flipped(s, 8); }},
        {"another format", [](std::string s) { return Flipped(s, 8 + 32); }},
        {"another magic", [](std::string s) { return Flipped(s, 0); }},
        {"zeros, as a crash can leave it", [](std::string s) { return std::string(s.size(), '\0'); }},
    };
    for (const auto& [what, damage] : damaged) {
        // Damage is applied to the good bytes afresh, so the cases do not add up. The offset 8 +
        // 32 + 4 = 44, for one, is the first byte of the count of tics.
        Spill(path, damage(good));
        EXPECT_FALSE(LoadCachedListing(ListingCacheDirectory(), stamp_)) << what;
    }

    // Written whole, with a right sum, but with empty entries (no listing has one): as a
    // file of zeros would read, which would otherwise be millions of names.
    for (const std::string& payload : {std::string(8, '\0'), std::string("a.tic\0\0b.tic\0", 14)}) {
        // The length 14 is given because a plain literal would end at its first zero; it takes in
        // the 13 bytes written and the literal's own closing zero.
        ASSERT_TRUE(SaveCachedListing(ListingCacheDirectory(), stamp_, payload, 0));
        EXPECT_FALSE(LoadCachedListing(ListingCacheDirectory(), stamp_)) << payload.size();
    }

    // A link in its place is not followed.
    Spill(dir_.Path("elsewhere"), good);
    // The name must be free before symlink can use it. The link's target holds the good bytes, so
    // only the link itself can be the cause of the refusal.
    std::remove(path.c_str());
    ASSERT_EQ(symlink(dir_.Path("elsewhere").c_str(), path.c_str()), 0);
    EXPECT_FALSE(LoadCachedListing(ListingCacheDirectory(), stamp_));
    // Removes the link, not its target; otherwise the Spill below would write through it.
    std::remove(path.c_str());

    // Another user's file, where the tests can make one.
    if (geteuid() == 0) {
        Spill(path, good);
        // Loaded once while still our own, so that the owner is all that differs at the refusal
        // below. Changing the owner needs root.
        ASSERT_TRUE(LoadCachedListing(ListingCacheDirectory(), stamp_));
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(LoadCachedListing(ListingCacheDirectory(), stamp_));
    }
}

TEST_F(ListingCacheTest, OnlyASettledStampWithNanosecondsOnALocalDiskIsUsable)
{
    const fs::OpenDirectory here;
    const int fd = here.Fd();
    // Elsewhere a usable stamp would be refused too, and the first expectation below could not
    // hold.
    if (!fs::OnLocalFileSystem(fd))
        GTEST_SKIP() << "the test directory is not on a local file system";
    fs::DirectoryStamp settled = stamp_;
    // A minute back, so that the stamp of a directory made moments ago counts as settled.
    settled.ModifiedSeconds -= 60;
    settled.ChangedSeconds -= 60;
    // A real time may happen to fall on a whole second, which would be refused; 1 rules that out.
    if (settled.ModifiedNanoseconds == 0)
        settled.ModifiedNanoseconds = 1;
    if (settled.ChangedNanoseconds == 0)
        settled.ChangedNanoseconds = 1;
    EXPECT_TRUE(ListingCacheUsable(fd, settled));

    fs::DirectoryStamp whole = settled;
    whole.ModifiedNanoseconds = 0;
    EXPECT_FALSE(ListingCacheUsable(fd, whole));
    whole = settled;
    whole.ChangedNanoseconds = 0;
    EXPECT_FALSE(ListingCacheUsable(fd, whole));

    fs::DirectoryStamp fresh = *fs::StampOf(fd);
    dir_.Write("just-made.tic", "");
    // Taken right after the write: another change within the same clock tick could leave this
    // stamp unchanged.
    fresh = *fs::StampOf(fd);
    EXPECT_FALSE(ListingCacheUsable(fd, fresh));

    int proc = open("/proc", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(proc, 0);
    // The stamp is the one accepted above, so the refusal comes from the file system of the
    // descriptor.
    EXPECT_FALSE(ListingCacheUsable(proc, settled));
    close(proc);
}

}  // namespace
}  // namespace brindle

// The directory the program lists is held open: once listed, a rename of it, or its name
// taken over by a link to another directory, redirects no delete and no read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

#include "base/fs.h"
#include "browse/browser_list.h"
#include "fixture.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

using testing::Tic;

class DirectorySwapTest : public testing::BrindleTest {
protected:
    DirectorySwapTest()
    {
        listed_ = dir_.MakeDir("inbound");
        other_ = dir_.MakeDir("elsewhere");
        for (const std::string& d : {listed_, other_})
            for (const char* name : {"a.tic", "b.tic"})
                Write(d + "/" + name, Tic({"Area NASA", "File X.ZIP"}));
        Enter(listed_);
    }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    static bool There(const std::string& path)
    {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }

    // The listed directory moved away, and its name now a link to the other one.
    void SwapForALink()
    {
        ASSERT_EQ(std::rename(listed_.c_str(), dir_.Path("inbound.old").c_str()), 0);
        ASSERT_EQ(symlink(other_.c_str(), listed_.c_str()), 0);
    }

    std::string listed_;
    std::string other_;
};

TEST_F(DirectorySwapTest, ADeleteAfterTheListedDirectoryWasSwappedForALinkStaysInIt)
{
    BrowserList list(Shared);
    list.ListDirectory();
    ASSERT_EQ(list.TicCount, 2);
    SwapForALink();

    EXPECT_EQ(list.DeleteSelectedTics({"a.tic"}), (std::vector<std::size_t>{0}));
    // The tic the user saw went, in the directory listed, now under its new name; the
    // directory the name leads to now lost nothing.
    EXPECT_FALSE(There(dir_.Path("inbound.old/a.tic")));
    EXPECT_TRUE(There(other_ + "/a.tic"));
    EXPECT_TRUE(There(other_ + "/b.tic"));
    // The window's path shows where the listed directory is now.
    EXPECT_EQ(Shared.Directory.Path(), dir_.Path("inbound.old"));
}

TEST_F(DirectorySwapTest, ATicWindowsDeletesAfterASwapTakeNothingOutsideTheListedDirectory)
{
    // The files path named relative to the listed directory, as a user may store it.
    dir_.MakeDir("inbound/files");
    dir_.MakeDir("elsewhere/files");
    Write(listed_ + "/files/X.ZIP", "payload");
    Write(other_ + "/files/X.ZIP", "another payload");
    Shared.FilesPath = "files/";
    TicRecord record;
    ASSERT_TRUE(ParseTic(record, "a.tic"));
    ASSERT_EQ(record.Announced->Lookup, AnnouncedLookup::Found);
    SwapForALink();

    // Delete File: the files path still leads, from the directory held, to the directory
    // the lookup found the file in, so the file found goes, and nothing of the other.
    EXPECT_TRUE(DeleteAnnouncedFile(record));
    EXPECT_FALSE(There(dir_.Path("inbound.old/files/X.ZIP")));
    EXPECT_TRUE(There(other_ + "/files/X.ZIP"));
    // Delete Tic: the name inside the directory held.
    EXPECT_TRUE(fs::DeleteFile(Dir(), "b.tic", OwnDeletions));
    EXPECT_FALSE(There(dir_.Path("inbound.old/b.tic")));
    EXPECT_TRUE(There(other_ + "/b.tic"));
}

// The main list knows its tics by name, as listed: a tic written, or replaced by a new one
// of the same name, after the listing is not the one the user saw, and stays.
TEST_F(DirectorySwapTest, TheMainListDeletesNoTicThatCameAfterItsListing)
{
    BrowserList list(Shared);
    list.ListDirectory();
    ASSERT_EQ(list.TicCount, 2);
    // Later than the listing by more than any clock tick of the file system.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(std::remove((listed_ + "/a.tic").c_str()), 0);
    Write(listed_ + "/a.tic", Tic({"Area NASA", "File NEW.ZIP"}));  // a fresh upload
    Write(listed_ + "/b.tic", Tic({"Area NASA", "File X.ZIP", "Size 1"}));  // rewritten
    Shared.PendingRefresh.store(0);
    EXPECT_TRUE(list.DeleteSelectedTics({"a.tic", "b.tic"}).empty());
    EXPECT_TRUE(There(listed_ + "/a.tic"));
    EXPECT_TRUE(There(listed_ + "/b.tic"));
    EXPECT_EQ(list.TicCount, 2);
    EXPECT_GE(Shared.PendingRefresh.load(), 1);  // "Needs update": the list is behind
    // Listed again, they are the tics shown, and go.
    list.ListDirectory();
    EXPECT_EQ(list.DeleteSelectedTics({"a.tic", "b.tic"}).size(), 2u);
    EXPECT_FALSE(There(listed_ + "/a.tic"));
}

TEST_F(DirectorySwapTest, AListingAfterASwapReadsTheDirectoryHeldNotTheNameNow)
{
    SwapForALink();
    Write(other_ + "/c.tic", Tic({"Area NASA"}));
    BrowserList list(Shared);
    list.ListDirectory();
    EXPECT_EQ(list.TicCount, 2);  // a.tic and b.tic of the held directory, not c.tic
}

}  // namespace
}  // namespace brindle

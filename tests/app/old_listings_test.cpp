/*
 * Starts the application on a temporary cache folder and checks which files are gone afterwards:
 * listing files left by an earlier version go, and whatever merely resembles one stays. The
 * environment variables that decide the cache folder's place are set before the start and put back
 * at the end of their scope. What remains is read from the disk, not asked of the application.
 */
#include "app/old_listings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "fixture.h"

namespace brindle {
namespace {

// How an earlier version's listing file began: its magic, then the rest of its header.
const std::string kGenuine = std::string("BRNDLST\n") + std::string(40, '\x01');

// lstat: a link counts itself, whatever it leads to.
bool Present(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class OldListingsTest : public testing::BrindleTest {
protected:
    // A start as a front end makes it.
    void StartUp()
    {
        // The application is a local, so it has been destroyed by the time a test looks at the
        // folder.
        Application app({"brindle", dir_.Path()});
        app.StartUp();
    }

    testing::TempDir cache_;
};

TEST_F(OldListingsTest, AStartRemovesTheOldListingsAndNothingElse)
{
    const testing::ScopedEnv cacheHome("XDG_CACHE_HOME", cache_.Path());
    cache_.MakeDir("brindle");
    cache_.Write("brindle/listing-0", kGenuine);
    // The length 6 keeps the zero byte after "entry"; a string made from the bare literal would
    // end before it.
    cache_.Write("brindle/listing-15", kGenuine + std::string("entry\0", 6));
    // A fitting name is not enough: the seventh character of the magic differs here, and the file
    // has to stay.
    cache_.Write("brindle/listing-3", "BRNDLSX\n" + std::string(40, '\x01'));
    cache_.Write("brindle/listing-4", "BRND");  // cut short
    // The numbers are tested at their edges: 0 and 15 go, while 16 stays, and so does 01, which is
    // 1 written with a leading zero.
    cache_.Write("brindle/listing-16", kGenuine);
    cache_.Write("brindle/listing-01", kGenuine);
    cache_.Write("brindle/notes", kGenuine);
    const std::string target = cache_.Write("listing-1", kGenuine);
    // Both the link's name and the content it leads to fit, yet the link itself has to stay as
    // well.
    ASSERT_EQ(symlink(target.c_str(), cache_.Path("brindle/listing-7").c_str()), 0);
    cache_.MakeDir("brindle/listing-9");
    cache_.Write("brindle/listing-9/listing-2", kGenuine);

    StartUp();

    EXPECT_EQ(testing::Entries(cache_.Path("brindle")),
              (std::vector<std::string>{"listing-01", "listing-16", "listing-3", "listing-4",
                                        "listing-7", "listing-9", "notes"}));
    EXPECT_TRUE(Present(target));  // the link's target
    EXPECT_TRUE(Present(cache_.Path("brindle/listing-9/listing-2")));
}

TEST_F(OldListingsTest, AFolderOfOldListingsOnlyIsRemovedWhereverItIs)
{
    struct Case {
        const char* what;
        std::optional<std::string> xdgCacheHome;
        std::string folder;  // where the listings are, in cache_
    };
    const Case cases[] = {
        {"XDG_CACHE_HOME", cache_.Path("xdg"), "xdg/brindle"},
        {"XDG_CACHE_HOME unset", std::nullopt, "home/.cache/brindle"},
        {"XDG_CACHE_HOME not absolute", "xdg", "home/.cache/brindle"},
    };
    for (const Case& c : cases) {
        const testing::ScopedEnv home("HOME", cache_.Path("home"));
        const testing::ScopedEnv cacheHome("XDG_CACHE_HOME", c.xdgCacheHome);
        // What a relative XDG_CACHE_HOME would name from the start path: not a cache.
        dir_.MakeDirIfMissing("xdg");
        dir_.MakeDirIfMissing("xdg/brindle");
        dir_.Write("xdg/brindle/listing-2", kGenuine);
        // Parents come before children. The cases share cache_, so some folders are there already,
        // while home/.cache/brindle was removed by the case before and is made anew.
        for (const std::string& part :
             {std::string("xdg"), std::string("home"), std::string("home/.cache"), c.folder})
            cache_.MakeDirIfMissing(part);
        cache_.Write(c.folder + "/listing-5", kGenuine);
        cache_.Write(c.folder + "/listing-12", kGenuine);

        StartUp();

        EXPECT_FALSE(Present(cache_.Path(c.folder))) << c.what;
        EXPECT_TRUE(Present(dir_.Path("xdg/brindle/listing-2"))) << c.what;
    }
}

}  // namespace
}  // namespace brindle

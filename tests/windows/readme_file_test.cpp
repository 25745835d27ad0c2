/*
 * Checks how the help text is laid out as a readme and where SaveReadme puts it. The file goes
 * beside the executable unless that directory is listed as an installed one or can't take it; then
 * it goes to a fallback under XDG_DATA_HOME, or under HOME when that is unset. The fixture gives
 * each test its own executable directory and data home, so both places can be inspected. Other
 * tests cover replacing links, a write that fails partway and the case where neither place works.
 */
#include "windows/readme_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "base/fs.h"
#include "base/shared_state.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(ReadmeBytes, WrappedAtEightyWithOneMoreLineEnd)
{
    const std::string eighty(80, 'x');
    const std::string words =  // longer than 80: cut at 80, inside a word
        "Masks and wildcards for addresses or file names are not accepted yet, they are planned.";
    struct Case {
        std::string text;
        std::string bytes;
    };
    // 78 letters and their line end make exactly 80 bytes and get no break. 80 letters fill the
    // row, so a break goes in before their own line end, and the added one makes three. 170
    // letters split into 80, 80 and 10, and having no line end of their own they finish with just
    // the added one.
    const Case cases[] = {
        {"", "\r\n"},
        {"Short line\r\n", "Short line\r\n\r\n"},
        {std::string(78, 'a') + "\r\n", std::string(78, 'a') + "\r\n\r\n"},
        {eighty + "\r\n", eighty + "\r\n\r\n\r\n"},
        {words + "\r\n", words.substr(0, 80) + "\r\n" + words.substr(80) + "\r\n\r\n"},
        {std::string(170, 'z'), std::string(80, 'z') + "\r\n" + std::string(80, 'z') + "\r\n" +
                                    std::string(10, 'z') + "\r\n"},
        // Windows-1251 bytes pass as they are.
        {"\xC2\xE5\xF0\xF1\xE8\xFF 1.0\r\n", "\xC2\xE5\xF0\xF1\xE8\xFF 1.0\r\n\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadmeBytes(c.text), c.bytes) << c.text;
}

// Members are initialised in the order they are declared, not as the constructor lists them: bin_
// and data_ must stay ahead of exe_, dataHome_ and fallback_, which are built from their paths.
class SaveReadmeTest : public ::testing::Test {
protected:
    SaveReadmeTest()
        : exe_(bin_.Write("brindle", "")),
          dataHome_("XDG_DATA_HOME", data_.Path()),
          fallback_(data_.Path() + "/Quarrow/Brindle/readme.txt")
    {
    }

    // The paths here are absolute: the state's directory only anchors the lookups.
    std::string Slurp(const std::string& path) const
    {
        // A file that can't be read gives "<missing>", which matches no expected content, so a
        // comparison fails with a readable message instead of on an empty optional.
        return fs::ReadFile(shared_.Directory.Fd(), path, 1 << 20).value_or("<missing>");
    }
    bool Exists(const std::string& path) const { return fs::Exists(shared_.Directory.Fd(), path); }

    TempDir bin_;
    TempDir data_;
    std::string exe_;
    ScopedEnv dataHome_;
    std::string fallback_;
    SharedState shared_;
};

TEST_F(SaveReadmeTest, BesideTheExecutableReplacingWhatWasThere)
{
    const std::string text = "Brindle\r\n" + std::string(90, 'w') + "\r\n";
    const std::string readme = bin_.Path("readme.txt");
    // The old content is longer than the new, so a save that overwrote without shortening the file
    // would leave a tail of # behind.
    bin_.Write("readme.txt", std::string(5000, '#'));

    // The empty list names no installed directory, so the executable's own is eligible.
    ASSERT_TRUE(SaveReadme(text, exe_, {}));
    EXPECT_EQ(Slurp(readme), ReadmeBytes(text));
    ASSERT_TRUE(SaveReadme(text, exe_, {}));
    EXPECT_EQ(Slurp(readme), ReadmeBytes(text));
    EXPECT_FALSE(Exists(fallback_));
}

TEST_F(SaveReadmeTest, ALinkStandingAsReadmeIsReplacedNotWrittenThrough)
{
    const std::string text = "Brindle\r\n";
    const std::string readme = bin_.Path("readme.txt");
    TempDir elsewhere;
    const std::string victim = elsewhere.Write("victim.conf", "precious\n");
    struct Case {
        const char* what;
        std::function<int()> make;
    };
    const Case cases[] = {
        {"symbolic link", [&] { return symlink(victim.c_str(), readme.c_str()); }},
        {"hard link", [&] { return link(victim.c_str(), readme.c_str()); }},
        {"dangling link",
         [&] { return symlink(elsewhere.Path("created.txt").c_str(), readme.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row left, since symlink and link both fail when the name is
        // already taken.
        std::remove(readme.c_str());
        ASSERT_EQ(c.make(), 0);
        ASSERT_TRUE(SaveReadme(text, exe_, {}));
        // lstat looks at the name itself; stat would follow a surviving link and report its target
        // as a regular file.
        struct stat st {};
        ASSERT_EQ(lstat(readme.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // A count of 1 shows that the readme no longer shares its inode with the victim, which
        // matters for the hard link row.
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(Slurp(readme), ReadmeBytes(text));
        EXPECT_EQ(Slurp(victim), "precious\n");
        EXPECT_FALSE(Exists(elsewhere.Path("created.txt")));
    }
    // Readable and writable as a new file is, whatever the link's target was.
    struct stat st {};
    ASSERT_EQ(stat(readme.c_str(), &st), 0);
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 the expected mode is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(SaveReadmeTest, AFullDiskLeavesTheOldFileWhole)
{
    const std::string readme = bin_.Path("readme.txt");
    const std::string old = std::string(5000, '#');
    bin_.Write("readme.txt", old);
    const std::string help = std::string(3000, 'h') + "\r\n";
    // The limit of 100 bytes is far below the 3,000 and more that the help needs, so the write has
    // to fail after the old file is already in place.
    const std::string run = testing::WithFileSizeLimit(
        100, [&] { return std::string(SaveReadme(help, exe_, {}) ? "saved" : "failed"); });
    EXPECT_EQ(run, "failed");
    EXPECT_EQ(Slurp(readme), old);
    // The failed save must also leave no partly written file beside the readme.
    EXPECT_EQ(testing::Entries(bin_.Path()), (std::vector<std::string>{"brindle", "readme.txt"}));
    // The mode of a replaced file stays.
    ASSERT_EQ(chmod(readme.c_str(), 0640), 0);
    ASSERT_TRUE(SaveReadme(help, exe_, {}));
    EXPECT_EQ(Slurp(readme), ReadmeBytes(help));
    struct stat st {};
    ASSERT_EQ(stat(readme.c_str(), &st), 0);
    // Under a umask of 022 a new file would get 0644, so 0640 shows that the old mode was carried
    // over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SaveReadmeTest, AnInstalledProgramDirectoryIsPassedOver)
{
    // As root would: the directory can be written, but is an installed one.
    ASSERT_TRUE(SaveReadme("Help\r\n", exe_, {"/nowhere/bin", bin_.Path() + "/"}));
    EXPECT_FALSE(Exists(bin_.Path("readme.txt")));
    EXPECT_EQ(Slurp(fallback_), "Help\r\n\r\n");
    // Once the directory exists, it is simply written again.
    ASSERT_TRUE(SaveReadme("Again\r\n", exe_, {bin_.Path()}));
    EXPECT_EQ(Slurp(fallback_), "Again\r\n\r\n");
}

TEST_F(SaveReadmeTest, AnExecutableDirectoryThatIsGone)
{
    // Nobody can write there, root included.
    ASSERT_TRUE(SaveReadme("Help\r\n", bin_.Path() + "/gone/brindle", {}));
    EXPECT_EQ(Slurp(fallback_), "Help\r\n\r\n");
}

TEST_F(SaveReadmeTest, AnExecutableDirectoryThatCannotBeWritten)
{
    // Root writes into a read-only directory all the same: the save runs as nobody then,
    // with a data home that nobody may write.
    ASSERT_EQ(chmod(bin_.Path().c_str(), 0555), 0);
    ASSERT_EQ(chmod(data_.Path().c_str(), 0777), 0);
    const auto run = testing::RunUnprivileged(
        [&] { return std::string(SaveReadme("Locked\r\n", exe_, {}) ? "saved" : "failed"); });
    // Put back before the skip below, so that the directory is writable again however the test
    // ends.
    chmod(bin_.Path().c_str(), 0755);
    if (!run.Ran)
        GTEST_SKIP() << run.Reason;
    EXPECT_EQ(run.Output, "saved");
    EXPECT_FALSE(Exists(bin_.Path("readme.txt")));
    EXPECT_EQ(Slurp(fallback_), "Locked\r\n\r\n");
}

TEST_F(SaveReadmeTest, FallbackUnderTheHomeDirectoryWithoutXdgDataHome)
{
    TempDir home;
    // The fixture has set XDG_DATA_HOME, which would otherwise win over HOME.
    ScopedEnv noData("XDG_DATA_HOME", std::nullopt);
    ScopedEnv homeEnv("HOME", home.Path());
    EXPECT_EQ(ReadmeFallbackDirectory(), home.Path() + "/.local/share/Quarrow/Brindle/");
    ASSERT_TRUE(SaveReadme("Help\r\n", exe_, {bin_.Path()}));
    EXPECT_EQ(Slurp(home.Path() + "/.local/share/Quarrow/Brindle/readme.txt"), "Help\r\n\r\n");
}

TEST_F(SaveReadmeTest, NothingWrittenWhenNoDirectoryCanTakeIt)
{
    // The fallback's parent is a plain file, so the directory cannot be made.
    const std::string blocker = data_.Write("Quarrow", "not a directory");
    // The executable's directory is ruled out by the list and the fallback by the blocker, so
    // failure is the only result left.
    EXPECT_FALSE(SaveReadme("Help\r\n", exe_, {bin_.Path()}));
    EXPECT_EQ(Slurp(blocker), "not a directory");
    EXPECT_FALSE(Exists(bin_.Path("readme.txt")));
}

TEST(InstalledProgramDirectories, TheSystemsAndThisBuildsOwn)
{
    const auto dirs = InstalledProgramDirectories();
    for (const char* d : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        EXPECT_NE(std::find(dirs.begin(), dirs.end(), d), dirs.end()) << d;
    // The list holds absolute directories with a final slash, the form in which ReadmeDirectory is
    // given them below.
    for (const auto& d : dirs)
        EXPECT_TRUE(d.front() == '/' && d.back() == '/') << d;
    EXPECT_EQ(ReadmeDirectory("/usr/bin/brindle", dirs), ReadmeFallbackDirectory());
}

}  // namespace
}  // namespace brindle

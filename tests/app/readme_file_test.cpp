/*
 * Checks how the readme's text is laid out in bytes and where it is saved. SaveReadme is given the
 * text, the executable's path and a list of installed program directories; it writes beside the
 * executable unless that directory is listed or cannot be written, and otherwise into a fallback
 * under the data home. The tests steer it with temporary directories and environment variables,
 * then read the files back.
 */
#include "app/readme_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "app/fs.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Reads at most 1 MiB. A file that cannot be read gives a text that no test expects, so the
// comparison fails with a clear message.
std::string Slurp(const std::string& path)
{
    return fs::ReadFile(path, 1 << 20).value_or("<missing>");
}

TEST(ReadmeBytes, WrappedAtEightyWithOneMoreLineEnd)
{
    const std::string eighty(80, 'x');
    const std::string words =  // longer than 80: cut at 80, inside a word
        "Masks and wildcards for addresses or file names are not accepted yet, they are planned.";
    struct Case {
        std::string text;
        std::string bytes;
    };
    // One line end is added after the text, whatever it ends with. Eighty letters with their own
    // line end therefore give three in a row: the break at 80, their own and the added one. With
    // 78 letters there is no break, and 170 letters without a line end are cut into 80, 80 and 10.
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

class SaveReadmeTest : public ::testing::Test {
protected:
    SaveReadmeTest()
        : exe_(bin_.Write("brindle", "")),
          dataHome_("XDG_DATA_HOME", data_.Path()),
          fallback_(data_.Path() + "/Quarrow/Brindle/readme.txt")
    {
    }

    // Members are built in this order and destroyed in reverse: the paths and the variable need
    // the directories first, and the variable is put back before the directory it names goes.
    TempDir bin_;
    TempDir data_;
    std::string exe_;
    ScopedEnv dataHome_;
    std::string fallback_;
};

TEST_F(SaveReadmeTest, BesideTheExecutableReplacingWhatWasThere)
{
    const std::string text = "Brindle\r\n" + std::string(90, 'w') + "\r\n";
    const std::string readme = bin_.Path("readme.txt");
    // Far longer than the new text, so a save that left the old tail in place would show.
    bin_.Write("readme.txt", std::string(5000, '#'));

    ASSERT_TRUE(SaveReadme(text, exe_, {}));
    EXPECT_EQ(Slurp(readme), ReadmeBytes(text));
    ASSERT_TRUE(SaveReadme(text, exe_, {}));
    EXPECT_EQ(Slurp(readme), ReadmeBytes(text));
    EXPECT_FALSE(fs::Exists(fallback_));
}

// The directory is listed once with a closing slash and once without; both forms have to match.
TEST_F(SaveReadmeTest, AnInstalledProgramDirectoryIsPassedOver)
{
    // As root would: the directory can be written, but is an installed one.
    ASSERT_TRUE(SaveReadme("Help\r\n", exe_, {"/nowhere/bin", bin_.Path() + "/"}));
    EXPECT_FALSE(fs::Exists(bin_.Path("readme.txt")));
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
    // Put back before a skip can end the test: without write permission on the directory, only
    // root could remove the executable from it.
    chmod(bin_.Path().c_str(), 0755);
    if (!run.Ran)
        GTEST_SKIP() << run.Reason;
    EXPECT_EQ(run.Output, "saved");
    EXPECT_FALSE(fs::Exists(bin_.Path("readme.txt")));
    EXPECT_EQ(Slurp(fallback_), "Locked\r\n\r\n");
}

TEST_F(SaveReadmeTest, FallbackUnderTheHomeDirectoryWithoutXdgDataHome)
{
    // This home is empty, so the save has to make the whole chain of directories from .local down
    // to Brindle.
    TempDir home;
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
    EXPECT_FALSE(SaveReadme("Help\r\n", exe_, {bin_.Path()}));
    EXPECT_EQ(Slurp(blocker), "not a directory");
    EXPECT_FALSE(fs::Exists(bin_.Path("readme.txt")));
}

TEST(InstalledProgramDirectories, TheSystemsAndThisBuildsOwn)
{
    const auto dirs = InstalledProgramDirectories();
    for (const char* d : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        EXPECT_NE(std::find(dirs.begin(), dirs.end(), d), dirs.end()) << d;
    // The closing slash is the form in which the fallback directory is given too.
    for (const auto& d : dirs)
        EXPECT_TRUE(d.front() == '/' && d.back() == '/') << d;
    // Only the choice of directory is asked for here; nothing is written.
    EXPECT_EQ(ReadmeDirectory("/usr/bin/brindle", dirs), ReadmeFallbackDirectory());
}

}  // namespace
}  // namespace brindle

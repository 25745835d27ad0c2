// DeleteTics on its own: what each step says, and that nothing but what was read is taken.
#include "browse/tic_deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixture.h"

namespace brindle {
namespace {

using testing::Tic;

// Runs DeleteTics against real tics and files in a temporary directory and compares its steps,
// flattened to strings, with the expected list. The fixture points Shared.FilesPath at a "files"
// subdirectory, so tics and the files they name stay apart. Checks then look at the disk, since a
// step list alone does not show what was removed.
class TicDeletionTest : public testing::BrindleTest {
protected:
    TicDeletionTest()
    {
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
    }

    // "tic a.tic", "file A.ZIP kept elsewhere b.tic": the steps as a failure shows them.
    static std::vector<std::string> Words(const std::vector<DeletionStep>& steps)
    {
        // Indexed by the numeric value of Kept, so the order here must follow the enumerators; a
        // new reason needs its word at the same position.
        static constexpr const char* kReasons[] = {
            "not-in-directory", "not-a-tic", "no-such-tic", "write-protected", "changed", "gone",
            "refused",          "elsewhere", "tic-kept",
        };
        std::vector<std::string> words;
        for (const DeletionStep& s : steps) {
            std::string w = (s.IsFile ? "file " : "tic ") + s.Name;
            if (s.Kept)
                w += std::string(" kept ") + kReasons[static_cast<int>(*s.Kept)];
            if (!s.Other.empty())
                w += " " + s.Other;
            words.push_back(w);
        }
        return words;
    }
};

TEST_F(TicDeletionTest, StepsSayWhatGoesAndWhyTheRestStays)
{
    dir_.Write("a.tic", Tic({"File A.ZIP"}));
    // Not among the names to delete, yet its "a.zip" matches A.ZIP without regard to case and so
    // keeps that file.
    dir_.Write("b.tic", Tic({"File a.zip"}));
    dir_.Write("c.tic", Tic({"File C.ZIP"}));
    dir_.Write("ro.tic", Tic({"File RO.ZIP"}));
    for (const char* f : {"A.ZIP", "C.ZIP", "RO.ZIP"})
        dir_.Write(std::string("files/") + f, "x");
    // Unlinking depends on the directory's permissions, not the file's, so the mode alone would
    // not stop a removal.
    ASSERT_EQ(chmod(dir_.Path("ro.tic").c_str(), 0444), 0);
    TicDeletion d;
    d.Names = {"a.tic", "c.tic", "ro.tic", "x/y.tic", "z.txt", "none.tic"};
    d.WithFile = true;
    // Steps are not in the order of Names: unusable names come first, then ro.tic, the deletable
    // tics, and finally the files.
    const std::vector<std::string> expected = {
        "tic x/y.tic kept not-in-directory",
        "tic z.txt kept not-a-tic",
        "tic none.tic kept no-such-tic",
        "tic ro.tic kept write-protected",
        "tic a.tic",
        "tic c.tic",
        "file A.ZIP kept elsewhere b.tic",
        "file C.ZIP",
        "file RO.ZIP kept tic-kept",
    };
    EXPECT_EQ(Words(DeleteTics(Shared, d)), expected);
    EXPECT_TRUE(Exists("a.tic"));  // without Act nothing goes
    EXPECT_TRUE(Exists("files/C.ZIP"));
    d.Act = true;
    EXPECT_EQ(Words(DeleteTics(Shared, d)), expected);
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_FALSE(Exists("c.tic"));
    EXPECT_FALSE(Exists("files/C.ZIP"));
    EXPECT_TRUE(Exists("files/A.ZIP"));
    EXPECT_TRUE(Exists("ro.tic"));
    EXPECT_TRUE(Exists("files/RO.ZIP"));
}

TEST_F(TicDeletionTest, WantedSeesEachTicBoundAndNarrowsTheDeletion)
{
    dir_.Write("a.tic", Tic({"Area A"}));
    dir_.Write("b.tic", Tic({"Area B"}));
    dir_.SetTime("a.tic", 1000);
    TicDeletion d;
    d.Names = {"a.tic", "b.tic"};
    d.Act = true;
    // Only a.tic was set to 1000; b.tic has its time of writing.
    d.Wanted = [](const std::string&, const fs::SeenFile& seen) {
        return seen.ModifiedSeconds == 1000;
    };
    // A tic turned down by Wanted yields no step, not even a kept one.
    EXPECT_EQ(Words(DeleteTics(Shared, d)), std::vector<std::string>{"tic a.tic"});
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_TRUE(Exists("b.tic"));
}

}  // namespace
}  // namespace brindle

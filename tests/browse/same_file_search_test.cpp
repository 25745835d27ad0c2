#include "browse/same_file_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/fs.h"
#include "app/interface_texts.h"
#include "fixture.h"
#include "tic/keyword_line.h"

namespace brindle {
namespace {

using testing::Tic;

class SameFileSearchTest : public testing::BrindleTest {
protected:
    SameFileSearchTest() { SelectTexts(0); }
};

TEST_F(SameFileSearchTest, TicsThatNameTheFile)
{
    dir_.Write("exact.tic", Tic({"Area A", "File FOO.ZIP", "Desc d"}));
    dir_.Write("lower.tic", Tic({"file foo.zip"}));
    dir_.Write("rest.tic", Tic({"File FOO.ZIP 123456 crc"}));
    dir_.Write("tab.tic", Tic({"File FOO.ZIP\tx"}));
    dir_.Write("Upper.TIC", Tic({"File Foo.Zip"}, "\n"));
    dir_.Write("longer.tic", Tic({"File FOO.ZIPX"}));
    dir_.Write("bak.tic", Tic({"File FOO.ZIP.BAK"}));
    dir_.Write("second.tic", Tic({"File BAR.ZIP", "File FOO.ZIP"}));
    dir_.Write("nofile.tic", Tic({"Area FOO.ZIP"}));
    // "File" in the middle of a long line is no File line.
    dir_.Write("long.tic", Tic({"Desc " + std::string(8186, 'x') + "File FOO.ZIP"}));
    // A zero byte cuts the text of its line short, but the next line starts a line.
    dir_.Write("nul.tic", Tic({std::string("Desc a\0b", 8), "File FOO.ZIP"}));
    // Code page 866 "\x80\xa0" is Windows-1251 "\xc0\xe0".
    dir_.Write("cyr.tic", Tic({"File \x80\xa0.ZIP"}));
    dir_.Write("note.txt", Tic({"File FOO.ZIP"}));
    dir_.MakeDir("dir.tic");

    using List = std::vector<std::string>;
    struct Case {
        const char* searchName;
        List tics;
    };
    const Case cases[] = {
        {"FOO.ZIP", {"exact.tic", "lower.tic", "nul.tic", "rest.tic", "tab.tic", "Upper.TIC"}},
        {"foo.zip", {"exact.tic", "lower.tic", "nul.tic", "rest.tic", "tab.tic", "Upper.TIC"}},
        {"FOO.ZIP.BAK", {"bak.tic"}},
        {"FOO.ZIPX", {"longer.tic"}},
        {"BAR.ZIP", {"second.tic"}},
        {"\xc0\xe0.ZIP", {"cyr.tic"}},
        {"\xc0\xc0.ZIP", {}},  // only A-Z fold
        {"FOO", {}},
        {"NONE.ZIP", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSameFileTics(c.searchName), c.tics) << c.searchName;
}

TEST_F(SameFileSearchTest, SubjectFromTheFileField)
{
    struct Case {
        int language;
        std::optional<std::string> file;
        std::optional<std::string> searchName;
        std::string title;
    };
    SelectTexts(1);
    const std::string ruFile = Text(TextId::FilePrefix);
    const std::string ruMarker = Text(TextId::NoFilesPathMarker);
    const std::string ruSuffix = Text(TextId::ErrorInPathSuffix);
    const Case cases[] = {
        {0, "FOO.ZIP", "FOO.ZIP", "File: FOO.ZIP"},
        {0, "N/A FOO.ZIP", "FOO.ZIP", "File: FOO.ZIP (N/A)"},
        {0, "n/a FOO.ZIP", "FOO.ZIP", "File: FOO.ZIP (N/A)"},
        {0, "Error in Path to FOO.ZIP", "FOO.ZIP", "File: FOO.ZIP (Error in Path)"},
        {0, "ERROR IN PATH TO FOO.ZIP", "FOO.ZIP", "File: FOO.ZIP (Error in Path)"},
        {1, ruMarker + "FOO.ZIP", "FOO.ZIP", ruFile + "FOO.ZIP" + ruSuffix},
        {0, std::nullopt, std::nullopt, "File: "},
        {0, "N/A ", std::nullopt, "File:  (N/A)"},
    };
    for (const auto& c : cases) {
        SelectTexts(c.language);
        TicRecord record;
        record.File = c.file;
        const SameFileSubject subject = SameFileSubjectOf(record);
        EXPECT_EQ(subject.SearchName, c.searchName) << c.file.value_or("(absent)");
        EXPECT_EQ(subject.Title, c.title) << c.file.value_or("(absent)");
    }
}

TEST_F(SameFileSearchTest, ManyTicsReadInParallelComeInListOrder)
{
    // Several batches of tics; names equal but for letter case keep the directory's order.
    std::vector<std::string> expected;
    for (int i = 0; i < 700; ++i) {
        const std::string name = (i % 2 ? "T" : "t") + std::to_string(i / 2) + ".tic";
        const bool same = (i / 2) % 3 == 0;  // both names of a pair, or neither
        dir_.Write(name, Tic({"Area A", same ? "File FOO.ZIP" : "File BAR.ZIP", "File FOO.ZIP"}));
        if (same)
            expected.push_back(name);
    }
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(fs::FindFiles(fs::Pattern::Tics, found));
    std::vector<std::string> inDirectoryOrder;
    for (const auto& e : found) {
        if (std::find(expected.begin(), expected.end(), e.Name) != expected.end())
            inDirectoryOrder.push_back(e.Name);
    }
    std::stable_sort(
        inDirectoryOrder.begin(), inDirectoryOrder.end(),
        [](const std::string& a, const std::string& b) { return CompareFoldingAscii(a, b) < 0; });
    EXPECT_EQ(FindSameFileTics("FOO.ZIP"), inDirectoryOrder);
}

}  // namespace
}  // namespace brindle

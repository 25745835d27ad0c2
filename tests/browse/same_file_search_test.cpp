#include "browse/same_file_search.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "fixture.h"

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
    // Code page 866 "\x80\xa0" (Windows-1251 "\xc0\xe0" when shown) is searched by its
    // own bytes; a box-drawing byte, shown as a blank, is no blank when searched.
    dir_.Write("cyr.tic", Tic({"File \x80\xa0.ZIP"}));
    dir_.Write("box.tic", Tic({"File a\xb0"
                               "b"}));
    dir_.Write("blank.tic", Tic({"File a b"}));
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
        {"\x80\xa0.ZIP", {"cyr.tic"}},
        {"\x80\x80.ZIP", {}},  // only A-Z fold
        {"\xc0\xe0.ZIP", {}},  // the shown form is not the tic's name
        {"a\xb0"
         "b",
         {"box.tic"}},
        {"a b", {"blank.tic"}},
        {"FOO", {}},
        {"NONE.ZIP", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSameFileTics(Dir(), c.searchName), c.tics) << c.searchName;
}

TEST_F(SameFileSearchTest, SubjectFromTheAnnouncedFile)
{
    using L = AnnouncedLookup;
    struct Case {
        int language;
        std::optional<std::string> name;  // absent: the tic has no File line
        L lookup;
        std::optional<std::string> searchName;
        std::string title;
    };
    SelectTexts(1);
    const std::string ruFile = Text(TextId::FilePrefix);
    const std::string ruSuffix = Text(TextId::ErrorInPathSuffix);
    const Case cases[] = {
        {0, "FOO.ZIP", L::Found, "FOO.ZIP", "File: FOO.ZIP"},
        {0, "FOO.ZIP", L::NotInFilesPath, "FOO.ZIP", "File: FOO.ZIP (N/A)"},
        {0, "FOO.ZIP", L::NoFilesPath, "FOO.ZIP", "File: FOO.ZIP (Error in Path)"},
        {1, "FOO.ZIP", L::NoFilesPath, "FOO.ZIP", ruFile + "FOO.ZIP" + ruSuffix},
        // Names that read like the markers are names all the same.
        {0, "Error in Path to X.ZIP", L::Found, "Error in Path to X.ZIP",
         "File: Error in Path to X.ZIP"},
        {0, "N/A X.ZIP", L::NotInFilesPath, "N/A X.ZIP", "File: N/A X.ZIP (N/A)"},
        {0, "n/a X.ZIP", L::NoFilesPath, "n/a X.ZIP", "File: n/a X.ZIP (Error in Path)"},
        // Code page 866 "\x80" is shown as Windows-1251 "\xc0", searched as it stands.
        {0, "\x80.ZIP", L::Found, "\x80.ZIP", "File: \xc0.ZIP"},
        {0,
         "a\xb0"
         "b",
         L::Found,
         "a\xb0"
         "b",
         "File: a b"},
        {0, std::nullopt, L::NoFilesPath, std::nullopt, "File: "},
        {0, "", L::NotInFilesPath, std::nullopt, "File:  (N/A)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(absent)"));
        SelectTexts(c.language);
        TicRecord record;
        if (c.name) {
            record.File = {*c.name};
            record.Announced = AnnouncedFile{};
            record.Announced->Name = *c.name;
            record.Announced->Lookup = c.lookup;
        }
        const SameFileSubject subject = SameFileSubjectOf(record, Texts(Shared));
        EXPECT_EQ(subject.SearchName, c.searchName);
        EXPECT_EQ(subject.Title, c.title);
    }
}

// An announced file whose name reads like a marker is titled and searched by its name.
TEST_F(SameFileSearchTest, NamesThatReadLikeMarkers)
{
    const std::string files = dir_.MakeDir("files") + "/";
    dir_.Write("files/Error in Path to X.ZIP", "123");
    dir_.Write("err.tic", Tic({"Size 3", "File Error in Path to X.ZIP"}));
    dir_.Write("err2.tic", Tic({"File error in path to x.zip"}));
    dir_.Write("na.tic", Tic({"File N/A X.ZIP"}));
    dir_.Write("x.tic", Tic({"File X.ZIP"}));
    struct Case {
        std::optional<std::string> filesPath;
        const char* tic;
        std::string title;
        std::string size;
        std::vector<std::string> tics;
    };
    const Case cases[] = {
        {files, "err.tic", "File: Error in Path to X.ZIP", "3/3", {"err.tic", "err2.tic"}},
        {std::nullopt,
         "err.tic",
         "File: Error in Path to X.ZIP (Error in Path)",
         "3/na",
         {"err.tic", "err2.tic"}},
        {files, "na.tic", "File: N/A X.ZIP (N/A)", "/na", {"na.tic"}},
        {std::nullopt, "na.tic", "File: N/A X.ZIP (Error in Path)", "/na", {"na.tic"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tic) + (c.filesPath ? " with files path" : ""));
        Shared.FilesPath = c.filesPath;
        TicRecord record;
        ASSERT_TRUE(ParseTic(record, c.tic));
        const SameFileSubject subject = SameFileSubjectOf(record, Texts(Shared));
        EXPECT_EQ(subject.Title, c.title);
        EXPECT_EQ(subject.Size, c.size);
        EXPECT_EQ(subject.FileTime.empty(), c.size.ends_with("/na"));
        ASSERT_TRUE(subject.SearchName);
        EXPECT_EQ(FindSameFileTics(Dir(), *subject.SearchName), c.tics);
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
    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::Tics, found));
    std::vector<std::string> inDirectoryOrder;
    for (const auto& e : found) {
        if (std::find(expected.begin(), expected.end(), e.Name) != expected.end())
            inDirectoryOrder.push_back(e.Name);
    }
    std::stable_sort(
        inDirectoryOrder.begin(), inDirectoryOrder.end(),
        [](const std::string& a, const std::string& b) { return CompareFoldingAscii(a, b) < 0; });
    EXPECT_EQ(FindSameFileTics(Dir(), "FOO.ZIP"), inDirectoryOrder);
}

}  // namespace
}  // namespace brindle

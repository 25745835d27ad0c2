#include "browse/browser_list.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include <cstdio>

#include "base/fs.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "fixture.h"
#include "settings/tic_filter.h"

namespace brindle {
namespace {

using testing::Tic;

class BrowserListTest : public testing::BrindleTest {
protected:
    // The listing without the roots, which depend on the machine.
    std::vector<std::string> Listing()
    {
        std::vector<std::string> entries = list_.ListDirectory();
        const auto roots = fs::Roots();
        EXPECT_GE(entries.size(), roots.size());
        EXPECT_TRUE(std::equal(roots.begin(), roots.end(),
                               entries.end() - static_cast<long>(roots.size())));
        entries.resize(entries.size() - roots.size());
        return entries;
    }

    // What the listing of the directory holds, made from one readdir pass and SortNames.
    std::vector<std::string> OnePassListing()
    {
        std::vector<std::string> directories, tics;
        DIR* d = opendir(dir_.Path().c_str());
        while (const dirent* e = d ? readdir(d) : nullptr) {
            const std::string name = e->d_name;
            if (name == ".")
                continue;
            if (e->d_type == DT_DIR)
                directories.push_back(name + "/");
            if (fs::MatchesTicPattern(name))
                tics.push_back(name);
        }
        if (d)
            closedir(d);
        SortNames(directories);
        SortNames(tics);
        directories.push_back(SeparatorLine);
        directories.insert(directories.end(), tics.begin(), tics.end());
        if (!tics.empty())
            directories.push_back(SeparatorLine);
        return directories;
    }

    // The beginning a listing in ranges gives early, asked for a few tics, many, and more
    // than the directory holds: the listing's own beginning, and its count.
    void ExpectGivenEarlyAsTheListingBegins(const std::string& what)
    {
        for (const std::size_t tics : {1u, 24u, 600u, 100000u}) {
            fs::OpenDirectory dir(Dir());
            int given = 0;
            EarlyListing early;
            const DirectoryListing listing =
                ListOpenDirectory(dir, Shared.FilterSettings, tics, [&](EarlyListing&& e) {
                    ++given;
                    early = std::move(e);
                });
            const std::string at = what + ", " + std::to_string(tics) + " tics";
            if (static_cast<std::size_t>(listing.TicCount) <= tics) {
                EXPECT_EQ(given, 0) << at;
                continue;
            }
            ASSERT_EQ(given, 1) << at;
            EXPECT_EQ(early.TicCount, listing.TicCount) << at;
            const auto firstTic =
                std::find(listing.Entries.begin(), listing.Entries.end(), sep_) + 1;
            ASSERT_EQ(early.Entries.size(),
                      static_cast<std::size_t>(firstTic - listing.Entries.begin()) + tics)
                << at;
            EXPECT_TRUE(
                std::equal(early.Entries.begin(), early.Entries.end(), listing.Entries.begin()))
                << at;
        }
    }

    BrowserList list_{Shared};
    const std::string sep_ = SeparatorLine;
};

TEST(SeparatorLine, SixtyNineMinusSigns) { EXPECT_EQ(SeparatorLine, std::string(69, '-')); }

TEST(ClassifyEntry, KindFromTheTextAlone)
{
    struct Case {
        std::string text;
        EntryKind kind;
    };
    const Case cases[] = {
        {std::string(69, '-'), EntryKind::Separator},
        {std::string(68, '-'), EntryKind::Tic},
        {"../", EntryKind::Directory},
        {"sub/", EntryKind::Directory},
        {"x.tic/", EntryKind::Directory},
        {"/", EntryKind::Drive},
        {"/home/sysop/", EntryKind::Drive},
        {"/media/usb/", EntryKind::Drive},
        {"a.tic", EntryKind::Tic},
        {"B.TIC", EntryKind::Tic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyEntry(c.text), c.kind) << c.text;
}

TEST(SortNames, CaseFoldedStableAndByUnsignedBytes)
{
    std::vector<std::string> names = {"c.tic", "B.TIC", "a.tic", "b.tic",    "A.TIC",  "a/",
                                      "a-b/",  "../",   "0.tic", "\xC0.tic", "_x.tic", "Z.tic"};
    SortNames(names);
    // "_" (95) stands below the small letters that the capitals fold to.
    EXPECT_EQ(names,
              (std::vector<std::string>{"../", "0.tic", "_x.tic", "a-b/", "a.tic", "A.TIC", "a/",
                                        "B.TIC", "b.tic", "c.tic", "Z.tic", "\xC0.tic"}));
}

TEST(SortNames, NamesShorterThanTheirKeysAndNamesThatShareIt)
{
    // Empty and short names are padded in their keys; names alike in their first eight
    // folded bytes are told apart by the rest.
    std::vector<std::string> names = {"abcdefgh2", "",          "ABCDEFGH1", "a", "abcdefgh",
                                      "",          "ABCDEFGH2", "A",         "ab"};
    SortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"", "", "a", "A", "ab", "abcdefgh", "ABCDEFGH1",
                                               "abcdefgh2", "ABCDEFGH2"}));
}

TEST(SortNames, SameOrderAsTheStableExchangeSort)
{
    // The exchange sort of the Windows form, kept here as the reference.
    auto reference = [](std::vector<std::string> v) {
        auto below = [](const std::string& a, const std::string& b) {
            for (std::size_t i = 0;; ++i) {
                auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
                const int ca = i < a.size() ? fold(static_cast<unsigned char>(a[i])) : -1;
                const int cb = i < b.size() ? fold(static_cast<unsigned char>(b[i])) : -1;
                if (ca != cb)
                    return ca < cb;
                if (ca < 0)
                    return false;
            }
        };
        for (std::size_t i = 1; i < v.size(); ++i)
            for (std::size_t j = v.size() - 1; j >= i; --j)
                if (below(v[j], v[j - 1]))
                    std::swap(v[j], v[j - 1]);
        return v;
    };
    std::vector<std::string> names;
    unsigned seed = 12345;
    const char alphabet[] = "aAbB._-\xC0\xE0z9";
    for (int n = 0; n < 400; ++n) {
        std::string s;
        for (int k = 0; k < 1 + n % 4; ++k) {
            seed = seed * 1103515245 + 12345;
            s.push_back(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
        }
        names.push_back(s);
    }
    std::vector<std::string> sorted = names;
    SortNames(sorted);
    EXPECT_EQ(sorted, reference(names));
}

TEST(SortNames, ALongListKeepsTheStableOrderWhateverTheThreads)
{
    // Sorted in parts and merged in slices cut at names of one part: ties across parts
    // and across the cuts must keep the order of a stable sort of the whole.
    auto mixedOf = [](int count) {
        // Short names, names that agree over their first eight bytes (where the sort
        // key's number ties), and many that are equal but for letter case.
        std::vector<std::string> names;
        unsigned seed = 777;
        const char alphabet[] = "aAbB.\xC0\xE0";
        for (int n = 0; n < count; ++n) {
            std::string s = n % 3 ? "" : "0000ab9f";
            for (int k = 0; k < 1 + n % 5; ++k) {
                seed = seed * 1103515245 + 12345;
                s.push_back(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
            }
            names.push_back(s);
        }
        return names;
    };
    auto mixed = [&mixedOf] { return mixedOf(40000); };
    // Long enough for the merge of the parts to be shared between threads.
    auto mixedLong = [&mixedOf] { return mixedOf(200000); };
    auto oneNameInAllCases = [] {
        std::vector<std::string> names;
        for (int n = 0; n < 20000; ++n)
            names.push_back(n % 2 ? "ab.tic" : (n % 3 ? "AB.TIC" : "Ab.Tic"));
        return names;
    };
    auto fewDistinct = [] {
        // Long runs of equal names with a few others between them.
        std::vector<std::string> names;
        for (int n = 0; n < 24000; ++n)
            names.push_back(n % 97 == 0 ? "b" + std::to_string(n) : (n % 2 ? "a.tic" : "A.tic"));
        return names;
    };
    const std::pair<const char*, std::function<std::vector<std::string>()>> lists[] = {
        {"mixed", mixed},
        {"mixed, long", mixedLong},
        {"one name in all cases", oneNameInAllCases},
        {"few distinct", fewDistinct}};
    for (const auto& [what, make] : lists) {
        std::vector<std::string> expected = make();
        std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return CompareFoldingAscii(a, b) < 0;
        });
        for (unsigned threads : {1u, 2u, 3u, 8u}) {
            std::vector<std::string> names = make();
            SortNames(names, threads);
            EXPECT_TRUE(names == expected) << what << ", " << threads << " threads";
        }
    }
}

TEST_F(BrowserListTest, EmptyDirectoryListsTheParentAndASeparator)
{
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", sep_}));
    EXPECT_EQ(list_.TicCount, 0);
}

TEST_F(BrowserListTest, DirectoriesWithoutTics)
{
    dir_.MakeDir("outbound");
    dir_.MakeDir("Archive");
    dir_.Write("readme.txt", "x");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "Archive/", "outbound/", sep_}));
    EXPECT_EQ(list_.TicCount, 0);
}

TEST_F(BrowserListTest, SectionsInOrderAndADirectoryNamedLikeATic)
{
    dir_.MakeDir("x.tic");
    dir_.MakeDir("sub");
    dir_.Write("c.tic", Tic({"Area A"}));
    dir_.Write("B.TIC", Tic({"Area A"}));
    dir_.Write("a.tic", Tic({"Area A"}));
    dir_.Write("note.txt", "x");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "sub/", "x.tic/", sep_, "a.tic", "B.TIC",
                                                   "c.tic", "x.tic", sep_}));
    EXPECT_EQ(list_.TicCount, 4);
}

TEST_F(BrowserListTest, AllTicsRejectedLeavesTwoSeparatorsInARow)
{
    dir_.MakeDir("sub");
    dir_.Write("a.tic", Tic({"Area A"}));
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterVal = "B";
    Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"../", "sub/", sep_, sep_}));
    EXPECT_EQ(list_.TicCount, 0);
}

TEST_F(BrowserListTest, RootHasNoParent)
{
    Enter("/");
    const std::vector<std::string> entries = list_.ListDirectory();
    ASSERT_FALSE(entries.empty());
    EXPECT_NE(entries.front(), "../");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "../"), 0);
}

TEST_F(BrowserListTest, MoreThan32000TicsAreAllListed)
{
    for (int i = 0; i < 32005; ++i)
        dir_.Write("t" + std::to_string(i) + ".tic", "");
    list_.ListDirectory();
    EXPECT_EQ(list_.TicCount, 32005);
}

TEST_F(BrowserListTest, ALargeDirectoryReadInRangesListsWhatOnePassLists)
{
    // Large enough to be read in ranges, each range sorting its own part: names equal
    // but for letter case in different ranges keep the directory's order; directories,
    // one named like a tic, and other files among them. Also after most are deleted (a
    // directory keeps its size: ranges then hold one name or none).
    for (int i = 0; i < 12000; ++i) {
        const std::string base = "t" + std::to_string(i % 5000);
        dir_.Write(i < 5000 ? base + ".tic" : i < 10000 ? base + ".TIC" : base + ".txt", "");
    }
    dir_.MakeDir("dir.tic");
    dir_.MakeDir("Sub");
    dir_.MakeDir("sub");
    if (fs::OpenDirectory(Dir()).Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    for (int round = 0; round < 2; ++round) {
        const std::vector<std::string> expected = OnePassListing();
        EXPECT_TRUE(Listing() == expected) << "round " << round;
        EXPECT_EQ(static_cast<std::size_t>(list_.TicCount), expected.size() - 6)
            << "round " << round;
        ExpectGivenEarlyAsTheListingBegins("round " + std::to_string(round));
        for (int i = 0; i < 12000; ++i) {
            if (i % 1000 != 7)
                std::remove(dir_.Path("t" + std::to_string(i % 5000) +
                                      (i < 5000 ? ".tic" : i < 10000 ? ".TIC" : ".txt"))
                                .c_str());
        }
    }
}

TEST_F(BrowserListTest, NamesOfEveryShapeReadInRangesListInTheOrderOfOnePass)
{
    // Read in ranges, the names are bucketed by two bytes of their keys, past the bytes
    // they all share: names spread over many buckets or crowded into one, longer than a
    // name held in place, sharing all eight bytes of their keys, equal but for letter
    // case, and bytes above 127.
    struct Case {
        const char* what;
        std::function<std::string(int)> name;
    };
    auto hex = [](int i, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*x", digits, static_cast<unsigned>(i) * 2654435761u);
        return std::string(text).substr(0, static_cast<std::size_t>(digits));
    };
    const Case cases[] = {
        {"hex names in both cases", [&hex](int i) { return hex(i, 8) + (i % 3 ? ".tic" : ".TIC"); }},
        {"one shared first letter", [&hex](int i) { return "t" + hex(i, 7) + ".tic"; }},
        {"seven shared bytes", [](int i) { return "inbound" + std::to_string(i) + ".tic"; }},
        {"shared bytes after a first that differs", [&hex](int i) {
             return std::string(1, static_cast<char>('a' + i % 26)) + "in" + hex(i, 5) + ".tic";
         }},
        {"long names", [&hex](int i) { return hex(i, 6) + "-a-name-past-sixteen.tic"; }},
        {"equal but for case", [](int i) {
             std::string n = "n" + std::to_string(i % 6000) + ".tic";
             if (i >= 6000)
                 n[0] = 'N';
             return n;
         }},
        {"high bytes", [&hex](int i) {
             return std::string(1, static_cast<char>(0xC0 + i % 32)) + hex(i, 5) + ".tic";
         }},
    };
    // Enough for several ranges.
    constexpr int kNames = 12000;
    for (const Case& c : cases) {
        for (int i = 0; i < kNames; ++i)
            dir_.Write(c.name(i), "");
        if (fs::OpenDirectory(Dir()).Ranges() < 2)
            GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one "
                            "processor)";
        const std::vector<std::string> expected = OnePassListing();
        EXPECT_TRUE(Listing() == expected) << c.what;
        EXPECT_EQ(static_cast<std::size_t>(list_.TicCount), expected.size() - 3) << c.what;
        ExpectGivenEarlyAsTheListingBegins(c.what);
        for (int i = 0; i < kNames; ++i)
            std::remove(dir_.Path(c.name(i)).c_str());
    }
}

TEST_F(BrowserListTest, ADateStageOfALargeDirectoryListsWhatTicByTicWouldList)
{
    // Large enough to be read in ranges, the tics' status taken in pieces afterwards:
    // names equal but for letter case keep the directory's order, a tic that is a
    // directory is judged by its own time, and one removed after it was found (a link
    // to nothing has no status) is not listed.
    const std::time_t times[] = {testing::LocalTime(2024, 6, 1),
                                 testing::LocalTime(2025, 12, 31, 23, 59, 59),
                                 testing::LocalTime(2026, 1, 1), testing::LocalTime(2026, 3, 2)};
    for (int i = 0; i < 12000; ++i) {
        const std::string base = "t" + std::to_string(i % 5000);
        const std::string name = i < 5000    ? base + ".tic"
                                 : i < 10000 ? base + ".TIC"
                                             : base + ".txt";
        dir_.Write(name, "");
        dir_.SetTime(name, times[(i * 7 + i / 5000) % 4]);
    }
    dir_.MakeDir("dir.tic");
    dir_.SetTime("dir.tic", times[3]);
    dir_.MakeDir("sub");
    ASSERT_EQ(symlink("nowhere", dir_.Path("gone.tic").c_str()), 0);
    if (fs::OpenDirectory(Dir()).Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::Tics, found));
    const struct {
        std::uint32_t mode;
        std::int32_t year;
    } cases[] = {
        {FilterMode::DateEnabled | FilterMode::DateAfter, 2025},
        {FilterMode::DateEnabled, 2025},
        {FilterMode::DateEnabled, 2026},
        {FilterMode::DateEnabled | FilterMode::DateAfter, 2027},
    };
    for (const auto& c : cases) {
        Shared.FilterSettings.FilterMode = c.mode;
        Shared.FilterSettings.FilterYear = c.year;
        std::vector<std::string> expected = {"../", "dir.tic/", "sub/", sep_};
        std::vector<std::string> tics;
        for (const auto& e : found) {
            if (AcceptTic(e.Name))
                tics.push_back(e.Name);
        }
        SortNames(tics);
        expected.insert(expected.end(), tics.begin(), tics.end());
        expected.push_back(sep_);
        EXPECT_TRUE(Listing() == expected) << c.mode << " " << c.year;
        EXPECT_EQ(list_.TicCount, static_cast<int>(tics.size())) << c.mode << " " << c.year;
        EXPECT_EQ(std::count(tics.begin(), tics.end(), "gone.tic"), 0);
        // The tics' status decides what is listed: nothing is given early.
        fs::OpenDirectory dir(Dir());
        bool given = false;
        ListOpenDirectory(dir, Shared.FilterSettings, 1,
                          [&given](EarlyListing&&) { given = true; });
        EXPECT_FALSE(given) << c.mode << " " << c.year;
    }
}

TEST_F(BrowserListTest, ReadingInParallelListsWhatTicByTicWouldList)
{
    // Enough tics to be read on several threads, in batches that grow as more are found;
    // names that differ only in letter case sort equal and must keep the order in which
    // the directory gives them.
    const char* const areas[] = {"Area NASA", "Area nasa", "Area PASCAL", "Areadesc x", ""};
    for (int i = 0; i < 1800; ++i) {
        const std::string base = "t" + std::to_string(i % 600);
        const std::string name = i < 600    ? base + ".tic"
                                 : i < 1200 ? base + ".TIC"
                                            : "T" + base.substr(1) + ".Tic";
        dir_.Write(name, Tic({"File F" + std::to_string(i), areas[i % 5],
                              "Origin 2:5020/" + std::to_string(i % 7)}));
    }
    dir_.MakeDir("dir.tic");
    std::vector<fs::FoundEntry> found;
    ASSERT_TRUE(fs::FindFiles(Dir(), fs::Pattern::Tics, found));
    ASSERT_EQ(found.size(), 1801u);

    struct Case {
        std::uint32_t mode;
        const char* key2;
    };
    const Case cases[] = {
        {FilterMode::Key1Enabled | FilterMode::Key1Include, nullptr},
        {FilterMode::Key1Enabled, nullptr},
        {FilterMode::Key1Enabled | FilterMode::Key2Enabled | FilterMode::Key2Include, "2:5020/3"},
    };
    for (const auto& c : cases) {
        Shared.FilterSettings.FilterKey = "Area";
        Shared.FilterSettings.FilterVal = "NASA";
        if (c.key2) {
            Shared.FilterSettings.FilterKey2 = "Origin";
            Shared.FilterSettings.FilterVal2 = c.key2;
        }
        Shared.FilterSettings.FilterMode = c.mode;
        std::vector<std::string> expected;
        for (const auto& e : found) {
            if (AcceptTic(e.Name))
                expected.push_back(e.Name);
        }
        SortNames(expected);
        ASSERT_GT(expected.size(), 10u) << c.mode;
        const std::vector<std::string> listed = Listing();
        ASSERT_EQ(listed.size(), 3 + expected.size() + 1)
            << c.mode;  // ../ dir.tic/ and the separators
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), listed.begin() + 3)) << c.mode;
        EXPECT_EQ(list_.TicCount, static_cast<int>(expected.size()));
    }
}

TEST_F(BrowserListTest, ActivationOfEachKind)
{
    const std::string sub = dir_.MakeDir("sub");
    dir_.Write("a.tic", "");
    Shared.PendingRefresh = 0;

    EXPECT_EQ(ActivateEntry(Shared, SeparatorLine), Activation::Nothing);
    EXPECT_EQ(ActivateEntry(Shared, "a.tic"), Activation::OpenTic);
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
    EXPECT_EQ(Shared.DirectoryChanged.load(), 0);

    EXPECT_EQ(ActivateEntry(Shared, "sub/"), Activation::DirectoryEntered);
    EXPECT_EQ(Shared.Directory.Path(), sub);
    EXPECT_EQ(ActivateEntry(Shared, "../"), Activation::DirectoryEntered);
    EXPECT_EQ(Shared.Directory.Path(), dir_.Path());
    EXPECT_EQ(Shared.PendingRefresh.load(), 2);
    EXPECT_EQ(Shared.DirectoryChanged.load(), 2);

    EXPECT_EQ(ActivateEntry(Shared, sub + "/"), Activation::DirectoryEntered);  // a root entry
    EXPECT_EQ(Shared.Directory.Path(), sub);
    // A change that fails still asks for a refresh; the directory stays.
    EXPECT_EQ(ActivateEntry(Shared, "/no/such/volume/"), Activation::DirectoryEntered);
    EXPECT_EQ(ActivateEntry(Shared, "gone/"), Activation::DirectoryEntered);
    EXPECT_EQ(Shared.Directory.Path(), sub);
    EXPECT_EQ(Shared.PendingRefresh.load(), 5);
}

TEST_F(BrowserListTest, DeletingAMixedSelectionRemovesTheTicsOnly)
{
    dir_.MakeDir("sub");
    dir_.Write("a.tic", "");
    dir_.Write("b.tic", "");
    dir_.Write("c.tic", "");
    list_.ListDirectory();
    ASSERT_EQ(list_.TicCount, 3);
    const auto removed =
        list_.DeleteSelectedTics({"../", "sub/", SeparatorLine, "a.tic", "c.tic", "/"});
    EXPECT_EQ(removed, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(list_.TicCount, 1);
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_TRUE(Exists("b.tic"));
    EXPECT_FALSE(Exists("c.tic"));
    EXPECT_TRUE(Exists("sub"));
}

TEST_F(BrowserListTest, ATicThatCouldNotBeDeletedStaysListed)
{
    // A directory named like a tic: the delete never removes a directory.
    dir_.MakeDir("x.tic");
    dir_.Write("a.tic", "");
    list_.ListDirectory();
    ASSERT_EQ(list_.TicCount, 2);
    const auto removed = list_.DeleteSelectedTics({"a.tic", "x.tic"});
    EXPECT_EQ(removed, (std::vector<std::size_t>{0}));
    EXPECT_EQ(list_.TicCount, 1);
    EXPECT_TRUE(Exists("x.tic"));
    // One that another program removed meanwhile is gone all the same.
    EXPECT_EQ(list_.DeleteSelectedTics({"vanished.tic"}), (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace brindle

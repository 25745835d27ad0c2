#include "windows/main_window_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "browse/listing_prefetch.h"
#include "fake_front_end.h"
#include "fixture.h"
#include "windows/about_window_model.h"
#include "windows/help_texts.h"

namespace brindle::windows {
namespace {

using testing::Tic;

class MainWindowModelTest : public testing::BrindleTest {
protected:
    MainWindowModelTest()
    {
        SelectTexts(0);
        Shared.FilesPath = dir_.Path() + "/";
        dir_.MakeDir("sub");
        dir_.Write("a.tic", Tic({"File A.ZIP"}));
        dir_.Write("b.tic", Tic({"File B.ZIP"}));
        dir_.Write("c.tic", Tic({"File C.ZIP"}));
    }

    MainWindowModel& Start()
    {
        model_.Start();
        return model_;
    }
    int Row(const std::string& text) { return window_.list.FindStringSameBytes(text); }

    testing::FakeWindow window_;
    testing::FakeChildren children_;
    MainWindowModel model_{window_, children_, session_};
};

TEST_F(MainWindowModelTest, TheFirstRefreshSetsUpTheWindowAndLists)
{
    Start();
    EXPECT_TRUE(children_.runs.empty());  // a files path is set: no Settings first
    EXPECT_TRUE(window_.iconSet);
    EXPECT_EQ(window_.progress[MainId::Progress], 100);
    EXPECT_EQ(window_.timerPeriod, 300);
    EXPECT_EQ(window_.texts[MainId::Indicator], "No");
    EXPECT_EQ(window_.texts[MainId::Show], "&Show");
    EXPECT_EQ(window_.texts[MainId::TicCount], "3");
    EXPECT_EQ(window_.texts[MainId::FilesPath], dir_.Path() + "/");
    EXPECT_EQ(window_.kinds[MainId::CurrentDirectory], TextKind::FileName);
    EXPECT_EQ(window_.busyDepth, 0);
    // Directories, a separator, the tics, a separator, the roots.
    const std::vector<std::string>& e = window_.list.entries;
    ASSERT_GE(e.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(e.begin(), e.begin() + 7),
              (std::vector<std::string>{"../", "sub/", SeparatorLine, "a.tic", "b.tic", "c.tic",
                                        SeparatorLine}));
    EXPECT_EQ(window_.list.current, 0);  // current, but nothing selected
    EXPECT_TRUE(window_.list.selected.empty());
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(MainWindowModelTest, WithTheStartTraceTheFirstFillAloneIsToldOnStandardError)
{
    // The line brindle_map_wait --filled reads: its rows are the whole list, roots too.
    setenv("BRINDLE_START_TRACE", "1", 1);
    ::testing::internal::CaptureStderr();
    Start();
    const std::size_t rows = window_.list.entries.size();
    model_.Update();
    const std::string told = ::testing::internal::GetCapturedStderr();
    unsetenv("BRINDLE_START_TRACE");
    const std::string line = "brindle: list filled: " + std::to_string(rows) + " rows, 3 tics, at ";
    EXPECT_EQ(told.rfind(line, 0), 0u) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(told.substr(told.size() - 4), " ms\n") << told;

    ::testing::internal::CaptureStderr();
    MainWindowModel untraced{window_, children_, session_};
    untraced.Start();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(MainWindowModelTest, WithoutAFilesPathTheSettingsWindowComesFirst)
{
    Shared.FilesPath.reset();
    Start();
    ASSERT_EQ(children_.runs.size(), 1u);
    EXPECT_EQ(children_.runs[0].kind, "settings");
    EXPECT_GT(window_.list.Count(), 0);  // and the first refresh lists all the same
}

TEST_F(MainWindowModelTest, TheFirstRefreshTakesTheStartUpListing)
{
    const unsigned before = Shared.DirectoryListings.load();
    ASSERT_TRUE(StartupListing.Start(Shared));
    Start();
    EXPECT_EQ(Shared.DirectoryListings.load(), before + 1);  // the directory was read once
    EXPECT_FALSE(StartupListing.Running());
    EXPECT_EQ(window_.texts[MainId::TicCount], "3");
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
    const std::vector<std::string> prefetched = window_.list.entries;
    BrowserList fresh(Shared);
    EXPECT_EQ(prefetched, fresh.ListDirectory());
    // Later refreshes list as always.
    model_.Update();
    EXPECT_EQ(Shared.DirectoryListings.load(), before + 3);
    EXPECT_EQ(window_.list.entries, prefetched);
}

TEST_F(MainWindowModelTest, AFrontEndThatDrawsAheadShowsHowALargeFirstListingBegins)
{
    // Read in ranges, the first listing gives its beginning while its names are still put
    // in order: a front end that can draw ahead of its loop shows that, when it fills the
    // list as shown and nothing changed meanwhile. The list then holds the whole listing.
    for (int i = 0; i < 12000; ++i)
        dir_.Write((i % 7 ? "t" : "T") + std::to_string(i) + ".tic", "");
    if (fs::OpenDirectory(Dir()).Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    BrowserList fresh(Shared);
    const std::vector<std::string> whole = fresh.ListDirectory();
    struct Case {
        const char* what;
        std::size_t rowsShown;
        bool changed;
        bool drawnEarly;
    };
    const Case cases[] = {
        {"a terminal of 24 lines", 24, false, true},
        {"a front end that draws in its loop alone", 0, false, false},
        {"a change reported meanwhile", 24, true, false},
        {"more rows shown than the beginning holds", 40, false, false},
    };
    for (const Case& c : cases) {
        testing::FakeWindow window;
        window.rowsShown = c.rowsShown;
        MainWindowModel model{window, children_, session_};
        // As a program starts: a listing is due.
        Shared.PendingRefresh.store(1);
        StartupListing.AskEarly(24);
        StartupListing.HoldAfterBeginning(true);
        ASSERT_TRUE(StartupListing.Start(Shared)) << c.what;
        if (c.changed)
            Shared.PendingRefresh.fetch_add(1);
        model.Start();
        EXPECT_EQ(window.list.entries, whole) << c.what;
        EXPECT_EQ(window.texts[MainId::TicCount], "12003") << c.what;
        ASSERT_EQ(window.drawnEarly.size(), c.drawnEarly ? 1u : 0u) << c.what;
        if (!c.drawnEarly)
            continue;
        // The directories, the separator and the first 24 tics, as the whole begins.
        const testing::FakeWindow::EarlyDraw& early = window.drawnEarly.front();
        ASSERT_EQ(early.entries.size(), 3u + 24u) << c.what;
        EXPECT_TRUE(std::equal(early.entries.begin(), early.entries.end(), whole.begin()))
            << c.what;
        EXPECT_EQ(early.ticCount, "12003") << c.what;
        EXPECT_EQ(early.current, 0) << c.what;
    }
}

// The start-up listing is dropped, and the directory listed anew, whenever something
// between its start and the first refresh could have changed what it holds.
class StartUpListingDroppedTest : public MainWindowModelTest {
protected:
    void ExpectListedAnew(const std::function<void()>& change, const std::vector<std::string>& tics)
    {
        const unsigned before = Shared.DirectoryListings.load();
        ASSERT_TRUE(StartupListing.Start(Shared));
        change();
        Start();
        EXPECT_EQ(Shared.DirectoryListings.load(), before + 2);
        EXPECT_FALSE(StartupListing.Running());
        EXPECT_EQ(window_.texts[MainId::TicCount], std::to_string(tics.size()));
        std::vector<std::string> listed;
        for (const std::string& e : window_.list.entries)
            if (ClassifyEntry(e) == EntryKind::Tic)
                listed.push_back(e);
        EXPECT_EQ(listed, tics);
        BrowserList fresh(Shared);
        EXPECT_EQ(window_.list.entries, fresh.ListDirectory());
    }
};

TEST_F(StartUpListingDroppedTest, WhenTheSettingsWindowFirstChangedTheFilter)
{
    Shared.FilesPath.reset();
    children_.whileOpen = [this] {
        Shared.FilesPath = "/";
        Shared.FilterSettings.FilterKey = "File";
        Shared.FilterSettings.FilterVal = "B.ZIP";
        Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    };
    ExpectListedAnew([] {}, {"b.tic"});
    ASSERT_EQ(children_.runs.size(), 1u);
}

TEST_F(StartUpListingDroppedTest, WhenAChangeWasReported)
{
    ExpectListedAnew(
        [this] {
            dir_.Write("d.tic", Tic({"File D.ZIP"}));
            Shared.PendingRefresh.fetch_add(1);  // as the watcher does
        },
        {"a.tic", "b.tic", "c.tic", "d.tic"});
}

TEST_F(StartUpListingDroppedTest, WhenAnotherDirectoryIsCurrent)
{
    dir_.Write("sub/e.tic", Tic({"File E.ZIP"}));
    ExpectListedAnew([this] { Enter(dir_.Path("sub")); }, {"e.tic"});
}

TEST_F(StartUpListingDroppedTest, WhenADirectoryWasEntered)
{
    dir_.Write("sub/e.tic", Tic({"File E.ZIP"}));
    ExpectListedAnew([this] { ActivateEntry(Shared, "sub/"); }, {"e.tic"});
}

TEST_F(MainWindowModelTest, ShowNeedsExactlyOneSelectedEntry)
{
    MainWindowModel& m = Start();
    struct Case {
        std::vector<std::string> selected;
        std::vector<std::string> opened;
    };
    const Case cases[] = {{{}, {}}, {{"a.tic", "b.tic"}, {}}, {{"b.tic"}, {"b.tic"}}};
    for (const Case& c : cases) {
        children_.runs.clear();
        std::vector<int> rows;
        for (const auto& s : c.selected)
            rows.push_back(Row(s));
        window_.list.Select(rows);
        m.Show();
        std::vector<std::string> opened;
        for (const auto& r : children_.runs)
            opened.push_back(r.ticName);
        EXPECT_EQ(opened, c.opened);
    }
    // The tic opened is current again after its window closed.
    EXPECT_EQ(m.RememberedSelection(), "b.tic");
    EXPECT_EQ(window_.list.selected, std::vector<int>{Row("b.tic")});
}

TEST_F(MainWindowModelTest, DeleteTakesTheSelectedTicsAndASecondPressDeletesNothing)
{
    MainWindowModel& m = Start();
    window_.list.Select({Row("sub/"), Row("a.tic")});
    Shared.PendingRefresh.store(3);  // changes of others, not yet shown
    m.Delete();
    EXPECT_FALSE(Exists(dir_.Path("a.tic")));
    EXPECT_TRUE(Exists(dir_.Path("sub")));  // never a directory
    EXPECT_EQ(window_.texts[MainId::TicCount], "2");
    EXPECT_EQ(Row("a.tic"), -1);
    EXPECT_EQ(Shared.PendingRefresh.load(), 3);  // kept for the next rebuild
    // The entry after it is current, but nothing is selected.
    EXPECT_TRUE(window_.list.selected.empty());
    m.Delete();
    EXPECT_TRUE(Exists(dir_.Path("b.tic")));
    EXPECT_EQ(window_.texts[MainId::TicCount], "2");
}

TEST_F(MainWindowModelTest, IndicatorFollowsPendingRefresh)
{
    MainWindowModel& m = Start();
    window_.texts[MainId::Indicator] = "untouched";
    m.Indicator();  // no change: the label is left alone
    EXPECT_EQ(window_.texts[MainId::Indicator], "untouched");
    Shared.PendingRefresh.fetch_add(2);
    m.Indicator();
    EXPECT_EQ(window_.texts[MainId::Indicator], "Yes");
    EXPECT_TRUE(m.IndicatorShowsYes());
    m.Update();
    m.Indicator();
    EXPECT_EQ(window_.texts[MainId::Indicator], "No");
}

TEST_F(MainWindowModelTest, LanguageSwitchRelabelsButNotTheIndicator)
{
    MainWindowModel& m = Start();
    m.PickLanguage(1);
    EXPECT_EQ(Shared.Language, 1);
    EXPECT_EQ(window_.texts[MainId::Show], RussianTexts()[static_cast<int>(TextId::Show)]);
    EXPECT_EQ(window_.texts[MainId::Indicator], "No");  // until its state next changes
    m.PickLanguage(0);
    EXPECT_EQ(Shared.Language, 0);
}

// Whatever the box shows or was left holding, a pick counts by its index alone.
TEST_F(MainWindowModelTest, APickedIndexMapsToItsLanguage)
{
    MainWindowModel& m = Start();
    EXPECT_EQ(MainWindowModel::LanguageItems(), (std::vector<std::string>{"English", "Russian"}));
    struct Case {
        int index;
        int language;
    };
    for (const Case& c :
         {Case{1, 1}, Case{0, 0}, Case{1, 1}, Case{-1, 0}, Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(c.index);
        // The box's own texts are not read back: another front end may show anything.
        window_.combos[MainId::LanguageBox] = {{"Russian", "English"}, 0};
        m.PickLanguage(c.index);
        EXPECT_EQ(m.Language(), c.language);
        EXPECT_EQ(Shared.Language, c.language);
        const TextTable& texts = c.language == 1 ? RussianTexts() : EnglishTexts();
        for (const auto& [id, text] :
             {std::pair{MainId::Show, TextId::Show}, std::pair{MainId::Exit, TextId::Exit},
              std::pair{MainId::LanguageLabel, TextId::LanguageLabel}}) {
            EXPECT_EQ(Text(text), texts[static_cast<int>(text)]);
            EXPECT_EQ(window_.texts[id], texts[static_cast<int>(text)]);
        }
    }
}

// The box gets its items and the pick of the texts in use, and the window is labelled in
// that language, both at the first Refresh.
TEST_F(MainWindowModelTest, TheLanguageBoxStartsOnTheTextsInUse)
{
    struct Case {
        int stored;
        int current;
        const char* languageLabel;
    };
    for (const Case& c : {Case{0, 0, "Language:"}, Case{1, 1, nullptr}}) {
        SCOPED_TRACE(c.stored);
        testing::FakeWindow window;
        testing::FakeChildren children;
        SelectTexts(c.stored);
        Shared.Language = c.stored == 0 ? 1 : 0;  // the texts count, not what is stored
        MainWindowModel m(window, children, session_);
        m.Creation();
        EXPECT_TRUE(window.combos.empty());  // nothing before the first Refresh
        m.Refresh();
        ASSERT_EQ(window.combos.count(MainId::LanguageBox), 1u);
        const auto& combo = window.combos[MainId::LanguageBox];
        EXPECT_EQ(combo.items, MainWindowModel::LanguageItems());
        EXPECT_EQ(combo.current, c.current);
        EXPECT_EQ(m.Language(), c.current);
        EXPECT_EQ(Shared.Language, c.current);
        EXPECT_EQ(window.texts[MainId::LanguageLabel],
                  c.languageLabel ? std::string(c.languageLabel)
                                  : RussianTexts()[static_cast<int>(TextId::LanguageLabel)]);
        // Later refreshes leave the box and the language alone.
        window.combos[MainId::LanguageBox].current = 1 - c.current;
        m.Refresh();
        EXPECT_EQ(window.combos[MainId::LanguageBox].current, 1 - c.current);
        EXPECT_EQ(m.Language(), c.current);
    }
    SelectTexts(0);
}

// Start runs Creation before anything is set up: the Settings window asked for a files
// path sees a window with nothing listed, no timer and no language box yet.
TEST_F(MainWindowModelTest, StartAsksForTheFilesPathBeforeSettingUp)
{
    Shared.FilesPath.reset();
    bool bare = false;
    children_.whileOpen = [this, &bare] {
        bare = window_.list.Count() == 0 && window_.timerPeriod == 0 && window_.combos.empty() &&
               !window_.iconSet && window_.texts.empty();
        Shared.FilesPath = "/";
    };
    Start();
    EXPECT_TRUE(bare);
    EXPECT_EQ(window_.timerPeriod, MainWindowModel::kIndicatorPeriodMs);
    EXPECT_EQ(window_.texts[MainId::FilesPath], "/");
    EXPECT_EQ(window_.list.current, 0);
    EXPECT_EQ(window_.combos[MainId::LanguageBox].current, 0);
}

// Show takes the one selected entry; the list's own activation (Enter on it, a double
// click) opens the current entry, whatever is marked or not.
TEST_F(MainWindowModelTest, TheListOpensItsCurrentEntryShowItsOneSelection)
{
    struct Case {
        const char* what;
        int id;
        std::vector<const char*> marked;
        bool opens;
    };
    const Case cases[] = {
        {"activation, nothing marked", MainId::List, {}, true},
        {"activation, others marked", MainId::List, {"a.tic", "c.tic"}, true},
        {"Show, nothing marked", MainId::Show, {}, false},
        {"Show, two marked", MainId::Show, {"a.tic", "b.tic"}, false},
        {"Show, the current one marked", MainId::Show, {"b.tic"}, true},
    };
    for (const char* name : {"a.tic", "b.tic", "c.tic"})
        dir_.Write(name, Tic({"File X.ZIP"}));
    MainWindowModel& m = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> rows;
        for (const char* name : c.marked)
            rows.push_back(Row(name));
        window_.list.Select(rows);
        window_.list.current = Row("b.tic");
        children_.runs.clear();
        m.Command(c.id);
        ASSERT_EQ(children_.runs.size(), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(children_.runs[0].ticName, "b.tic");
        }
    }
}

// Every control that acts, by its id; the others do nothing.
TEST_F(MainWindowModelTest, CommandsByControlId)
{
    struct Case {
        int id;
        bool known;
        const char* run;  // the child window it opened, if any
        std::optional<Outcome> outcome;
    };
    const Case cases[] = {
        {MainId::Show, true, "tic", std::nullopt},
        {MainId::List, true, "tic", std::nullopt},
        {MainId::Settings, true, "settings", std::nullopt},
        {MainId::About, true, "about", std::nullopt},
        {MainId::Update, true, nullptr, std::nullopt},
        {MainId::Delete, true, nullptr, std::nullopt},
        {MainId::Exit, true, nullptr, Outcome::Ok},
        {MainId::Cancel, true, nullptr, Outcome::Cancel},
        {MainId::LanguageBox, false, nullptr, std::nullopt},
        {MainId::TicCount, false, nullptr, std::nullopt},
        {MainId::Indicator, false, nullptr, std::nullopt},
        {0, false, nullptr, std::nullopt},
        {-1, false, nullptr, std::nullopt},
    };
    MainWindowModel& m = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dir_.Write("b.tic", Tic({"File B.ZIP"}));
        Shared.PendingRefresh.store(1);
        m.Update();
        window_.list.Select({Row("b.tic")});
        children_.runs.clear();
        window_.outcome.reset();
        dir_.Write("z.tic", Tic({"File Z.ZIP"}));  // shown only if the command refreshed
        Shared.PendingRefresh.store(0);
        EXPECT_EQ(m.Command(c.id), c.known);
        if (c.run) {
            ASSERT_EQ(children_.runs.size(), 1u);
            EXPECT_EQ(children_.runs[0].kind, c.run);
        } else
            EXPECT_TRUE(children_.runs.empty());
        EXPECT_EQ(window_.outcome, c.outcome);
        EXPECT_EQ(Exists(dir_.Path("b.tic")), c.id != MainId::Delete);
        EXPECT_EQ(Row("z.tic") >= 0, c.id == MainId::Update);
        fs::DeleteFile(Dir(), dir_.Path("z.tic"), OwnDeletions);
    }
}

// The count shown is the model's own: what a control holds is never read back.
TEST_F(MainWindowModelTest, TheTicCountIsKeptByTheModel)
{
    MainWindowModel& m = Start();
    EXPECT_EQ(m.TicCount(), 3);
    window_.texts[MainId::TicCount] = "17";
    window_.list.Select({Row("a.tic"), Row("c.tic")});
    m.Delete();
    EXPECT_EQ(m.TicCount(), 1);
    EXPECT_EQ(window_.texts[MainId::TicCount], "1");
    window_.texts[MainId::TicCount] = "";
    m.Update();
    EXPECT_EQ(window_.texts[MainId::TicCount], "1");
}

TEST_F(MainWindowModelTest, AboutAndSettingsRefreshAsTheirRulesSay)
{
    MainWindowModel& m = Start();
    window_.list.SetCurSel(Row("c.tic"));
    m.About();
    EXPECT_EQ(children_.runs.back().kind, "about");
    EXPECT_EQ(m.RememberedSelection(), "c.tic");
    EXPECT_EQ(window_.list.CurSel(), Row("c.tic"));

    // Settings closed with Cancel: no refresh, so the list stays as it is.
    dir_.Write("d.tic", Tic({"File D.ZIP"}));
    Shared.PendingRefresh.fetch_add(1);
    children_.result = Outcome::Cancel;
    m.Settings();
    EXPECT_EQ(Row("d.tic"), -1);
    children_.result = Outcome::Ok;
    m.Settings();
    EXPECT_NE(Row("d.tic"), -1);

    m.Exit();
    EXPECT_EQ(window_.outcome, Outcome::Ok);
}

TEST(AboutWindowModel, ShowsTheHelpAndSavesIt)
{
    testing::TempDir dir;
    testing::FakeWindow w;
    AboutWindowModel m(w, 0, dir.Path() + "/brindle");
    m.SetUp();
    EXPECT_EQ(w.texts[AboutId::HelpEdit], HelpText(kHelpEnglish));
    EXPECT_EQ(w.texts[AboutId::Save], Text(TextsFor(0), TextId::SaveReadme));
    m.Save();
    const SharedState shared;
    EXPECT_TRUE(fs::Exists(shared.Directory.Fd(), dir.Path("readme.txt")));
    EXPECT_FALSE(w.outcome);
    m.Ok();
    EXPECT_EQ(w.outcome, Outcome::Ok);
}

}  // namespace
}  // namespace brindle::windows

/*
 * Drives SettingsWindowModel against a fake window and checks that the fields, the Shared state
 * and the settings file agree. A test fills Shared, calls Open to build the window and run SetUp,
 * changes fields, then ends with Ok, Cancel or CancelFilter. An accepted Ok takes the entries and
 * saves them; Cancel takes nothing; CancelFilter resets the shared filter at once but neither
 * saves nor closes. PendingRefresh tells them apart, standing at 1 before and at 2 after an
 * accepted Ok. A table of date corrections and the number parser's cases complete the set.
 */
#include "windows/settings_window_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "base/code_page.h"
#include "base/fs.h"
#include "base/interface_texts.h"
#include "fake_front_end.h"
#include "fixture.h"
#include "settings/settings_store.h"

namespace brindle::windows {
namespace {

namespace Id = SettingsId;
using testing::FakeMessage;

class SettingsWindowModelTest : public testing::BrindleTest {
protected:
    // Text() follows the selected language and some tests switch it, so every test begins from
    // language 0.
    SettingsWindowModelTest() { SelectTexts(0); }

    // Builds a new window and model on each call, so that texts, messages and the outcome of an
    // earlier row don't carry over. Shared must be filled beforehand, because SetUp is what copies
    // it into the fields. The returned reference is good until the next Open.
    SettingsWindowModel& Open()
    {
        window_ = std::make_unique<testing::FakeWindow>();
        model_ = std::make_unique<SettingsWindowModel>(*window_, session_);
        model_->SetUp();
        return *model_;
    }
    // Looking up an id that was never set reads as empty and also enters it in the map. A test
    // that a text was never set therefore has to use count instead.
    std::string Shown(int id) { return window_->texts[id]; }
    // Changes only the fake window's text. The model isn't told, so corrections wait for
    // DateFieldLeft, a step or another call on the model.
    void Type(int id, std::string text) { window_->texts[id] = std::move(text); }
    bool SettingsFileWritten() { return Exists(SettingsFilePath()); }
    FakeMessage ErrorOf(TextId id) const { return {Text(id), MessageIcon::Error}; }
    FakeMessage WarningOf(TextId id) const { return {Text(id), MessageIcon::Warning}; }
    // Empties the state before loading, so that whatever is compared afterwards came from the
    // settings file and not from memory.
    void Reload()
    {
        ResetSharedState();
        LoadSettings();
    }

    // Declared before model_ so that it is destroyed after it: the model is built on a reference
    // to this window.
    std::unique_ptr<testing::FakeWindow> window_;
    std::unique_ptr<SettingsWindowModel> model_;
};

TEST_F(SettingsWindowModelTest, SetUpShowsTheStoredSettings)
{
    Shared.FilesPath = "/srv/files/";
    FilterSettings& f = Shared.FilterSettings;
    f.FilterKey = "area";       // the list's "Area" in other letters
    f.FilterKey2 = "Nonsense";  // no such item: nothing selected
    f.FilterVal = Utf8ToCp1251("Тест");
    f.FilterMonth = 2;
    f.FilterYear = 1999;
    // The bits left out matter as much: without Key2Include the second item shows Exclude2
    // checked, and without the enabling bits DateOn and Key2On stay clear.
    f.FilterMode = FilterMode::Key1Include | FilterMode::Key1Enabled | FilterMode::DateAfter;
    SettingsWindowModel& m = Open();
    (void)m;
    testing::FakeWindow& w = *window_;
    EXPECT_EQ(w.title, Text(TextId::SettingsTitle));
    EXPECT_EQ(w.ItemText(Id::Keyword1, TextKind::Cp1251), "Area");
    // A stored keyword that the list lacks leaves the combo without a selection; it is neither
    // added nor replaced by a near match.
    EXPECT_EQ(w.combos[Id::Keyword2].current, -1);
    EXPECT_EQ(w.combos[Id::Keyword1].items,
              (std::vector<std::string>{"Area", "File", "Origin", "Replaces", "Size", "To"}));
    EXPECT_EQ(Shown(Id::Value1), Utf8ToCp1251("Тест"));
    EXPECT_EQ(Shown(Id::FilesPath), "/srv/files/");
    EXPECT_EQ(w.kinds[Id::FilesPath], TextKind::FileName);
    EXPECT_EQ(Shown(Id::Year), "1999");
    EXPECT_EQ(w.upDowns[Id::DayUpDown].range, std::make_pair(0, 28));  // February's days
    EXPECT_EQ(w.upDowns[Id::YearUpDown].range, std::make_pair(0, 2060));
    EXPECT_EQ(w.focus, Id::Ok);
    const std::pair<int, bool> checks[] = {
        {Id::Include1, true}, {Id::Key1On, true}, {Id::Include2, false}, {Id::Exclude2, true},
        {Id::After, true},    {Id::Till, false},  {Id::DateOn, false},   {Id::Key2On, false}};
    for (const auto& [id, on] : checks)
        EXPECT_EQ(w.IsChecked(id), on) << id;
}

TEST_F(SettingsWindowModelTest, CaptionsFollowTheLanguage)
{
    for (int language : {0, 1}) {
        SelectTexts(language);
        Open();
        EXPECT_EQ(window_->title, Text(TextId::SettingsTitle));
        const std::pair<int, TextId> captions[] = {{Id::Value1Label, TextId::Value},
                                                   {Id::Value2Label, TextId::Value},
                                                   {Id::Exclude1, TextId::Exclude1},
                                                   {Id::Include1, TextId::Include1},
                                                   {Id::Exclude2, TextId::Exclude2},
                                                   {Id::Include2, TextId::Include2},
                                                   {Id::DateOn, TextId::TicTimeDate},
                                                   {Id::DayLabel, TextId::Day},
                                                   {Id::MonthLabel, TextId::Month},
                                                   {Id::YearLabel, TextId::Year},
                                                   {Id::HourLabel, TextId::Hour},
                                                   {Id::MinuteLabel, TextId::Minute},
                                                   {Id::Till, TextId::Till},
                                                   {Id::After, TextId::After},
                                                   {Id::FilesPathLabel, TextId::PathToFiles},
                                                   {Id::CancelFilter, TextId::CancelFilter},
                                                   {Id::Cancel, TextId::Cancel}};
        for (const auto& [id, text] : captions)
            EXPECT_EQ(Shown(id), Text(text)) << language << " " << id;
        // The template's own captions are never set: they stay in both languages.
        for (int id : {Id::Ok, Id::Key1On, Id::Key2On})
            EXPECT_EQ(window_->texts.count(id), 0u) << id;
    }
}

TEST_F(SettingsWindowModelTest, TheManualPairsAreEachOneChoiceOfTwo)
{
    struct Pair {
        int first, second;
    };
    for (const Pair p : {Pair{Id::Include2, Id::Exclude2}, Pair{Id::After, Id::Till}}) {
        SettingsWindowModel& m = Open();
        // Each button is clicked twice running, since a second click must not switch it off, and
        // the pair is crossed in both directions.
        for (int clicked : {p.first, p.first, p.second, p.second, p.first}) {
            m.Clicked(clicked);
            const int other = clicked == p.first ? p.second : p.first;
            EXPECT_TRUE(window_->IsChecked(clicked)) << clicked;
            EXPECT_FALSE(window_->IsChecked(other)) << other;
        }
    }
}

TEST_F(SettingsWindowModelTest, OkRefusesAnEnabledItemThatIsIncomplete)
{
    // The path is an existing directory, so a refusal below can only come from the filter items.
    Shared.FilesPath = dir_.Path() + "/";
    Shared.FilterSettings.FilterKey = "To";
    Shared.FilterSettings.FilterVal = "old";
    const FilterSettings before = Shared.FilterSettings;
    struct Case {
        const char* name;
        bool key1On;
        const char* keyword1;
        const char* value1;
        bool key2On;
        const char* keyword2;
        const char* value2;
        // The one message expected, or nothing when OK must go through.
        std::optional<FakeMessage> error;
    };
    // The accepted row has to stay last. Shared is not reset between rows, so after it
    // PendingRefresh would stand at 2 and the settings file would exist, and a refused row placed
    // later would fail its checks. When both items are incomplete only the first is reported, with
    // a single message.
    const Case cases[] = {
        {"item 1 value empty", true, "Area", "", false, "", "", ErrorOf(TextId::ErrorItem1)},
        {"item 1 keyword empty", true, "", "x", false, "", "", ErrorOf(TextId::ErrorItem1)},
        {"both incomplete", true, "", "", true, "", "", ErrorOf(TextId::ErrorItem1)},
        {"item 2 value empty", true, "Area", "x", true, "File", "", ErrorOf(TextId::ErrorItem2)},
        {"item 2 keyword empty", false, "", "", true, "", "y", ErrorOf(TextId::ErrorItem2)},
        {"switched-off items may be empty", false, "", "", false, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each row, so that the comparison after a refusal starts from the same
        // filter.
        Shared.FilterSettings = before;
        SettingsWindowModel& m = Open();
        window_->SetChecked(Id::Key1On, c.key1On);
        window_->SetChecked(Id::Key2On, c.key2On);
        window_->PickCombo(Id::Keyword1, c.keyword1);
        window_->PickCombo(Id::Keyword2, c.keyword2);
        Type(Id::Value1, c.value1);
        Type(Id::Value2, c.value2);
        Type(Id::Year, "2000");
        m.Ok();
        if (c.error) {
            EXPECT_EQ(window_->messages, std::vector<FakeMessage>{*c.error});
            EXPECT_FALSE(window_->outcome);  // the window stays
            EXPECT_EQ(Shared.FilterSettings, before);
            EXPECT_EQ(Shared.FilesPath, dir_.Path() + "/");
            // Still the starting value: a refused OK asks for no refresh.
            EXPECT_EQ(Shared.PendingRefresh.load(), 1);
            EXPECT_FALSE(SettingsFileWritten());
            EXPECT_EQ(Shown(Id::Year), "2000");  // the entries stay as typed
        } else {
            EXPECT_TRUE(window_->messages.empty());
            EXPECT_EQ(window_->outcome, Outcome::Ok);
            EXPECT_EQ(Shared.FilterSettings.FilterMode, 0u);
            // The stored keyword was "To", so this shows that a cleared combo replaces it with no
            // value, not with an empty string.
            EXPECT_FALSE(Shared.FilterSettings.FilterKey);
            // The date check is off in this row, yet the year is still taken: the numbers are kept
            // whether or not the date filter is enabled.
            EXPECT_EQ(Shared.FilterSettings.FilterYear, 2000);
            EXPECT_EQ(Shared.PendingRefresh.load(), 2);
            EXPECT_TRUE(SettingsFileWritten());
        }
    }
}

TEST_F(SettingsWindowModelTest, OkStoresTheEnteredFilterAndSavesIt)
{
    Shared.FilesPath = dir_.Path() + "/";
    SettingsWindowModel& m = Open();
    window_->SetChecked(Id::Key1On, true);
    window_->SetChecked(Id::Include1, true);
    window_->PickCombo(Id::Keyword1, "Origin");
    Type(Id::Value1, "2:5020/1");
    window_->SetChecked(Id::Key2On, true);
    window_->PickCombo(Id::Keyword2, "Area");
    Type(Id::Value2, Utf8ToCp1251("Кино"));
    window_->SetChecked(Id::DateOn, true);
    // After goes through the model because it has to clear Till as well; the plain checks above
    // are set straight on the window.
    m.Clicked(Id::After);
    Type(Id::Day, "3");
    Type(Id::Month, "4");
    Type(Id::Year, "1998");
    Type(Id::Hour, "5");
    Type(Id::Minute, "6");
    m.Ok();
    ASSERT_EQ(window_->outcome, Outcome::Ok);
    FilterSettings expected;
    expected.FilterKey = "Origin";
    expected.FilterVal = "2:5020/1";
    expected.FilterKey2 = "Area";
    expected.FilterVal2 = Utf8ToCp1251("Кино");
    expected.FilterDay = 3;
    expected.FilterMonth = 4;
    expected.FilterYear = 1998;
    expected.FilterHour = 5;
    expected.FilterMin = 6;
    // Key2Include is absent because Include2 was left unchecked: exclusion has no bit of its own
    // and is the lack of the include bit.
    expected.FilterMode = FilterMode::Key1Include | FilterMode::Key1Enabled |
                          FilterMode::Key2Enabled | FilterMode::DateEnabled | FilterMode::DateAfter;
    EXPECT_EQ(Shared.FilterSettings, expected);
    EXPECT_TRUE(window_->messages.empty());
    EXPECT_EQ(Shared.PendingRefresh.load(), 2);
    Reload();  // saved by OK
    EXPECT_EQ(Shared.FilterSettings, expected);
    EXPECT_EQ(Shared.FilesPath, dir_.Path() + "/");
}

TEST_F(SettingsWindowModelTest, OkWhoseSaveFailsSaysSoTakesNothingAndStaysOpen)
{
    Shared.FilesPath = dir_.Path() + "/";
    Shared.FilterSettings.FilterVal = "FIDONEWS";
    // Saved before any limit applies, so a good file is on disk for the failing saves to spare.
    ASSERT_EQ(SaveSettings().Kind, SaveResult::Outcome::Saved);
    const std::string before = Shared.FilterSettings.FilterVal.value_or("");
    for (const std::int32_t language : {0, 1}) {
        SCOPED_TRACE(language);
        SelectTexts(language);
        // A file-size limit fails the save's write as a full disk does.
        const std::string run = testing::WithFileSizeLimit(64, [&] {
            SettingsWindowModel& m = Open();
            window_->SetChecked(Id::Key1On, true);
            window_->PickCombo(Id::Keyword1, "Area");
            Type(Id::Value1, std::string(300, 'V'));
            m.Ok();
            // The callable hands back one string, so everything worth checking is gathered into
            // it: the outcome, the messages, the typed text, the held value and the refresh count.
            std::string seen = window_->outcome ? "ended;" : "open;";
            for (const FakeMessage& message : window_->messages)
                seen += message.text + (message.icon == MessageIcon::Error ? "(error);" : ";");
            seen += "typed " + Shown(Id::Value1).substr(0, 3) + ";held " +
                    Shared.FilterSettings.FilterVal.value_or("") + ";refresh " +
                    std::to_string(Shared.PendingRefresh.load());
            return seen;
        });
        // A write past the file-size limit fails with EFBIG, so the message ends with that error's
        // system text after the file's path. The window stays open with the typed text, while
        // Shared keeps the old value and the refresh count doesn't move.
        EXPECT_EQ(run, "open;" + Text(TextId::SettingsNotSaved) + "<" + SettingsFilePath() +
                           ">: <" + std::strerror(EFBIG) + ">(error);typed VVV;held " + before +
                           ";refresh " + std::to_string(Shared.PendingRefresh.load()));
    }
    // Reading the file back shows that the failed saves left the earlier one whole.
    Reload();
    EXPECT_EQ(Shared.FilterSettings.FilterVal, before);
}

TEST_F(SettingsWindowModelTest, CancelWarnsAboutTheStoredPathAndTakesNothing)
{
    // Made and then removed, so that the path is known to be missing while its parent is there.
    const std::string gone = dir_.MakeDir("gone");
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<FakeMessage> warning;
    };
    // The warning depends on the stored path alone: the typed one is an existing directory in each
    // row and doesn't stop it. A missing final slash is no reason to warn.
    const Case cases[] = {
        {"no path", std::nullopt, WarningOf(TextId::WarnErrorInPath)},
        {"vanished path", dir_.Path() + "/gone/", WarningOf(TextId::WarnCannotAccessPath)},
        {"existing path", dir_.Path() + "/", std::nullopt},
        {"root", "/", std::nullopt},
        {"stored without the final slash", dir_.Path(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        Shared.FilesPath = c.stored;
        SettingsWindowModel& m = Open();
        Type(Id::FilesPath, dir_.Path());  // typed, not taken
        window_->SetChecked(Id::DateOn, true);
        m.Cancel();
        // The warning doesn't hold the window open; it closes as cancelled in each row.
        EXPECT_EQ(window_->outcome, Outcome::Cancel);
        EXPECT_EQ(window_->messages,
                  c.warning ? std::vector<FakeMessage>{*c.warning} : std::vector<FakeMessage>{});
        EXPECT_EQ(Shared.FilesPath, c.stored);
        // DateOn was checked just before, so a mode of 0 shows that the check was dropped.
        EXPECT_EQ(Shared.FilterSettings.FilterMode, 0u);
        EXPECT_EQ(Shared.PendingRefresh.load(), 1);
        EXPECT_FALSE(SettingsFileWritten());
    }
}

TEST_F(SettingsWindowModelTest, CancelFilterClearsTheSharedFilterAtOnce)
{
    Shared.FilesPath = dir_.Path() + "/";
    FilterSettings& f = Shared.FilterSettings;
    f.FilterKey = "Area";
    f.FilterVal = "A";
    f.FilterKey2 = "File";
    f.FilterVal2 = "B";
    f.FilterYear = 1999;
    f.FilterMonth = 2;
    f.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include | FilterMode::Key2Enabled |
                   FilterMode::Key2Include | FilterMode::DateEnabled | FilterMode::DateAfter;
    SettingsWindowModel& m = Open();
    Type(Id::FilesPath, "/typed/");
    m.CancelFilter();
    // Already cleared here, before the window is closed by either button.
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
    EXPECT_EQ(window_->combos[Id::Keyword1].current, -1);
    EXPECT_EQ(window_->combos[Id::Keyword2].current, -1);
    EXPECT_EQ(Shown(Id::Value1), "");
    EXPECT_EQ(Shown(Id::Year), "0");
    EXPECT_EQ(Shown(Id::Month), "0");
    EXPECT_EQ(Shown(Id::FilesPath), dir_.Path() + "/");  // shown anew from the stored path
    for (int id : {Id::Till, Id::Exclude2, Id::Exclude1})
        EXPECT_TRUE(window_->IsChecked(id)) << id;
    for (int id : {Id::After, Id::Include2, Id::Include1, Id::Key2On, Id::Key1On, Id::DateOn})
        EXPECT_FALSE(window_->IsChecked(id)) << id;
    // The month field now shows 0, which would allow 31 days, but clearing the filter leaves the
    // range that SetUp made for February.
    EXPECT_EQ(window_->upDowns[Id::DayUpDown].range, std::make_pair(0, 28));  // as it was
    EXPECT_FALSE(window_->outcome);

    m.Cancel();
    EXPECT_EQ(window_->outcome, Outcome::Cancel);
    // Cancel drops what is typed but doesn't bring back a filter that CancelFilter has cleared.
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);  // no refresh
    EXPECT_FALSE(SettingsFileWritten());
    // Nothing was written up to this point, so it takes this save for the cleared filter to
    // outlast the session.
    SaveSettings();  // as at shutdown
    Reload();
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
    EXPECT_EQ(Shared.FilesPath, dir_.Path() + "/");
}

TEST_F(SettingsWindowModelTest, OkAnchorsATypedRelativePathAndKeepsAnUnchangedOne)
{
    dir_.MakeDir("files");
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::string typed;  // empty: the field left as shown
        std::string expected;
    };
    // Typed paths come out absolute and with a final slash: "files" becomes the test directory's
    // path plus "/files/". A field left as shown keeps the stored bytes exactly, so a stored
    // "files/" stays relative and bytes that aren't UTF-8 survive the trip through the window.
    const Case cases[] = {
        {"typed relative", "/old/", "files", dir_.Path() + "/files/"},
        {"typed with dots", "/old/", "./files/", dir_.Path() + "/files/"},
        {"typed absolute", "/old/", dir_.Path() + "/files", dir_.Path() + "/files/"},
        {"stored relative, left as shown", "files/", "", "files/"},
        {"stored bytes that are not UTF-8, left", "/srv/\xff\xfe/", "", "/srv/\xff\xfe/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        Shared.FilesPath = c.stored;
        SettingsWindowModel& m = Open();
        if (!c.typed.empty())
            Type(Id::FilesPath, c.typed);
        m.Ok();
        EXPECT_EQ(Shared.FilesPath, c.expected);
    }
}

// One correction of a date field, made either by typing and leaving or by stepping. A year ends up
// as 0 or in 1981 to 2060: 1980 becomes 1981, 2100 becomes 2060, and stepping up from 0 goes to
// 1981. Stepping past either end goes round, as the hour does from 23 to 0. A typed month that
// cuts the day also narrows the range, so day 30 in month 2 gives 28 and 28, whereas day 20 still
// fits and leaves the top at 31.
struct FieldCase {
    const char* name;
    int month;  // shown in the month field first
    int day;    // shown in the day field first
    int field;  // edit typed into, or up-down stepped
    const char* value;
    int step;  // 0: typed and left
    const char* expected;
    const char* expectedDay;
    // Top of the day up-down's range after the correction; the day shown can be lower.
    int expectedDayHigh;
};

// The day range starts at 0 to 31 (no month stored), or the stored month's length.
const FieldCase kFieldCases[] = {
    {"year 1980 typed", 0, 0, Id::Year, "1980", 0, "1981", "0", 31},
    {"year 1 typed", 0, 0, Id::Year, "1", 0, "1981", "0", 31},
    {"year 0 typed", 0, 0, Id::Year, "0", 0, "0", "0", 31},
    {"year 2100 typed", 0, 0, Id::Year, "2100", 0, "2060", "0", 31},
    {"year 2000 typed", 0, 0, Id::Year, "2000", 0, "2000", "0", 31},
    {"hour 24 typed", 0, 5, Id::Hour, "24", 0, "23", "5", 31},
    {"minute 75 typed", 0, 5, Id::Minute, "75", 0, "59", "5", 31},
    {"day 31 in April", 4, 0, Id::Day, "31", 0, "30", "30", 30},
    {"day 32 without month", 0, 0, Id::Day, "32", 0, "31", "31", 31},
    {"month 13 typed", 0, 0, Id::Month, "13", 0, "12", "0", 31},
    {"month 2 with day 30", 0, 30, Id::Month, "2", 0, "2", "28", 28},
    {"month 2 with day 20", 0, 20, Id::Month, "2", 0, "2", "20", 31},
    {"month 0 with day 30", 0, 30, Id::Month, "0", 0, "0", "30", 31},
    {"year up from 0", 0, 0, Id::YearUpDown, "0", +1, "1981", "0", 31},
    {"year up from 1500", 0, 0, Id::YearUpDown, "1500", +1, "1981", "0", 31},
    {"year down from 1981", 0, 0, Id::YearUpDown, "1981", -1, "0", "0", 31},
    {"year down from 1000", 0, 0, Id::YearUpDown, "1000", -1, "0", "0", 31},
    {"year down from 0", 0, 0, Id::YearUpDown, "0", -1, "2060", "0", 31},
    {"year up from 2060", 0, 0, Id::YearUpDown, "2060", +1, "0", "0", 31},
    {"year down from 2000", 0, 0, Id::YearUpDown, "2000", -1, "1999", "0", 31},
    {"month 1 to 2 with day 31", 1, 31, Id::MonthUpDown, "1", +1, "2", "28", 28},
    {"month 2 to 3 with day 28", 2, 28, Id::MonthUpDown, "2", +1, "3", "28", 31},
    {"month up from 12", 12, 31, Id::MonthUpDown, "12", +1, "0", "31", 31},
    {"month down from 0", 0, 31, Id::MonthUpDown, "0", -1, "12", "31", 31},
    {"day up wraps at April's end", 4, 0, Id::DayUpDown, "30", +1, "0", "0", 30},
    {"day down from 0 in April", 4, 0, Id::DayUpDown, "0", -1, "30", "30", 30},
    {"day up without month", 0, 0, Id::DayUpDown, "31", +1, "0", "0", 31},
    {"hour up from 23", 0, 0, Id::HourUpDown, "23", +1, "0", "0", 31},
    {"minute down from 0", 0, 0, Id::MinuteUpDown, "0", -1, "59", "0", 31},
};

TEST_F(SettingsWindowModelTest, DateFieldCorrections)
{
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        Shared.FilterSettings.FilterMonth = c.month;
        Shared.FilterSettings.FilterDay = c.day;
        SettingsWindowModel& m = Open();
        // For a stepped row the field is the up-down, so the edit beside it is looked up in
        // kUpDownBuddies. For a typed row no entry matches and the field is itself the edit.
        int edit = c.field;
        for (const auto& b : kUpDownBuddies) {
            if (b.UpDown == c.field)
                edit = b.Edit;
        }
        // Typed, whether stepped afterwards or left.
        Type(edit, c.value);
        // Leaving the field is what triggers the correction of typed text; a step starts from the
        // typed number and corrects as it moves.
        if (c.step == 0)
            m.DateFieldLeft(edit);
        else
            window_->Step(m, c.field, c.step);
        EXPECT_EQ(Shown(edit), c.expected);
        EXPECT_EQ(Shown(Id::Day), c.expectedDay);
        EXPECT_EQ(window_->upDowns[Id::DayUpDown].range.second, c.expectedDayHigh);
        // OK takes the numbers as they stand.
        m.Ok();
        // The stored number is compared as text, so one expected value serves both the field and
        // Shared. Minute is the last branch because it is the only edit remaining.
        EXPECT_EQ(std::to_string(edit == Id::Year    ? Shared.FilterSettings.FilterYear
                                 : edit == Id::Month ? Shared.FilterSettings.FilterMonth
                                 : edit == Id::Day   ? Shared.FilterSettings.FilterDay
                                 : edit == Id::Hour  ? Shared.FilterSettings.FilterHour
                                                     : Shared.FilterSettings.FilterMin),
                  c.expected);
    }
}

// Leading spaces and one sign are accepted and reading stops at the first character that is no
// digit, so "12abc" gives 12. Without digits the result is 0, and a number outside int also gives
// 0 instead of the nearest limit: 2147483647 is read, 2147483648 is not.
TEST(ReadDialogInt, ReadsAsADialogsNumberFieldDoes)
{
    // The lowest int is written as a subtraction because 2147483648 doesn't fit in an int, so
    // negating that literal would give a wider type.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},         {"  7", 7},         {"-3", -3},
        {"+5", 5},          {"12abc", 12},      {"", 0},
        {"abc", 0},         {"-", 0},           {"2147483647", 2147483647},
        {"2147483648", 0},  {"99999999999", 0}, {"-2147483648", -2147483647 - 1},
        {"-2147483649", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ReadDialogInt(text), value) << text;
}

}  // namespace
}  // namespace brindle::windows

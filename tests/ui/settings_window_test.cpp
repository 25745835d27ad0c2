#include "ui/settings_window.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/code_page.h"
#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "toolkit/up_down.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

namespace Id = SettingsId;
using toolkit::MessageIcon;

struct Message {
    std::string text;  // Windows-1251, as the tables hold it
    MessageIcon icon;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Message& m)
{
    return os << '"' << m.text << "\" " << (m.icon == MessageIcon::Error ? "error" : "warning");
}

class SettingsWindowTest : public testing::BrindleTest {
protected:
    SettingsWindowTest()
    {
        SelectTexts(0);
        toolkit::SetMessageInterceptor([this](const toolkit::MessageRecord& r) {
            EXPECT_EQ(r.Caption, toolkit::DisplayName());
            // The box is owned by the window, which is still up while it shows.
            EXPECT_TRUE(window_ && window_->isVisible());
            messages_.push_back({toolkit::ToCp1251(r.Text), r.Icon});
        });
    }
    ~SettingsWindowTest() override { toolkit::SetMessageInterceptor(nullptr); }

    SettingsWindow& Open()
    {
        window_ = std::make_unique<SettingsWindow>(session_);
        window_->show();
        return *window_;
    }

    QLineEdit* Edit(int id) { return window_->ControlAs<QLineEdit>(id); }
    QPushButton* Button(int id) { return window_->ControlAs<QPushButton>(id); }
    QComboBox* Combo(int id) { return window_->ControlAs<QComboBox>(id); }
    toolkit::UpDown* UpDown(int id) { return window_->ControlAs<toolkit::UpDown>(id); }
    std::string Shown(int id) { return Edit(id)->text().toStdString(); }

    void Type(int id, const std::string& utf8) { Edit(id)->setText(QString::fromUtf8(utf8)); }
    // The edit loses the focus, as when the user moves to another control.
    void Leave(int id)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Edit(id), &out);
    }
    void Click(int id) { Button(id)->click(); }
    void PickKeyword(int list, const char* text)
    {
        Combo(list)->setCurrentIndex(Combo(list)->findText(QString::fromLatin1(text)));
    }

    bool ClosedWith(int result) { return !window_->isVisible() && window_->result() == result; }
    bool SettingsFileWritten() { return Exists(SettingsFilePath()); }
    Message WarningOf(TextId id) const { return {Text(id), MessageIcon::Warning}; }

    // What a new run would find in the settings file, in the directory the session is in.
    void Reload()
    {
        const std::optional<std::string> here = Shared.Directory.Path();
        ResetSharedState();
        if (here)
            Enter(*here);
        LoadSettings();
    }

    std::unique_ptr<SettingsWindow> window_;
    std::vector<Message> messages_;
};

TEST_F(SettingsWindowTest, LayoutOfTemplate119)
{
    SettingsWindow& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(w.size(), QSize(w.Units().X(269), w.Units().Y(223)));
    EXPECT_EQ(Edit(Id::FilesPath)->geometry(),
              QRect(w.Units().X(5), w.Units().Y(180), w.Units().X(260), w.Units().Y(14)));
    EXPECT_EQ(testing::TabOrder(w, Id::Ok),
              (std::vector<int>{1,    2,    1007, 1054, 1013, 1008, 1009, 1010, 1011, 1012,
                                1066, 1067, 1068, 1069, 1072, 1006, 1073, 1074, 1026, 1075}));
    // The focus starts on OK, the first tab stop.
    EXPECT_EQ(w.focusWidget(), Button(Id::Ok));
    EXPECT_TRUE(Button(Id::Ok)->isDefault());

    for (int list : {Id::Keyword1, Id::Keyword2}) {
        QStringList items;
        for (int i = 0; i < Combo(list)->count(); ++i)
            items << Combo(list)->itemText(i);
        EXPECT_EQ(items, (QStringList{QStringLiteral("Area"), QStringLiteral("File"),
                                      QStringLiteral("Origin"), QStringLiteral("Replaces"),
                                      QStringLiteral("Size"), QStringLiteral("To")}));
        EXPECT_FALSE(Combo(list)->isEditable());  // picked, never typed
    }
    for (int edit : {Id::Day, Id::Month, Id::Year, Id::Hour, Id::Minute}) {
        QString text = QStringLiteral("12a-3");
        int pos = 0;
        EXPECT_NE(Edit(edit)->validator()->validate(text, pos), QValidator::Acceptable) << edit;
    }
    // Push-like buttons hold their state; the radio pair is exclusive.
    for (int id : {1052, 1053, 1066, 1067, 1068, 1069, 1073, 1074, 1075})
        EXPECT_TRUE(Button(id)->isCheckable()) << id;
    EXPECT_EQ(UpDown(Id::YearUpDown)->High(), 2060);
    EXPECT_EQ(UpDown(Id::MonthUpDown)->High(), 12);
    EXPECT_EQ(UpDown(Id::DayUpDown)->High(), 31);
    EXPECT_EQ(UpDown(Id::HourUpDown)->High(), 23);
    EXPECT_EQ(UpDown(Id::MinuteUpDown)->High(), 59);
}

// The captions are the model's (tests/windows); here, that they reach the window's
// controls in both languages, and the template's own stay.
TEST_F(SettingsWindowTest, CaptionsFollowTheLanguage)
{
    for (int language : {0, 1}) {
        SelectTexts(language);
        SettingsWindow& w = Open();
        EXPECT_EQ(toolkit::ToCp1251(w.windowTitle()), Text(TextId::SettingsTitle));
        EXPECT_EQ(toolkit::ToCp1251(Button(Id::Cancel)->text()), Text(TextId::Cancel)) << language;
        EXPECT_EQ(w.ItemText(Id::Ok), "&OK");
        EXPECT_EQ(w.ItemText(Id::Key1On), "&Item 1");
        EXPECT_EQ(w.ItemText(Id::Key2On), "It&em 2");
    }
}

TEST_F(SettingsWindowTest, ShowsTheStoredSettings)
{
    Shared.FilesPath = "/srv/\xD0\xA4/";  // file-name bytes, UTF-8 here
    FilterSettings& f = Shared.FilterSettings;
    f.FilterKey = "area";  // differs from the list's "Area" in letter case only
    f.FilterVal = Utf8ToCp1251("Тест");
    f.FilterKey2 = "Nonsense";  // no such item: nothing selected
    f.FilterVal2 = std::string(300, 'v');
    f.FilterDay = 7;
    f.FilterMonth = 2;
    f.FilterYear = 1999;
    f.FilterHour = 13;
    f.FilterMin = 5;
    f.FilterMode = FilterMode::Key1Include | FilterMode::Key1Enabled | FilterMode::DateEnabled |
                   FilterMode::DateAfter;
    Open();
    EXPECT_EQ(Combo(Id::Keyword1)->currentText(), QStringLiteral("Area"));
    EXPECT_EQ(Combo(Id::Keyword2)->currentIndex(), -1);
    EXPECT_EQ(Edit(Id::Value1)->text(), QStringLiteral("Тест"));
    EXPECT_EQ(Edit(Id::Value2)->text().size(), 300);
    EXPECT_EQ(Edit(Id::FilesPath)->text(), QStringLiteral("/srv/Ф/"));
    EXPECT_EQ(Shown(Id::Day), "7");
    EXPECT_EQ(Shown(Id::Month), "2");
    EXPECT_EQ(Shown(Id::Year), "1999");
    EXPECT_EQ(Shown(Id::Hour), "13");
    EXPECT_EQ(Shown(Id::Minute), "5");
    EXPECT_EQ(UpDown(Id::DayUpDown)->High(), 28);  // February's days

    const std::pair<int, bool> checks[] = {{1052, true},  {1053, false}, {1069, true},
                                           {1074, false}, {1073, true},  {1075, false},
                                           {1067, true},  {1066, false}, {1068, true}};
    for (const auto& [id, checked] : checks)
        EXPECT_EQ(Button(id)->isChecked(), checked) << id;

    // OK takes the list's own spelling of the keyword.
    Click(Id::Ok);
    ASSERT_TRUE(ClosedWith(QDialog::Accepted));
    EXPECT_EQ(Shared.FilterSettings.FilterKey, "Area");
    EXPECT_EQ(Shared.FilterSettings.FilterVal, Utf8ToCp1251("Тест"));
    EXPECT_EQ(Shared.FilterSettings.FilterVal2, std::string(300, 'v'));  // not cut at 255
    EXPECT_FALSE(Shared.FilterSettings.FilterKey2);
}

TEST_F(SettingsWindowTest, FilterMode0ShowsTheDefaultButtons)
{
    Shared.FilterSettings.FilterYear = 2001;  // held, but nothing is enabled
    Shared.FilterSettings.FilterMonth = 4;
    Open();
    EXPECT_EQ(Shown(Id::Year), "2001");
    EXPECT_EQ(UpDown(Id::DayUpDown)->High(), 30);
    for (int id : {1066, 1073, 1053})
        EXPECT_TRUE(Button(id)->isChecked()) << id;
    for (int id : {1067, 1074, 1052, 1075, 1069, 1068})
        EXPECT_FALSE(Button(id)->isChecked()) << id;
}

TEST_F(SettingsWindowTest, EachPairIsOneChoiceOfTwo)
{
    struct Pair {
        int first, second;
    };
    for (const Pair p : {Pair{1052, 1053}, Pair{1074, 1073}, Pair{1067, 1066}}) {
        Open();
        for (int clicked : {p.first, p.first, p.second, p.second, p.first}) {
            Click(clicked);
            const int other = clicked == p.first ? p.second : p.first;
            EXPECT_TRUE(Button(clicked)->isChecked()) << clicked;
            EXPECT_FALSE(Button(other)->isChecked()) << other;
        }
    }
    // The enabling buttons toggle on each click.
    Click(1068);
    EXPECT_TRUE(Button(1068)->isChecked());
    Click(1068);
    EXPECT_FALSE(Button(1068)->isChecked());
    // The window's handlers check the manual ones; the automatic ones check themselves.
    SettingsWindow& w = Open();
    for (int id : {1066, 1067, 1073})
        EXPECT_NE(w.ControlAs<toolkit::ManualCheckButton>(id), nullptr) << id;
    for (int id : {1052, 1053, 1068, 1069, 1074, 1075})
        EXPECT_EQ(w.ControlAs<toolkit::ManualCheckButton>(id), nullptr) << id;
}

TEST_F(SettingsWindowTest, OkTakesTheFilesPath)
{
    dir_.MakeDir("sub");
    dir_.MakeDir("Файлы");
    const std::string abs = dir_.Path();
    struct Case {
        std::string typed;
        std::optional<std::string> stored;
        std::optional<Message> warning;
    };
    const Case cases[] = {
        {abs, abs + "/", std::nullopt},
        {abs + "/", abs + "/", std::nullopt},
        {abs + "/missing", abs + "/missing/", WarningOf(TextId::WarnCannotAccessPath)},
        {"", std::nullopt, WarningOf(TextId::WarnErrorInPath)},
        {"/", "/", std::nullopt},  // the root exists
        // Relative: anchored to the directory the check looked in.
        {"sub", abs + "/sub/", std::nullopt},
        {"./sub/", abs + "/sub/", std::nullopt},
        {".", abs + "/", std::nullopt},
        {"sub//./", abs + "/sub/", std::nullopt},
        {"sub/../sub", abs + "/sub/../sub/", std::nullopt},  // ".." is the kernel's to follow
        {"nosuch", abs + "/nosuch/", WarningOf(TextId::WarnCannotAccessPath)},
        {abs + "/Файлы", abs + "/Файлы/", std::nullopt},
        {"/" + std::string(1500, 'p'), "/" + std::string(1500, 'p') + "/",
         WarningOf(TextId::WarnCannotAccessPath)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetSharedState();
        Shared.FilesPath = "/old/";
        messages_.clear();
        Open();
        Click(Id::Key1On);
        PickKeyword(Id::Keyword1, "Size");
        Type(Id::Value1, "1");
        Type(Id::FilesPath, c.typed);
        Click(Id::Ok);
        EXPECT_TRUE(ClosedWith(QDialog::Accepted));
        EXPECT_EQ(messages_, c.warning ? std::vector<Message>{*c.warning} : std::vector<Message>{});
        EXPECT_EQ(Shared.FilesPath, c.stored);
        EXPECT_EQ(Shared.FilterSettings.FilterVal, "1");  // stored whatever the path
        EXPECT_EQ(Shared.PendingRefresh.load(), 2);
        Reload();
        EXPECT_EQ(Shared.FilesPath, c.stored);
        EXPECT_EQ(Shared.FilterSettings.FilterKey, "Size");
    }
}

TEST_F(SettingsWindowTest, ATypedRelativePathKeepsNamingTheDirectoryItWasTypedIn)
{
    const std::string files = dir_.MakeDir("files");
    const std::string other = dir_.MakeDir("other");
    Open();
    Type(Id::FilesPath, "files");
    Click(Id::Ok);
    ASSERT_TRUE(ClosedWith(QDialog::Accepted));
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Shared.FilesPath, files + "/");
    // Browsing on changes nothing of what the path names.
    Enter(other);
    Reload();
    EXPECT_EQ(Shared.FilesPath, files + "/");
}

TEST_F(SettingsWindowTest, AStoredRelativePathLeftAsItWasStaysRelative)
{
    dir_.MakeDir("files");
    // As a hand edit of the settings file leaves it.
    Shared.FilesPath = "files/";
    Open();
    Click(Id::Ok);
    ASSERT_TRUE(ClosedWith(QDialog::Accepted));
    EXPECT_TRUE(messages_.empty());  // checked where it stands
    EXPECT_EQ(Shared.FilesPath, "files/");
    Reload();
    EXPECT_EQ(Shared.FilesPath, "files/");
}

// Directory names in other code pages than UTF-8, as nodes have them.
TEST_F(SettingsWindowTest, FilesPathBytesSurviveTheEdit)
{
    const std::string base = dir_.Path() + "/";
    const std::string names[] = {
        "files\xff\xfe",                 // the bytes of no encoding at all
        "\xE6\xC1\xCA\xCC\xD9",          // KOI8-R
        "\xD4\xE0\xE9\xEB\xFB",          // Windows-1251
        "\xD0\xA4\xff\xD0\xA4",          // UTF-8 around a stray byte
        "\xC0\xAF\xED\xA0\x80\xE2\x82",  // overlong, a surrogate, a sequence cut short
        "\xEF\x9E\x80\xEF\x9F\xBF",      // UTF-8 of the characters standing for bytes
        "\xF0\x9F\x98\x80 \x80",         // beyond the first plane, a lone continuation
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        const std::string stored = base + name + "/";
        ::mkdir((base + name).c_str(), 0755);
        // Left as it was shown.
        ResetSharedState();
        Shared.FilesPath = stored;
        messages_.clear();
        Open();
        Click(Id::Ok);
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(Shared.FilesPath, stored);
        Reload();
        EXPECT_EQ(Shared.FilesPath, stored);
        // Changed: what the user did not touch keeps its bytes too.
        Open();
        Edit(Id::FilesPath)->setText(Edit(Id::FilesPath)->text() + QStringLiteral("sub"));
        Click(Id::Ok);
        EXPECT_EQ(Shared.FilesPath, stored + "sub/");
        Reload();
        EXPECT_EQ(Shared.FilesPath, stored + "sub/");
    }
    // Valid UTF-8 shows as its characters.
    Shared.FilesPath = "/srv/\xD0\xA4\xff/";
    Open();
    EXPECT_TRUE(Edit(Id::FilesPath)->text().startsWith(QStringLiteral("/srv/Ф")));
    EXPECT_EQ(Edit(Id::FilesPath)->text().size(), 8);
}

TEST_F(SettingsWindowTest, ANumberThatIsNoNumberOrOverflowsReadsAsZero)
{
    struct Case {
        const char* typed;
        bool left;  // the field loses the focus before OK
        int stored;
        const char* shown;
    };
    const Case cases[] = {
        {"99999999999", false, 0, "99999999999"},
        {"99999999999", true, 0, "99999999999"},  // 0 is not set, and stays so
        {"2147483648", false, 0, "2147483648"},
        {"2147483647", false, 2147483647, "2147483647"},
        {"-2147483648", false, -2147483647 - 1, "-2147483648"},
        {"-2147483649", false, 0, "-2147483649"},
        {"", false, 0, ""},
        {"abc", false, 0, "abc"},
        {"1999x", false, 1999, "1999x"},  // read up to the first other character
        {"  1999", false, 1999, "  1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.left ? " left" : ""));
        ResetSharedState();
        Open();
        Type(Id::Year, c.typed);
        if (c.left)
            Leave(Id::Year);
        EXPECT_EQ(Shown(Id::Year), c.shown);
        Click(Id::DateOn);
        Click(Id::Ok);
        ASSERT_TRUE(ClosedWith(QDialog::Accepted));
        EXPECT_EQ(Shared.FilterSettings.FilterYear, c.stored);
    }
}

// What Cancel warns about, case by case, is the model's (tests/windows); here, that each
// way of cancelling the window reaches it and the window shows its warning.
TEST_F(SettingsWindowTest, EveryWayOfCancellingReachesTheModel)
{
    const std::string gone = dir_.Path() + "/gone/";
    enum class Way { Button, Escape, CloseBox };
    for (Way way : {Way::Button, Way::Escape, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        ResetSharedState();
        Shared.FilesPath = gone;
        messages_.clear();
        Open();
        Type(Id::FilesPath, dir_.Path());  // typed, not taken
        Click(Id::DateOn);
        switch (way) {
            case Way::Button: Click(Id::Cancel); break;
            case Way::Escape: QTest::keyClick(window_.get(), Qt::Key_Escape); break;
            case Way::CloseBox: window_->close(); break;
        }
        EXPECT_TRUE(ClosedWith(QDialog::Rejected));
        EXPECT_EQ(messages_, std::vector<Message>{WarningOf(TextId::WarnCannotAccessPath)});
        EXPECT_EQ(Shared.FilesPath, gone);
        EXPECT_EQ(Shared.FilterSettings.FilterMode, 0u);
        EXPECT_FALSE(SettingsFileWritten());
    }
}

TEST_F(SettingsWindowTest, DayStepsUpFromPastTheMonthsEndToZero)
{
    // The month typed but not yet left: the day range is still that of no month.
    Open();
    Type(Id::Month, "4");
    Type(Id::Day, "31");
    UpDown(Id::DayUpDown)->Step(+1);
    EXPECT_EQ(Shown(Id::Day), "0");
    Type(Id::Day, "31");
    UpDown(Id::DayUpDown)->Step(-1);
    EXPECT_EQ(Shown(Id::Day), "30");
    Type(Id::Month, "0");
    Type(Id::Day, "31");
    UpDown(Id::DayUpDown)->Step(+1);  // no month: 31 is the end
    EXPECT_EQ(Shown(Id::Day), "0");
    // February: from 29, past its end but inside the range, up goes to 0, not 30.
    Type(Id::Month, "2");
    Type(Id::Day, "29");
    UpDown(Id::DayUpDown)->Step(+1);
    EXPECT_EQ(Shown(Id::Day), "0");
}

TEST_F(SettingsWindowTest, ArrowKeysStepTheFields)
{
    Open();
    Edit(Id::Year)->setFocus();
    QTest::keyClick(Edit(Id::Year), Qt::Key_Up);
    EXPECT_EQ(Shown(Id::Year), "1981");
    QTest::keyClick(Edit(Id::Year), Qt::Key_Down);
    EXPECT_EQ(Shown(Id::Year), "0");
    QTest::keyClick(Edit(Id::Month), Qt::Key_Down);
    EXPECT_EQ(Shown(Id::Month), "12");
}

TEST_F(SettingsWindowTest, OkTakesTheNumbersUncorrected)
{
    Open();
    Type(Id::Year, "1975");  // never left: no correction
    Type(Id::Hour, "");
    Click(Id::Ok);
    EXPECT_EQ(Shared.FilterSettings.FilterYear, 1975);
    EXPECT_EQ(Shared.FilterSettings.FilterHour, 0);
}

// The window as the main window runs it: at the first start, and from its Settings button.
TEST_F(SettingsWindowTest, FromTheMainWindow)
{
    dir_.Write("a.tic", testing::Tic({"Area ONE"}));
    dir_.Write("b.tic", testing::Tic({"Area TWO"}));
    const std::string files = dir_.MakeDir("files");
    MainWindow main(std::make_unique<ChildWindows>(session_));
    testing::WhenNextModalOpens(
        [&](QDialog& d) {
            auto& settings = static_cast<SettingsWindow&>(d);
            settings.ControlAs<QLineEdit>(Id::FilesPath)->setText(QString::fromUtf8(files));
            settings.ControlAs<QPushButton>(Id::Ok)->click();
        },
        QDialog::Accepted);
    main.Creation();  // no files path: the Settings window asks for one
    EXPECT_EQ(Shared.FilesPath, files + "/");
    main.Refresh();
    main.show();
    EXPECT_EQ(main.ControlAs<QLabel>(MainId::FilesPath)->text(), QString::fromUtf8(files + "/"));
    EXPECT_EQ(main.ControlAs<QLabel>(MainId::TicCount)->text(), QStringLiteral("2"));

    testing::WhenNextModalOpens(
        [&](QDialog& d) {
            auto& settings = static_cast<SettingsWindow&>(d);
            settings.ControlAs<QPushButton>(Id::Key1On)->click();
            auto* list = settings.ControlAs<QComboBox>(Id::Keyword1);
            list->setCurrentIndex(list->findText(QStringLiteral("Area")));
            settings.ControlAs<QLineEdit>(Id::Value1)->setText(QStringLiteral("one"));
            settings.ControlAs<QPushButton>(Id::Include1)->click();
            settings.ControlAs<QPushButton>(Id::Ok)->click();
        },
        QDialog::Accepted);
    main.Settings();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(main.ControlAs<QLabel>(MainId::TicCount)->text(), QStringLiteral("1"));
    EXPECT_EQ(main.List()->FindStringExact("b.tic"), -1);
}

}  // namespace
}  // namespace brindle::ui

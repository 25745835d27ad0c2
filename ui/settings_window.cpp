#include "ui/settings_window.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <climits>

#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "app/toolkit/toolkit.h"
#include "app/toolkit/up_down.h"
#include "settings/settings_store.h"

namespace brindle::ui {
namespace {

namespace Id = SettingsId;

constexpr int kFirstYear = 1981;
constexpr int kLastYear = 2060;
constexpr int kLongestMonth = 31;

bool IsMonth(int month) { return month >= 1 && month <= 12; }

// The day range that goes with a month; without a month any day of 31 may be meant.
int DaysOf(int month) { return IsMonth(month) ? DaysInMonth[month] : kLongestMonth; }

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// The existence check looks at the directory itself, without the final "/" that the
// stored form carries; "/" alone is the root and is checked as it stands.
std::string WithoutFinalSlash(const std::string& path)
{
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

std::optional<std::string> PresentUnlessEmpty(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

}  // namespace

SettingsWindow::SettingsWindow() : Dialog(res::Template(119))
{
    for (int list : {Id::Keyword1, Id::Keyword2}) {
        auto* combo = ControlAs<QComboBox>(list);
        for (std::string_view keyword : kFilterKeywords)
            toolkit::AddComboItem(combo, keyword, true);
    }

    const struct {
        int upDown;
        int edit;
    } buddies[] = {{Id::DayUpDown, Id::Day},
                   {Id::YearUpDown, Id::Year},
                   {Id::MonthUpDown, Id::Month},
                   {Id::MinuteUpDown, Id::Minute},
                   {Id::HourUpDown, Id::Hour}};
    for (const auto& b : buddies)
        UpDownOf(b.upDown)->SetBuddy(ControlAs<QLineEdit>(b.edit));

    const int month = Shared.FilterSettings.FilterMonth;
    UpDownOf(Id::DayUpDown)->SetRange(0, DaysOf(month));
    UpDownOf(Id::YearUpDown)->SetRange(0, kLastYear);
    UpDownOf(Id::MonthUpDown)->SetRange(0, 12);
    UpDownOf(Id::MinuteUpDown)->SetRange(0, 59);
    UpDownOf(Id::HourUpDown)->SetRange(0, 23);
    UpDownOf(Id::DayUpDown)->SetDeltaHandler([this](int& pos, int step) { DayStep(pos, step); });
    UpDownOf(Id::MonthUpDown)->SetDeltaHandler([this](int& pos, int step) {
        MonthStep(pos, step);
    });
    UpDownOf(Id::YearUpDown)->SetDeltaHandler([this](int& pos, int step) { YearStep(pos, step); });

    for (int edit : {Id::Day, Id::Month, Id::Year, Id::Hour, Id::Minute})
        Control(edit)->installEventFilter(this);

    SetTitle(Text(TextId::SettingsTitle));
    const struct {
        int control;
        TextId text;
    } captions[] = {
        {Id::Value2Label, TextId::Value},
        {Id::Value1Label, TextId::Value},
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
        {Id::Cancel, TextId::Cancel},
    };
    for (const auto& c : captions)
        SetItemText(c.control, Text(c.text));

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case Id::Ok: Ok(); break;
            case Id::Cancel: reject(); break;
            case Id::CancelFilter: CancelFilter(); break;
            case Id::Exclude2:
                SetChecked(Id::Include2, false);
                SetChecked(Id::Exclude2, true);
                break;
            case Id::Include2:
                SetChecked(Id::Exclude2, false);
                SetChecked(Id::Include2, true);
                break;
            case Id::Till:
                SetChecked(Id::After, false);
                SetChecked(Id::Till, true);
                break;
            case Id::After:
                SetChecked(Id::After, true);
                SetChecked(Id::Till, false);
                break;
            default: break;
        }
    });

    Display();
    Control(Id::Ok)->setFocus();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
    }
}

toolkit::UpDown* SettingsWindow::UpDownOf(int id) const { return ControlAs<toolkit::UpDown>(id); }

bool SettingsWindow::Checked(int id) const { return ControlAs<QPushButton>(id)->isChecked(); }

void SettingsWindow::SetChecked(int id, bool checked)
{
    ControlAs<QPushButton>(id)->setChecked(checked);
}

std::string SettingsWindow::Keyword(int listId) const
{
    const auto* combo = ControlAs<QComboBox>(listId);
    return combo->currentIndex() < 0 ? std::string() : toolkit::ToCp1251(combo->currentText());
}

void SettingsWindow::SelectKeyword(int listId, const std::string* keyword)
{
    auto* combo = ControlAs<QComboBox>(listId);
    combo->setCurrentIndex(keyword ? toolkit::FindComboStringExact(combo, *keyword) : -1);
}

int SettingsWindow::Number(int editId) const
{
    // Digits that overflow read as the largest number, so that the corrections bring
    // them to the top of their range instead of to 0.
    const std::string text = ItemText(editId);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

void SettingsWindow::SetNumber(int editId, int value)
{
    SetItemText(editId, std::to_string(value));
}

void SettingsWindow::Display()
{
    const FilterSettings& f = Shared.FilterSettings;
    SelectKeyword(Id::Keyword1, f.FilterKey ? &*f.FilterKey : nullptr);
    SelectKeyword(Id::Keyword2, f.FilterKey2 ? &*f.FilterKey2 : nullptr);

    const auto unsignedText = [](std::int32_t v) {
        return std::to_string(static_cast<std::uint32_t>(v));
    };
    SetItemText(Id::Month, unsignedText(f.FilterMonth));
    SetItemText(Id::Year, unsignedText(f.FilterYear));
    SetItemText(Id::Day, unsignedText(f.FilterDay));
    SetItemText(Id::Hour, unsignedText(f.FilterHour));
    SetItemText(Id::Minute, unsignedText(f.FilterMin));

    SetItemText(Id::Value1, f.FilterVal.value_or(""));
    SetItemText(Id::Value2, f.FilterVal2.value_or(""));
    auto* path = ControlAs<QLineEdit>(Id::FilesPath);
    path->setText(Shared.FilesPath ? toolkit::FromFileName(*Shared.FilesPath) : QString());
    path->setCursorPosition(0);

    const std::uint32_t mode = f.FilterMode;
    const auto has = [mode](std::uint32_t bit) { return (mode & bit) != 0; };
    // 1052 and 1053 are one exclusive group: checking one unchecks the other.
    SetChecked(has(FilterMode::Key1Include) ? Id::Include1 : Id::Exclude1, true);
    SetChecked(Id::Include2, has(FilterMode::Key2Include));
    SetChecked(Id::Exclude2, !has(FilterMode::Key2Include));
    SetChecked(Id::After, has(FilterMode::DateAfter));
    SetChecked(Id::Till, !has(FilterMode::DateAfter));
    SetChecked(Id::Key2On, has(FilterMode::Key2Enabled));
    SetChecked(Id::Key1On, has(FilterMode::Key1Enabled));
    SetChecked(Id::DateOn, has(FilterMode::DateEnabled));
}

void SettingsWindow::Ok()
{
    const std::string keyword1 = Keyword(Id::Keyword1);
    const std::string keyword2 = Keyword(Id::Keyword2);
    const std::string value1 = ItemText(Id::Value1);
    const std::string value2 = ItemText(Id::Value2);
    std::string path = toolkit::ToFileName(ControlAs<QLineEdit>(Id::FilesPath)->text());

    FilterSettings entered;
    entered.FilterDay = Number(Id::Day);
    entered.FilterMonth = Number(Id::Month);
    entered.FilterYear = Number(Id::Year);
    entered.FilterHour = Number(Id::Hour);
    entered.FilterMin = Number(Id::Minute);
    const struct {
        int button;
        std::uint32_t bit;
    } bits[] = {{Id::Include1, FilterMode::Key1Include}, {Id::Include2, FilterMode::Key2Include},
                {Id::DateOn, FilterMode::DateEnabled},   {Id::Key1On, FilterMode::Key1Enabled},
                {Id::Key2On, FilterMode::Key2Enabled},   {Id::After, FilterMode::DateAfter}};
    for (const auto& b : bits) {
        if (Checked(b.button))
            entered.FilterMode |= b.bit;
    }

    if ((entered.FilterMode & FilterMode::Key1Enabled) && (keyword1.empty() || value1.empty())) {
        toolkit::ShowMessage(this, Text(TextId::ErrorItem1), toolkit::MessageIcon::Error);
        return;
    }
    if ((entered.FilterMode & FilterMode::Key2Enabled) && (keyword2.empty() || value2.empty())) {
        toolkit::ShowMessage(this, Text(TextId::ErrorItem2), toolkit::MessageIcon::Error);
        return;
    }
    // An empty text is held as unset, as it reads back from the settings file.
    entered.FilterKey = PresentUnlessEmpty(keyword1);
    entered.FilterVal = PresentUnlessEmpty(value1);
    entered.FilterKey2 = PresentUnlessEmpty(keyword2);
    entered.FilterVal2 = PresentUnlessEmpty(value2);

    Shared.FilesPath.reset();
    if (path.empty()) {
        toolkit::ShowMessage(this, Text(TextId::WarnErrorInPath), toolkit::MessageIcon::Warning);
    } else {
        if (path.back() != '/')
            path += '/';
        // Kept as typed: a relative path stays relative to the current directory.
        Shared.FilesPath = path;
        if (!fs::Exists(WithoutFinalSlash(path)))
            toolkit::ShowMessage(this, Text(TextId::WarnCannotAccessPath),
                                 toolkit::MessageIcon::Warning);
    }

    CopyFilter(Shared.FilterSettings, entered);
    SaveSettings();
    Shared.PendingRefresh.fetch_add(1);
    done(QDialog::Accepted);
}

void SettingsWindow::reject()
{
    // The warnings concern the stored files path, not what was typed.
    if (!Shared.FilesPath) {
        toolkit::ShowMessage(this, Text(TextId::WarnErrorInPath), toolkit::MessageIcon::Warning);
    } else if (!fs::Exists(WithoutFinalSlash(*Shared.FilesPath))) {
        toolkit::ShowMessage(this, Text(TextId::WarnCannotAccessPath),
                             toolkit::MessageIcon::Warning);
    }
    Dialog::reject();
}

void SettingsWindow::CancelFilter()
{
    ClearFilter(Shared.FilterSettings);
    Display();
}

void SettingsWindow::DayStep(int& position, int step)
{
    const int month = UpDownOf(Id::MonthUpDown)->Pos();
    // Past the end of the month, a step up starts the month again at 0.
    if (step > 0 && IsMonth(month) && position > DaysInMonth[month])
        position = -1;
}

void SettingsWindow::MonthStep(int& position, int step)
{
    const int month = position + step;
    toolkit::UpDown* day = UpDownOf(Id::DayUpDown);
    if (IsMonth(month)) {
        day->SetRange(0, DaysInMonth[month]);
        if (Number(Id::Day) > DaysInMonth[month])
            SetNumber(Id::Day, DaysInMonth[month]);
    } else {
        day->SetRange(0, kLongestMonth);
    }
}

void SettingsWindow::YearStep(int& position, int step)
{
    // A year is either 0 (not set) or one of the years a tic can carry.
    if (step < 0 && position >= 1 && position <= kFirstYear)
        position = 1;
    else if (step > 0 && position < kFirstYear)
        position = kFirstYear - 1;
}

void SettingsWindow::DateFieldLeft(int editId)
{
    const int value = Number(editId);
    int corrected = value;
    switch (editId) {
        case Id::Day: corrected = Clamp(value, 0, DaysOf(Number(Id::Month))); break;
        case Id::Month: {
            corrected = Clamp(value, 0, 12);
            const int day = Number(Id::Day);
            if (IsMonth(corrected) && day > DaysInMonth[corrected]) {
                SetNumber(Id::Day, DaysInMonth[corrected]);
                UpDownOf(Id::DayUpDown)->SetRange(0, DaysInMonth[corrected]);
            }
            break;
        }
        case Id::Year:
            if (value != 0)
                corrected = Clamp(value, kFirstYear, kLastYear);
            break;
        case Id::Hour: corrected = Clamp(value, 0, 23); break;
        case Id::Minute: corrected = Clamp(value, 0, 59); break;
        default: return;
    }
    if (corrected != value)
        SetNumber(editId, corrected);
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (auto* w = qobject_cast<QWidget*>(watched))
            DateFieldLeft(w->objectName().toInt());
    }
    return Dialog::eventFilter(watched, event);
}

}  // namespace brindle::ui

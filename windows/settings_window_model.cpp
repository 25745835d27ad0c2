#include "windows/settings_window_model.h"

#include "base/fs.h"
#include "base/interface_texts.h"
#include "settings/settings_store.h"

namespace brindle::windows {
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

// A typed relative path is made absolute against the directory it was checked in, so
// that it keeps naming that directory however the user browses afterwards. "." and empty
// components go; ".." stays, since through a link it need not lead where the text says.
std::string AbsoluteNow(const WorkingDirectory& directory, const std::string& path)
{
    if (path.front() == '/')
        return path;
    const std::optional<std::string> cwd = directory.Path();
    if (!cwd)
        return path;  // nothing to anchor it to; the check below warns about it
    std::string out = *cwd;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        const std::string_view part = std::string_view(path).substr(i, j - i);
        if (!part.empty() && part != ".") {
            if (out.back() != '/')
                out += '/';
            out += part;
        }
        i = j + 1;
    }
    if (path.back() == '/' && out.back() != '/')
        out += '/';
    return out;
}

std::optional<std::string> PresentUnlessEmpty(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

}  // namespace

MessageParts SaveFailedMessage(const SharedState& shared, const std::string& file,
                               const SaveResult& result)
{
    return {{Text(shared, TextId::SettingsNotSaved), TextKind::Cp1251},
            {file, TextKind::FileName},
            {": ", TextKind::Cp1251},
            {result.Reason, TextKind::FileName}};
}

SettingsWindowModel::SettingsWindowModel(SettingsWindowControls& window, Session& session)
    : window_(window), session_(session), shared_(session.Shared)
{
}

void SettingsWindowModel::SetUp()
{
    for (int list : {Id::Keyword1, Id::Keyword2}) {
        for (std::string_view keyword : kFilterKeywords)
            window_.AddComboItem(list, keyword, true);
    }
    window_.SetUpDownRange(Id::DayUpDown, 0, DaysOf(shared_.FilterSettings.FilterMonth));
    window_.SetUpDownRange(Id::YearUpDown, 0, kLastYear);
    window_.SetUpDownRange(Id::MonthUpDown, 0, 12);
    window_.SetUpDownRange(Id::MinuteUpDown, 0, 59);
    window_.SetUpDownRange(Id::HourUpDown, 0, 23);

    window_.SetTitle(Text(shared_, TextId::SettingsTitle));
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
        window_.SetItemText(c.control, Text(shared_, c.text));

    Display();
    window_.SetFocus(Id::Ok);
}

void SettingsWindowModel::Clicked(int id)
{
    switch (id) {
        case Id::Ok: Ok(); break;
        case Id::Cancel: Cancel(); break;
        case Id::CancelFilter: CancelFilter(); break;
        // Item 2's pair and the date's pair are checked by hand, each as its own rule
        // gives; item 1's pair is one exclusive group that checks itself.
        case Id::Exclude2:
            window_.SetChecked(Id::Include2, false);
            window_.SetChecked(Id::Exclude2, true);
            break;
        case Id::Include2:
            window_.SetChecked(Id::Exclude2, false);
            window_.SetChecked(Id::Include2, true);
            break;
        case Id::Till:
            window_.SetChecked(Id::After, false);
            window_.SetChecked(Id::Till, true);
            break;
        case Id::After:
            window_.SetChecked(Id::After, true);
            window_.SetChecked(Id::Till, false);
            break;
        default: break;
    }
}

int SettingsWindowModel::Number(int editId) const { return window_.ItemInt(editId); }

void SettingsWindowModel::SetNumber(int editId, int value)
{
    window_.SetItemText(editId, std::to_string(value));
}

void SettingsWindowModel::Display()
{
    const FilterSettings& f = shared_.FilterSettings;
    window_.SelectComboExact(Id::Keyword1, f.FilterKey ? &*f.FilterKey : nullptr);
    window_.SelectComboExact(Id::Keyword2, f.FilterKey2 ? &*f.FilterKey2 : nullptr);

    const auto unsignedText = [](std::int32_t v) {
        return std::to_string(static_cast<std::uint32_t>(v));
    };
    window_.SetItemText(Id::Month, unsignedText(f.FilterMonth));
    window_.SetItemText(Id::Year, unsignedText(f.FilterYear));
    window_.SetItemText(Id::Day, unsignedText(f.FilterDay));
    window_.SetItemText(Id::Hour, unsignedText(f.FilterHour));
    window_.SetItemText(Id::Minute, unsignedText(f.FilterMin));

    window_.SetItemText(Id::Value1, f.FilterVal.value_or(""));
    window_.SetItemText(Id::Value2, f.FilterVal2.value_or(""));
    window_.SetItemText(Id::FilesPath, shared_.FilesPath.value_or(""), TextKind::FileName);

    const std::uint32_t mode = f.FilterMode;
    const auto has = [mode](std::uint32_t bit) { return (mode & bit) != 0; };
    // 1052 and 1053 are one exclusive group: checking one unchecks the other.
    window_.SetChecked(has(FilterMode::Key1Include) ? Id::Include1 : Id::Exclude1, true);
    window_.SetChecked(Id::Include2, has(FilterMode::Key2Include));
    window_.SetChecked(Id::Exclude2, !has(FilterMode::Key2Include));
    window_.SetChecked(Id::After, has(FilterMode::DateAfter));
    window_.SetChecked(Id::Till, !has(FilterMode::DateAfter));
    window_.SetChecked(Id::Key2On, has(FilterMode::Key2Enabled));
    window_.SetChecked(Id::Key1On, has(FilterMode::Key1Enabled));
    window_.SetChecked(Id::DateOn, has(FilterMode::DateEnabled));
}

void SettingsWindowModel::Ok()
{
    const std::string keyword1 = window_.ItemText(Id::Keyword1);
    const std::string keyword2 = window_.ItemText(Id::Keyword2);
    const std::string value1 = window_.ItemText(Id::Value1);
    const std::string value2 = window_.ItemText(Id::Value2);
    std::string path = window_.ItemText(Id::FilesPath, TextKind::FileName);
    // A path left as it was shown is the stored one, byte for byte: one that a hand edit
    // left relative stays so; only what the user typed is anchored below.
    const bool pathUnchanged = shared_.FilesPath && path == *shared_.FilesPath;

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
        if (window_.IsChecked(b.button))
            entered.FilterMode |= b.bit;
    }

    if ((entered.FilterMode & FilterMode::Key1Enabled) && (keyword1.empty() || value1.empty())) {
        window_.ShowMessage(Text(shared_, TextId::ErrorItem1), MessageIcon::Error);
        return;
    }
    if ((entered.FilterMode & FilterMode::Key2Enabled) && (keyword2.empty() || value2.empty())) {
        window_.ShowMessage(Text(shared_, TextId::ErrorItem2), MessageIcon::Error);
        return;
    }
    // An empty text is held as unset, as it reads back from the settings file.
    entered.FilterKey = PresentUnlessEmpty(keyword1);
    entered.FilterVal = PresentUnlessEmpty(value1);
    entered.FilterKey2 = PresentUnlessEmpty(keyword2);
    entered.FilterVal2 = PresentUnlessEmpty(value2);

    const std::optional<std::string> previousPath = shared_.FilesPath;
    shared_.FilesPath.reset();
    if (path.empty()) {
        window_.ShowMessage(Text(shared_, TextId::WarnErrorInPath), MessageIcon::Warning);
    } else {
        if (!pathUnchanged)
            path = AbsoluteNow(shared_.Directory, path);
        if (path.back() != '/')
            path += '/';
        shared_.FilesPath = path;
        if (!fs::Exists(shared_.Directory.Fd(), WithoutFinalSlash(path)))
            window_.ShowMessage(Text(shared_, TextId::WarnCannotAccessPath), MessageIcon::Warning);
    }

    const FilterSettings previous = shared_.FilterSettings;
    CopyFilter(shared_.FilterSettings, entered);
    const SaveResult saved = session_.Settings.Save(shared_);
    if (saved.Kind == SaveResult::Outcome::Failed) {
        // What the file does not hold is not taken either: the user may try again, or
        // cancel and have everything as it was.
        shared_.FilesPath = previousPath;
        CopyFilter(shared_.FilterSettings, previous);
        window_.ShowComposedMessage(SaveFailedMessage(shared_, session_.Settings.Path(), saved),
                                    MessageIcon::Error);
        return;
    }
    shared_.PendingRefresh.fetch_add(1);
    window_.EndModal(Outcome::Ok);
}

void SettingsWindowModel::Cancel()
{
    // The warnings concern the stored files path, not what was typed.
    if (!shared_.FilesPath) {
        window_.ShowMessage(Text(shared_, TextId::WarnErrorInPath), MessageIcon::Warning);
    } else if (!fs::Exists(shared_.Directory.Fd(), WithoutFinalSlash(*shared_.FilesPath))) {
        window_.ShowMessage(Text(shared_, TextId::WarnCannotAccessPath), MessageIcon::Warning);
    }
    window_.EndModal(Outcome::Cancel);
}

void SettingsWindowModel::CancelFilter()
{
    ClearFilter(shared_.FilterSettings);
    Display();
}

void SettingsWindowModel::UpDownStep(int upDownId, int& position, int step)
{
    switch (upDownId) {
        case Id::DayUpDown: DayStep(position, step); break;
        case Id::MonthUpDown: MonthStep(position, step); break;
        case Id::YearUpDown: YearStep(position, step); break;
        default: break;
    }
}

void SettingsWindowModel::DayStep(int& position, int step)
{
    const int month = window_.UpDownPos(Id::MonthUpDown);
    // Past the end of the month, a step up starts the month again at 0.
    if (step > 0 && IsMonth(month) && position > DaysInMonth[month])
        position = -1;
}

void SettingsWindowModel::MonthStep(int& position, int step)
{
    const int month = position + step;
    if (IsMonth(month)) {
        window_.SetUpDownRange(Id::DayUpDown, 0, DaysInMonth[month]);
        if (Number(Id::Day) > DaysInMonth[month])
            SetNumber(Id::Day, DaysInMonth[month]);
    } else {
        window_.SetUpDownRange(Id::DayUpDown, 0, kLongestMonth);
    }
}

void SettingsWindowModel::YearStep(int& position, int step)
{
    // A year is either 0 (not set) or one of the years a tic can carry.
    if (step < 0 && position >= 1 && position <= kFirstYear)
        position = 1;
    else if (step > 0 && position < kFirstYear)
        position = kFirstYear - 1;
}

void SettingsWindowModel::DateFieldLeft(int editId)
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
                window_.SetUpDownRange(Id::DayUpDown, 0, DaysInMonth[corrected]);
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

}  // namespace brindle::windows

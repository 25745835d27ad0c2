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

// A typed relative path is made absolute against the directory it was checked in, so
// that it keeps naming that directory however the user browses afterwards. "." and empty
// components go; ".." stays, since through a link it need not lead where the text says.
std::string AbsoluteNow(const std::string& path)
{
    if (path.front() == '/')
        return path;
    const std::optional<std::string> cwd = fs::CurrentDirectory();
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

// The edit holds Unicode, a files path is bytes, and a directory name need not be UTF-8
// (KOI8-R and Windows-1251 names are common on a node). Valid UTF-8 shows as its
// characters; every other byte shows as one character of a private-use block that stands
// for that byte alone, so any path comes back from the edit with exactly its bytes.
// Characters of that block found in valid UTF-8 are shown byte by byte too.
constexpr char16_t kByteBlock = 0xF700;  // U+F780 to U+F7FF stand for bytes 0x80 to 0xFF

bool StandsForAByte(char32_t c) { return c >= kByteBlock + 0x80 && c <= kByteBlock + 0xFF; }

// The code point of a well-formed UTF-8 sequence at bytes[i], and its length; 0 when
// there is none (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
std::size_t Utf8At(std::string_view bytes, std::size_t i, char32_t& c)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = b(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b(k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

QString PathForEdit(std::string_view bytes)
{
    QString out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char32_t c = 0;
        const std::size_t length = byte < 0x80 ? 0 : Utf8At(bytes, i, c);
        if (byte < 0x80) {
            out.append(QChar(static_cast<char16_t>(byte)));
            ++i;
        } else if (length == 0 || StandsForAByte(c)) {
            out.append(QChar(static_cast<char16_t>(kByteBlock + byte)));
            ++i;
        } else {
            out.append(QString::fromUcs4(&c, 1));
            i += length;
        }
    }
    return out;
}

std::string PathFromEdit(const QString& text)
{
    std::string out;
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (StandsForAByte(u)) {
            out.push_back(static_cast<char>(u - kByteBlock));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD);  // half a pair names no character
        } else {
            put(u);
        }
    }
    return out;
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
    // Digits that overflow are no number either: they read as 0, not set.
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
        if (value > (negative ? -static_cast<long long>(INT_MIN) : INT_MAX))
            return 0;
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
    path->setText(Shared.FilesPath ? PathForEdit(*Shared.FilesPath) : QString());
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
    const QString pathText = ControlAs<QLineEdit>(Id::FilesPath)->text();
    // A path left as it was shown is the stored one, byte for byte: one that a hand edit
    // left relative stays so; only what the user typed is anchored below.
    const bool pathUnchanged = Shared.FilesPath && pathText == PathForEdit(*Shared.FilesPath);
    std::string path = pathUnchanged ? *Shared.FilesPath : PathFromEdit(pathText);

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
        if (!pathUnchanged)
            path = AbsoluteNow(path);
        if (path.back() != '/')
            path += '/';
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

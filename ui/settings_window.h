#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/toolkit/dialog.h"

namespace brindle::toolkit {
class UpDown;
}

namespace brindle::ui {

// Controls of template 119 by id.
namespace SettingsId {
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Value1 = 1007;
inline constexpr int Include1 = 1052;
inline constexpr int Exclude1 = 1053;
inline constexpr int Keyword1 = 1054;
inline constexpr int CancelFilter = 1013;
inline constexpr int DayUpDown = 1056;
inline constexpr int YearUpDown = 1058;
inline constexpr int MonthUpDown = 1059;
inline constexpr int Value1Label = 1079;
inline constexpr int Month = 1008;
inline constexpr int Year = 1009;
inline constexpr int DayLabel = 1081;
inline constexpr int MonthLabel = 1082;
inline constexpr int YearLabel = 1083;
inline constexpr int HourLabel = 1084;
inline constexpr int MinuteLabel = 1085;
inline constexpr int Day = 1010;
inline constexpr int Hour = 1011;
inline constexpr int Minute = 1012;
inline constexpr int MinuteUpDown = 1062;
inline constexpr int HourUpDown = 1063;
inline constexpr int Till = 1066;
inline constexpr int After = 1067;
inline constexpr int DateOn = 1068;
inline constexpr int Key1On = 1069;
inline constexpr int Keyword2 = 1072;
inline constexpr int Value2 = 1006;
inline constexpr int Value2Label = 1080;
inline constexpr int Exclude2 = 1073;
inline constexpr int Include2 = 1074;
inline constexpr int FilesPath = 1026;
inline constexpr int FilesPathLabel = 1070;
inline constexpr int Key2On = 1075;
}  // namespace SettingsId

// Month lengths by month 1 to 12. February always has 28 days: the filter compares
// each date component on its own, so a leap day would buy nothing.
inline constexpr std::array<int, 13> DaysInMonth{0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The tic keywords a filter item can test.
inline constexpr std::array<std::string_view, 6> kFilterKeywords{"File", "Origin", "Replaces",
                                                                 "Size", "To",     "Area"};

// The window in which the user sets the files path and the filter. OK makes the entries
// the shared settings and saves them; Cancel takes nothing; Cancel Filter clears the
// shared filter at once.
class SettingsWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    SettingsWindow();

    // Escape, the close box and the Cancel button all end here.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Display();
    void Ok();
    void CancelFilter();

    toolkit::UpDown* UpDownOf(int id) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);
    std::string Keyword(int listId) const;
    void SelectKeyword(int listId, const std::string* keyword);
    // The number an edit holds, signed; a text that is no number reads as 0.
    int Number(int editId) const;
    void SetNumber(int editId, int value);

    // Before an up-down step: the handler may move the position the step starts from.
    void DayStep(int& position, int step);
    void MonthStep(int& position, int step);
    void YearStep(int& position, int step);
    void DateFieldLeft(int editId);

    bool firstShow_ = true;
};

}  // namespace brindle::ui

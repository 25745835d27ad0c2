#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "browse/session.h"
#include "settings/settings_store.h"
#include "windows/front_end.h"

namespace brindle::windows {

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

// The up-down steppers beside the date fields, and each one's field.
struct UpDownBuddy {
    int UpDown;
    int Edit;
};
inline constexpr std::array<UpDownBuddy, 5> kUpDownBuddies{{{SettingsId::DayUpDown, SettingsId::Day},
                                                           {SettingsId::YearUpDown, SettingsId::Year},
                                                           {SettingsId::MonthUpDown, SettingsId::Month},
                                                           {SettingsId::MinuteUpDown, SettingsId::Minute},
                                                           {SettingsId::HourUpDown, SettingsId::Hour}}};

// The Settings window as its model needs it.
class SettingsWindowControls : public virtual WindowControls {
public:
    virtual bool IsChecked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    // A drop-down list: a "sorted" one places each item in letter order, case ignored.
    virtual void AddComboItem(int id, std::string_view text, bool sorted) = 0;
    // Selects the item whose whole text equals text (A-Z folded); none for nullptr or
    // when no item does.
    virtual void SelectComboExact(int id, const std::string* text) = 0;
    virtual void SetUpDownRange(int id, int low, int high) = 0;
    virtual int UpDownPos(int id) = 0;
    virtual void SetFocus(int id) = 0;
};

// What a failed save says: the interface text, the settings file's name and the
// system's reason (both as the file system's bytes, which is how the system gives it).
MessageParts SaveFailedMessage(const SharedState& shared, const std::string& file,
                               const SaveResult& result);

// The window in which the user sets the files path and the filter. OK makes the entries
// the shared settings and saves them (a save that fails says so, takes nothing and leaves
// the window open); Cancel takes nothing; Cancel Filter clears the shared filter at once.
class SettingsWindowModel {
public:
    SettingsWindowModel(SettingsWindowControls& window, Session& session);

    // Fills the lists, ranges, captions and fields; the focus on OK.
    void SetUp();
    void Ok();
    // The Cancel button, Escape and the close box.
    void Cancel();
    void CancelFilter();
    // A click on one of the buttons: the three pairs and the rest.
    void Clicked(int id);

    // Before an up-down step: the handler may move the position the step starts from.
    void UpDownStep(int upDownId, int& position, int step);
    // A date field lost the keyboard focus.
    void DateFieldLeft(int editId);

private:
    void Display();
    // The number a field holds, signed; a text that is no number reads as 0.
    int Number(int editId) const;
    void SetNumber(int editId, int value);
    void DayStep(int& position, int step);
    void MonthStep(int& position, int step);
    void YearStep(int& position, int step);

    SettingsWindowControls& window_;
    Session& session_;
    SharedState& shared_;
};

}  // namespace brindle::windows

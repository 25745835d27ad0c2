/*
 * Keeps each dialog's layout as constant data and decides which control a mnemonic letter reaches.
 * A caller gets a layout from Template by its id and maps the dialog units onto its own measure.
 * Key presses take a separate path: PressMnemonic is given the captions as they stand, has
 * MnemonicLetter pull the marked letter out of each, and compares letters folded to one case by
 * FoldLetter. The layouts hold vectors, which are filled during static initialization, so Template
 * must not be called from the initializer of a global in another source file. After that nothing
 * here changes, and the functions keep no state between calls.
 */
#include <stdexcept>

#include "windows/dialog_template.h"

namespace brindle::windows {
namespace {

namespace S = Style;

// The templates hold string views, not copies, so their texts must outlive them. String literals
// such as this one do.
constexpr std::string_view kFont = "MS Sans Serif";
// Serves as the title of kMain and kAbout and as the accessible name of the edit in kAbout, so a
// change here shows in all three places.
constexpr std::string_view kTitle = "Brindle -=Quarrow=- v1.0";

// The values are positional: id, width, height, font, point size, title, style, controls, names.
// Two swapped integers would still compile. The order of the controls is the tab order and is
// independent of their place: button 57665 at y 180 comes second, ahead of button 1013 at y 25.
// Every caption is empty, so mnemonics can't be looked up in this template, only in the captions
// the window shows at the time.
const DialogTemplate kMain{
    106,
    215,
    268,
    kFont,
    8,
    kTitle,
    DialogStyle::None,
    {
        {1, ControlKind::DefPushButton, 150, 5, 60, 14, "", S::TabStop},
        {57665, ControlKind::PushButton, 150, 180, 60, 14, "", S::TabStop},
        {1003, ControlKind::ListBox, 5, 5, 135, 220, "",
         S::TabStop | S::ExtendedSel | S::VScroll | S::Border},
        {1004, ControlKind::ProgressBar, 5, 220, 205, 7, "", S::None},
        {57664, ControlKind::PushButton, 150, 200, 60, 14, "", S::TabStop},
        {1082, ControlKind::Label, 5, 230, 35, 14, "", S::Centered | S::Sunken},
        {1025, ControlKind::Label, 45, 230, 165, 14, "", S::Sunken | S::NoWrap},
        {1013, ControlKind::PushButton, 150, 25, 60, 14, "", S::TabStop},
        {1014, ControlKind::PushButton, 150, 45, 60, 14, "", S::TabStop},
        {1081, ControlKind::Label, 150, 150, 60, 8, "", S::Centered},
        {1083, ControlKind::Label, 5, 250, 35, 15, "", S::Centered | S::Sunken},
        {1070, ControlKind::Label, 150, 160, 60, 15, "", S::Centered | S::Sunken | S::Border},
        {1071, ControlKind::Label, 45, 250, 165, 15, "", S::Sunken},
        {1077, ControlKind::PushButton, 150, 65, 60, 14, "", S::TabStop},
        {1079, ControlKind::Label, 150, 85, 60, 8, "", S::Centered},
        {1078, ControlKind::Label, 160, 95, 39, 15, "", S::Centered | S::Border | S::Sunken},
        {1054, ControlKind::ComboDropList, 150, 130, 60, 45, "", S::TabStop | S::Sorted},
        {1080, ControlKind::Label, 150, 115, 60, 8, "", S::Centered},
    },
    {
        // The list shows the content of the directory on the path label.
        {1003, {1082}},
        {1054, {1080}},
    }};

// Two sunken strips at the left divide the window: 1079 spans y 5 to 48 beside the file's three
// edits, and "Tic:" spans y 55 to 220 beside the rest. Each accessible name starts with its strip.
// Labels with kNoId can't be referred to by id, so the names repeat their texts as fixed strings,
// and a changed label needs the same change there. "Area" and "desc" are two labels, one above the
// other, that the name of 1026 joins into one text.
const DialogTemplate kTic{
    109,
    325,
    223,
    kFont,
    8,
    "",
    DialogStyle::None,
    {
        {1, ControlKind::DefPushButton, 265, 5, 55, 14, "&OK", S::TabStop},
        {7, ControlKind::PushButton, 265, 25, 55, 14, "", S::TabStop},
        {1014, ControlKind::PushButton, 265, 45, 55, 14, "", S::TabStop},
        {1013, ControlKind::PushButton, 265, 65, 55, 14, "", S::TabStop},
        {1079, ControlKind::Label, 5, 5, 25, 43, "", S::Sunken | S::NoWrap},
        {1080, ControlKind::Label, 35, 2, 30, 11, "", S::None},
        // As wide as the label below it: at 8 units "Size" would only fit drawn tiny.
        {1081, ControlKind::Label, 35, 13, 28, 8, "", S::Transparent},
        {kNoId, ControlKind::Label, 35, 20, 28, 8, "tic/real", S::None},
        {1082, ControlKind::Label, 35, 30, 30, 10, "", S::None},
        {kNoId, ControlKind::Label, 5, 55, 25, 165, "Tic:", S::Sunken},
        {1083, ControlKind::Label, 35, 55, 28, 15, "", S::None},
        {kNoId, ControlKind::Label, 35, 70, 28, 15, "Area", S::None},
        {kNoId, ControlKind::Label, 35, 85, 30, 15, "To", S::None},
        {kNoId, ControlKind::Label, 35, 100, 27, 8, "Area", S::None},
        {kNoId, ControlKind::Label, 34, 108, 30, 8, "desc", S::None},
        {kNoId, ControlKind::Label, 35, 125, 28, 8, "Desc", S::None},
        {kNoId, ControlKind::Label, 35, 175, 27, 8, "LDesc", S::None},
        {1006, ControlKind::Edit, 65, 0, 195, 12, "", S::TabStop | S::ReadOnly},
        {1007, ControlKind::Edit, 65, 15, 195, 12, "", S::TabStop | S::ReadOnly},
        {1008, ControlKind::Edit, 65, 30, 195, 12, "", S::TabStop | S::ReadOnly},
        {1009, ControlKind::Edit, 65, 55, 195, 14, "", S::TabStop | S::ReadOnly},
        {1010, ControlKind::Edit, 65, 70, 195, 12, "", S::TabStop | S::ReadOnly},
        {1011, ControlKind::Edit, 65, 85, 255, 12, "", S::TabStop | S::ReadOnly},
        {1026, ControlKind::Edit, 65, 100, 255, 12, "", S::TabStop | S::ReadOnly},
        {1027, ControlKind::Edit, 65, 115, 255, 25, "",
         S::TabStop | S::ReadOnly | S::MultiLine | S::VScroll},
        {1012, ControlKind::Edit, 65, 140, 255, 80, "",
         S::TabStop | S::ReadOnly | S::MultiLine | S::VScroll},
    },
    {
        // The two frame titles keep apart the file's rows and the tic's (two "Time"s).
        {1006, {1079, 1080}},
        {1007, {1079, 1081, "tic/real"}},
        {1008, {1079, 1082}},
        {1009, {"Tic:", 1083}},
        {1010, {"Tic:", "Area"}},
        {1011, {"Tic:", "To"}},
        {1026, {"Tic:", "Area desc"}},
        {1027, {"Tic:", "Desc"}},
        {1012, {"Tic:", "LDesc"}},
    }};

// Ids are unique only within a template: 1008 is a label here but an edit in kTic and kSettings.
// List 1015 takes its name from label 1079, which stands to the right of the list near the bottom,
// so the tie can't be seen from the layout.
const DialogTemplate kSameFile{
    110,
    205,
    240,
    kFont,
    8,
    "",
    DialogStyle::None,
    {
        {1, ControlKind::DefPushButton, 135, 5, 65, 14, "&OK", S::TabStop},
        {1080, ControlKind::Label, 7, 2, 30, 8, "", S::None},
        {1081, ControlKind::Label, 7, 17, 30, 8, "", S::None},
        {1015, ControlKind::ListBox, 5, 30, 125, 205, "",
         S::TabStop | S::Sorted | S::ExtendedSel | S::VScroll | S::Border},
        {1006, ControlKind::Edit, 40, 0, 90, 12, "", S::TabStop | S::ReadOnly},
        {1007, ControlKind::Edit, 40, 15, 90, 12, "", S::TabStop | S::ReadOnly},
        {1079, ControlKind::Label, 135, 205, 65, 8, "", S::Centered},
        {1008, ControlKind::Label, 135, 220, 65, 15, "",
         S::Centered | S::Sunken | S::Border | S::CenterV},
        {1013, ControlKind::PushButton, 135, 25, 65, 14, "", S::TabStop},
    },
    {
        {1006, {1080}},
        {1007, {1081}},
        {1015, {1079}},
    }};

// The 10 point font matters to the size as well as the text, because dialog units scale with the
// font's metrics: a height of 217 units is 352 pixels for a font 13 pixels high and 434 for one of
// 16. The edit has no TabStop, unlike the edits of the other templates.
const DialogTemplate kAbout{
    115,
    303,
    217,
    kFont,
    10,
    kTitle,
    DialogStyle::SystemModal,
    {
        {1, ControlKind::DefPushButton, 126, 195, 50, 16, "&OK", S::TabStop},
        {1077, ControlKind::PushButton, 5, 195, 75, 15, "", S::TabStop},
        {1006, ControlKind::Edit, 5, 5, 295, 185, "",
         S::ReadOnly | S::MultiLine | S::CenterLines | S::VScroll | S::Sunken},
    },
    {
        {1006, {kTitle}},
    }};

// Each up-down control belongs to the edit whose right edge it touches, and only the coordinates
// say so, since the ids don't run in step: 1010 starts at x 50 and is 40 wide, so its partner is
// 1056 at x 90. The pairs are 1010 and 1056, 1008 and 1059, 1009 and 1058, 1011 and 1063, 1012 and
// 1062. Move both of a pair together. Radio buttons 1052 and 1053 must stay adjacent, as
// consecutive ones form the exclusive group. Their names put "Item 1" before their own caption to
// tell which row they belong to.
const DialogTemplate kSettings{
    119,
    269,
    223,
    kFont,
    8,
    "Settings",
    DialogStyle::None,
    {
        {1, ControlKind::DefPushButton, 40, 205, 50, 14, "&OK", S::TabStop},
        {2, ControlKind::PushButton, 180, 205, 50, 14, "", S::TabStop},
        {1007, ControlKind::Edit, 35, 30, 225, 14, "", S::TabStop},
        {kNoId, ControlKind::Label, 5, 10, 30, 15, "Item 1", S::CenterV},
        {1052, ControlKind::RadioPush, 200, 10, 59, 15, "", S::AutoCheck},
        {1053, ControlKind::RadioPush, 130, 10, 60, 15, "", S::AutoCheck},
        {1054, ControlKind::ComboDropList, 35, 10, 80, 115, "",
         S::TabStop | S::Sorted | S::VScroll},
        {1013, ControlKind::PushButton, 95, 205, 80, 14, "", S::TabStop},
        {1056, ControlKind::UpDown, 90, 120, 9, 14, "", S::None},
        {1058, ControlKind::UpDown, 220, 120, 9, 14, "", S::None},
        {1059, ControlKind::UpDown, 155, 120, 9, 14, "", S::None},
        {1079, ControlKind::Label, 5, 30, 30, 14, "", S::CenterV},
        {1008, ControlKind::Edit, 115, 120, 40, 14, "", S::TabStop | S::Number},
        {1009, ControlKind::Edit, 180, 120, 40, 14, "", S::TabStop | S::Number},
        {1081, ControlKind::Label, 50, 110, 50, 8, "", S::Centered | S::CenterV},
        {1082, ControlKind::Label, 115, 110, 45, 8, "", S::Centered | S::CenterV},
        {1083, ControlKind::Label, 180, 110, 50, 8, "", S::Centered | S::CenterV},
        {1084, ControlKind::Label, 70, 140, 50, 8, "", S::Centered | S::CenterV},
        {1085, ControlKind::Label, 155, 140, 50, 8, "", S::Centered | S::CenterV},
        {1010, ControlKind::Edit, 50, 120, 40, 14, "", S::TabStop | S::Number},
        {1011, ControlKind::Edit, 70, 150, 40, 14, "", S::TabStop | S::Number},
        {1012, ControlKind::Edit, 155, 150, 40, 14, "", S::TabStop | S::Number},
        {1062, ControlKind::UpDown, 195, 150, 9, 14, "", S::None},
        {1063, ControlKind::UpDown, 110, 150, 9, 14, "", S::None},
        {1066, ControlKind::CheckPush, 5, 150, 50, 15, "", S::TabStop},
        {1067, ControlKind::CheckPush, 215, 150, 50, 15, "", S::TabStop},
        {1068, ControlKind::CheckPush, 185, 90, 70, 15, "", S::TabStop | S::AutoCheck},
        {1069, ControlKind::CheckPush, 15, 90, 70, 15, "&Item 1", S::TabStop | S::AutoCheck},
        {1072, ControlKind::ComboDropList, 35, 50, 80, 110, "",
         S::TabStop | S::Sorted | S::VScroll},
        {1006, ControlKind::Edit, 35, 70, 225, 15, "", S::TabStop},
        {kNoId, ControlKind::Label, 5, 50, 30, 13, "Item 2", S::CenterV},
        {1080, ControlKind::Label, 5, 70, 30, 15, "", S::CenterV},
        {1073, ControlKind::CheckPush, 130, 50, 60, 15, "", S::TabStop},
        {1074, ControlKind::CheckPush, 200, 50, 60, 15, "", S::TabStop | S::AutoCheck},
        {1026, ControlKind::Edit, 5, 180, 260, 14, "", S::TabStop},
        {1070, ControlKind::Label, 5, 170, 105, 8, "", S::CenterV},
        {1075, ControlKind::CheckPush, 100, 90, 70, 15, "It&em 2", S::TabStop | S::AutoCheck},
    },
    {
        {1054, {"Item 1"}},
        {1007, {"Item 1", 1079}},
        {1052, {"Item 1", 1052}},
        {1053, {"Item 1", 1053}},
        {1072, {"Item 2"}},
        {1006, {"Item 2", 1080}},
        {1073, {"Item 2", 1073}},
        {1074, {"Item 2", 1074}},
        {1010, {1081}},
        {1008, {1082}},
        {1009, {1083}},
        {1011, {1084}},
        {1012, {1085}},
        {1026, {1070}},
    }};

// The check of tics against their files; its title is set at run time.
const DialogTemplate kCheck{
    125,
    330,
    230,
    kFont,
    8,
    "",
    DialogStyle::None,
    {
        {1015, ControlKind::ListBox, 5, 5, 260, 190, "",
         S::TabStop | S::ExtendedSel | S::VScroll | S::Border},
        {1, ControlKind::DefPushButton, 270, 5, 55, 14, "", S::TabStop},
        {1013, ControlKind::PushButton, 270, 25, 55, 14, "", S::TabStop},
        {1016, ControlKind::PushButton, 270, 45, 55, 14, "", S::TabStop},
        {1017, ControlKind::PushButton, 270, 65, 55, 14, "", S::TabStop},
        {2, ControlKind::PushButton, 270, 85, 55, 14, "", S::TabStop},
        {1004, ControlKind::ProgressBar, 5, 198, 320, 8, "", S::None},
        {1025, ControlKind::Label, 5, 210, 320, 14, "", S::Sunken | S::NoWrap},
    },
    {
        {1015, {TextId::CheckTitle}},
        {1004, {TextId::CheckProgress}},
    }};

}  // namespace

// The reference is to an object that lives as long as the program, so callers may keep it.
const DialogTemplate& Template(int id)
{
    // The list holds pointers because a list of DialogTemplate values would hold copies, and the
    // returned reference would dangle. A new template must be added here to be found, with an id
    // of its own, since the first match wins.
    for (const DialogTemplate* t : {&kMain, &kTic, &kSameFile, &kAbout, &kSettings, &kCheck}) {
        if (t->Id == id)
            return *t;
    }
    // An unknown id throws, so a caller that gets a reference back needs no check for a missing
    // template.
    throw std::out_of_range("no dialog template with this id");
}

namespace {

char FoldLetter(char c)
{
    // Where char is signed, the Russian letters are negative and would fail the range tests below,
    // so the comparison is made on the unsigned value.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z')
        return static_cast<char>(u + 32);
    // Capitals 0xC0 to 0xDF lie 32 below their small letters, as in ASCII: 0xDF becomes 0xFF. The
    // letter at 0xA8 is outside that run and needs its own case.
    if (u >= 0xC0 && u <= 0xDF)  // А..Я
        return static_cast<char>(u + 32);
    if (u == 0xA8)  // Ё
        return static_cast<char>(0xB8);
    return c;
}

}  // namespace

char MnemonicLetter(std::string_view caption)
{
    // Writing the bound as i + 1 keeps an empty caption from wrapping below zero and leaves out an
    // '&' at the very end, which has no letter after it.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] != '&')
            return FoldLetter(caption[i + 1]);
        // Skips the second '&' so that it can't be taken for a marker: "A&&B" has no mnemonic,
        // while "&&&B" shows one ampersand and yields 'b'.
        ++i;  // "&&" is an ampersand shown
    }
    return 0;
}

MnemonicPress PressMnemonic(const std::vector<std::string_view>& captions, int focused, char letter)
{
    MnemonicPress press;
    const char folded = FoldLetter(letter);
    // MnemonicLetter returns 0 for a caption without a mnemonic, so a zero letter would otherwise
    // match all of those captions.
    if (folded == 0)
        return press;
    std::vector<int> owners;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        if (MnemonicLetter(captions[i]) == folded)
            owners.push_back(static_cast<int>(i));
    }
    if (owners.empty())
        return press;
    if (owners.size() == 1) {
        press.Control = owners.front();
        press.Acts = true;
        return press;
    }
    press.Control = owners.front();
    // The owners are in ascending order, so the first index above the focused one is the next in
    // tab order. With owners 2, 5 and 9, focus on 3 leads to 5, and focus on 9 finds none and
    // keeps the first owner, 2. A focus of -1 also gives 2.
    for (int i : owners) {
        if (i > focused) {
            press.Control = i;
            break;
        }
    }
    return press;
}

}  // namespace brindle::windows

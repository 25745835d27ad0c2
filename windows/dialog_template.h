#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/interface_texts.h"

// The dialog templates: each window's size and controls in dialog units, the same for
// every front end, which maps them onto its own measure.
namespace brindle::windows {

enum class ControlKind {
    PushButton,
    DefPushButton,
    ListBox,
    ProgressBar,
    Label,
    ComboDropList,
    Edit,
    CheckPush,  // push-like check box
    RadioPush,  // push-like radio button; consecutive ones form one exclusive group
    UpDown,
};

// Control styles, as the templates give them.
namespace Style {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t TabStop = 1u << 0;
inline constexpr std::uint32_t Centered = 1u << 1;
inline constexpr std::uint32_t Sunken = 1u << 2;
inline constexpr std::uint32_t Border = 1u << 3;
inline constexpr std::uint32_t NoWrap = 1u << 4;
inline constexpr std::uint32_t ReadOnly = 1u << 5;
inline constexpr std::uint32_t MultiLine = 1u << 6;
inline constexpr std::uint32_t VScroll = 1u << 7;
inline constexpr std::uint32_t Number = 1u << 8;
inline constexpr std::uint32_t Sorted = 1u << 9;
inline constexpr std::uint32_t ExtendedSel = 1u << 10;
inline constexpr std::uint32_t AutoCheck = 1u << 11;
inline constexpr std::uint32_t CenterV = 1u << 12;
inline constexpr std::uint32_t Transparent = 1u << 13;
inline constexpr std::uint32_t CenterLines = 1u << 14;
}  // namespace Style

namespace DialogStyle {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t SystemModal = 1u << 0;
}  // namespace DialogStyle

// Controls without an id of their own (fixed labels) use this one.
inline constexpr int kNoId = -1;

struct ControlTemplate {
    int Id;
    ControlKind Kind;
    int X, Y, W, H;            // dialog units
    std::string_view Caption;  // Windows-1251
    std::uint32_t Style;
};

// One part of a control's accessible name: the current caption of another control of
// the window (a label, or a button's own text), a fixed text of the template, or an
// interface text in the current language.
struct NamePart {
    NamePart(int control) : Control(control) {}
    NamePart(std::string_view fixed) : Fixed(fixed) {}
    NamePart(const char* fixed) : Fixed(fixed) {}
    NamePart(TextId text) : Interface(text) {}
    int Control = kNoId;
    std::string_view Fixed;  // Windows-1251
    std::optional<TextId> Interface;
};

// What a screen reader calls a control: its parts joined by blanks. The labels of a
// template say which field they stand beside only by their place on the window, so the
// tie is written out here, beside the template.
struct ControlName {
    int Control;
    std::vector<NamePart> Parts;
};

struct DialogTemplate {
    int Id;
    int Width, Height;  // dialog units
    std::string_view FontName;
    int PointSize;
    std::string_view Title;  // Windows-1251
    std::uint32_t Style;
    std::vector<ControlTemplate> Controls;  // template order, which is the tab order
    std::vector<ControlName> Names;         // for the controls that no caption of their own names
};

// Dialog units to pixels, from the metrics of the font actually used, as Windows does.
struct DialogUnits {
    int BaseWidth = 1;
    int BaseHeight = 1;

    int X(int dlu) const { return dlu * BaseWidth / 4; }
    int Y(int dlu) const { return dlu * BaseHeight / 8; }
    // From the advance of "A".."Z""a".."z" and the font height.
    static DialogUnits FromMetrics(int alphabetAdvance, int fontHeight)
    {
        return {(alphabetAdvance / 26 + 1) / 2, fontHeight};
    }
};

// The five dialog templates: 106, 109, 110, 115 and 119.
const DialogTemplate& Template(int id);

// The letter a caption underlines (the one after a single '&'), folded to lower case (A-Z
// and the Russian letters of Windows-1251); 0 when it has none.
char MnemonicLetter(std::string_view captionCp1251);

// What a press of a mnemonic letter does among a window's controls, given their captions
// as they stand (Windows-1251, in template order) and which of them has the focus (-1 for
// none). A letter that one control alone owns acts on it; a letter that several share
// moves the focus to the next of them after the focused one, round to the first, and acts
// on none, so that a shared letter never presses a control the user did not mean.
struct MnemonicPress {
    int Control = -1;  // the index of the control reached; -1 when no caption has the letter
    bool Acts = false;
};
MnemonicPress PressMnemonic(const std::vector<std::string_view>& captionsCp1251, int focused,
                            char letterCp1251);

}  // namespace brindle::windows

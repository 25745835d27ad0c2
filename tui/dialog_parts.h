#pragma once

#include <string>
#include <vector>

#include "tui/dialog.h"

// What the pieces of the terminal's Dialog share (its set-up and modal run, its layout,
// its drawing, its keys); no other part of the program includes this.
namespace brindle::tui::detail {

// Below this the window is not drawn at all, only a note asking for a larger terminal.
constexpr int kMinColumns = 40;
constexpr int kMinLines = 12;
bool TooSmall();

// A letter folded for mnemonics and type-ahead: Latin and Russian capitals.
wchar_t Lower(wchar_t c);
// The caption without its '&' marks, and the position of the underlined letter.
std::wstring Plain(const std::wstring& caption, int* mnemonicAt = nullptr);
// Wraps text at width, at a blank where there is one.
std::vector<std::wstring> Wrap(const std::wstring& text, int width, bool wrap);

// The kinds drawn and pressed as buttons.
bool IsButton(ControlKind kind);
// The rows a list shows, and the lines of a multi-line field as shown in its width.
int ListRows(const Control& c);
std::vector<std::wstring> EditLines(const Control& c);

// Writes width cells from x (the text, then blanks), leaving out those outside the clip.
void Put(int y, int x, const std::wstring& shown, int width, int attr, int clipLeft, int clipRight);
// A line frame whose inside is height by width cells, its corner at y, x.
void Frame(int y, int x, int height, int width, int attr);
// A message box over what is drawn, in the middle of the screen.
// buttons: the button captions, the one at focused drawn pressed.
void DrawMessageBox(const std::wstring& caption, const std::wstring& text, bool error,
                    const std::vector<std::wstring>& buttons = {L"OK"}, int focused = 0);
// A drop-down list's items from y, x, pick marked.
void DrawDropDown(const std::vector<std::string>& items, int y, int x, int width, int pick);

}  // namespace brindle::tui::detail

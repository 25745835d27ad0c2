#pragma once

#include <string>
#include <string_view>

#include "windows/front_end.h"

// Where the program's bytes meet the terminal: texts are held as wide strings while a
// window shows or edits them, and go out only in what the terminal's character set can
// show.
namespace brindle::tui {

// Interface texts and tic values are Windows-1251.
std::wstring FromCp1251(std::string_view bytes);
// Characters without a Windows-1251 form become '?'.
std::string ToCp1251(std::wstring_view text);

// File names are bytes in the file system's encoding (UTF-8 here). A byte that is not
// part of valid UTF-8 is held as a private-use character standing for it, so that an edit
// gives back the very bytes it was given.
std::wstring FromFileName(std::string_view bytes);
std::string ToFileName(std::wstring_view text);

// The text as the terminal may be sent it: control characters in caret form ("^[", "^G"),
// C1 controls and raw bytes as U+FFFD, and every character the locale's character set
// cannot show, or that does not take exactly one cell, as '?'. One cell per character.
std::wstring Showable(std::wstring_view text);

// A message's pieces, each converted as its kind says, joined.
std::wstring FromMessageParts(const windows::MessageParts& parts);

// The text in the locale's character set for a stream (standard error), made Showable.
std::string ForStream(std::wstring_view text);

// Whether the locale's character set can write ch.
bool CanShow(wchar_t ch);

}  // namespace brindle::tui

#pragma once

#include <string>
#include <string_view>

// Text as the program holds it: single bytes, Windows-1251 for what it shows.
namespace brindle {

// Code page 866 to Windows-1251, byte by byte, with box drawing turned into blanks.
std::string DosToWindows(std::string_view text);

// Equality of texts folding only A-Z, as every case-insensitive comparison here does.
bool EqualsFoldingAscii(std::string_view a, std::string_view b);
// The text with A-Z turned into a-z, for keys that compare folded.
std::string FoldedAscii(std::string_view text);
// Negative, zero or positive like strcmp; A-Z folded, every other byte unsigned.
int CompareFoldingAscii(std::string_view a, std::string_view b);

}  // namespace brindle

#pragma once

#include <string>
#include <string_view>

namespace brindle {

// True when line starts with keyword and one blank (letters A-Z folded); value then
// receives the rest of the line up to its line end. On false value is left untouched.
bool MatchKeyword(std::string& value, std::string_view line, std::string_view keyword);

// The text up to, not including, its first carriage return or line feed.
std::string CutAtLineEnd(std::string_view text);

// Code page 866 to Windows-1251, byte by byte, with box drawing turned into blanks.
std::string DosToWindows(std::string_view text);

// Cuts every line into pieces of exactly width characters joined by "\r\n", ignoring
// words; a line's own line end counts as characters of its last piece.
std::string WrapText(int width, std::string_view text);

// Equality of texts folding only A-Z, as every case-insensitive comparison here does.
bool EqualsFoldingAscii(std::string_view a, std::string_view b);
// The text with A-Z turned into a-z, for keys that compare folded.
std::string FoldedAscii(std::string_view text);
// Negative, zero or positive like strcmp; A-Z folded, every other byte unsigned.
int CompareFoldingAscii(std::string_view a, std::string_view b);

}  // namespace brindle

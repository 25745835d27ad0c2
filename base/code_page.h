#pragma once

#include <string>
#include <string_view>

namespace brindle {

// Windows-1251 is the program's own text encoding; these are the only conversions
// between it and Unicode, used at the edges (toolkit, terminal output).
char32_t Cp1251ToUnicode(unsigned char byte);
std::string Cp1251ToUtf8(std::string_view text);
// Characters without a Windows-1251 form become '?'. Malformed UTF-8 bytes too.
std::string Utf8ToCp1251(std::string_view text);

// Code page 866 (the DOS Cyrillic page tics are often written in) to UTF-8, every
// character as it is, box drawing included: for data, where the display's conversion
// to Windows-1251 would turn those into blanks.
std::string Cp866ToUtf8(std::string_view text);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Bytes that are not valid UTF-8 are replaced by U+FFFD, so the result is always valid.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace brindle

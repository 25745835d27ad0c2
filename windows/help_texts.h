#pragma once

#include <string>

// The two help texts, compiled into the core as they stand in res/: English ASCII and
// Russian Windows-1251, every line ended by CR LF. Every front end shows them from here.
namespace brindle::windows {

inline constexpr int kHelpEnglish = 121;
inline constexpr int kHelpRussian = 123;

// The bytes of help text id; empty when the program holds no such text.
std::string HelpText(int id);

// The help of the interface language: 0 is English, any other value Russian.
std::string HelpTextForLanguage(int language);

}  // namespace brindle::windows

#pragma once

#include <QIcon>

#include <string>

namespace brindle::res {
// Icon 104, compiled into the program.
QIcon Icon104();

// The help texts, compiled in as they stand on disk: English ASCII and Russian
// Windows-1251, every line ended by CR LF.
inline constexpr int kHelpEnglish = 121;
inline constexpr int kHelpRussian = 123;
// The bytes of help text id; empty when the program holds no such text.
std::string HelpText(int id);
}  // namespace brindle::res

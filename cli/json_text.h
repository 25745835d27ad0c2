#pragma once

#include <string>

namespace brindle {

// Appends utf8 (valid UTF-8) as a JSON string. Every control character is escaped: C0,
// DEL and the C1 range U+0080..U+009F, which terminals take as commands just the same.
void AppendJsonString(std::string& out, const std::string& utf8);

}  // namespace brindle

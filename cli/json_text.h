#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace brindle {

// What every JSON output of brindle-cli carries as "schema": the shape's version.
inline constexpr int kJsonSchemaVersion = 1;

// Appends utf8 (valid UTF-8) as a JSON string. Every control character is escaped: C0,
// DEL and the C1 range U+0080..U+009F, which terminals take as commands just the same.
void AppendJsonString(std::string& out, const std::string& utf8);

// Appends "key": NAME for a file name as the file system holds it. A name that is not
// valid UTF-8 shows U+FFFD for the bytes that do not decode and gets a sibling
// "key_bytes" with the name in base64, so that a script can still reach the file.
void AppendJsonName(std::string& out, std::string_view key, std::string_view bytes);

// Appends "key": "YYYY-MM-DDTHH:MM:SSZ" (UTC, as jq's fromdateiso8601 reads it) and
// "key_epoch": seconds; both null without a time.
void AppendJsonTime(std::string& out, std::string_view key, const std::optional<std::time_t>& time);

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

}  // namespace brindle

/*
 * Builds the pieces of JSON output that need more than plain text: file names that may not be
 * valid UTF-8, times that may be missing, and base64. Each Append function adds complete members
 * to the caller's string, without a comma before the first or after the last, so the caller places
 * the separators. Keys are written unescaped and must need no escaping.
 */
#include "cli/json_text.h"

#include <cstdio>

#include "base/code_page.h"

namespace brindle {

std::string Base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    // One or two bytes remain, padded with zero bits: "M" gives "TQ==", "Ma" gives "TWE=".
    if (const std::size_t rest = bytes.size() - i) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

void AppendJsonName(std::string& out, std::string_view key, std::string_view bytes)
{
    const std::string text = SanitizeUtf8(bytes);
    out += '"';
    out += key;
    out += "\": ";
    AppendJsonString(out, text);
    // Sanitizing changes exactly the names that are not valid UTF-8.
    if (text != bytes) {
        out += ", \"";
        out += key;
        out += "_bytes\": \"";
        // Encodes the original bytes, since text has already lost the ones that did not decode.
        out += Base64(bytes);
        out += '"';
    }
}

void AppendJsonTime(std::string& out, std::string_view key, const std::optional<std::time_t>& time)
{
    struct tm tm {};
    // A time gmtime_r cannot break down is treated as none, so both members are null together.
    const bool known = time && gmtime_r(&*time, &tm) != nullptr;
    out += '"';
    out += key;
    out += "\": ";
    if (known) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "\"%04lld-%02d-%02dT%02d:%02d:%02dZ\"",
                      static_cast<long long>(tm.tm_year) + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        out += buf;
    } else {
        out += "null";
    }
    out += ", \"";
    out += key;
    out += "_epoch\": ";
    out += known ? std::to_string(static_cast<long long>(*time)) : std::string("null");
}

}  // namespace brindle

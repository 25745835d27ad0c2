// brindle-cli's JSON strings: whatever bytes a tic or a file name holds, in the forms the
// commands write them (sanitized UTF-8, Windows-1251 and code page 866 converted), come
// out as one valid JSON string, with no control character left raw, that a strict
// reader decodes to the very text given.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/code_page.h"
#include "cli/json_text.h"
#include "fuzz_support.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

// One UTF-8 sequence at s[i], strictly (no overlong form, surrogate or code point beyond
// Unicode); advances i. nullopt when malformed.
std::optional<char32_t> StrictUtf8(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        extra = 1, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        extra = 2, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        extra = 3, cp = b0 & 0x07;
    else
        return std::nullopt;
    if (s.size() - i <= static_cast<std::size_t>(extra))
        return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

std::optional<unsigned> Hex4(std::string_view s, std::size_t i)
{
    if (s.size() - i < 4)
        return std::nullopt;
    unsigned v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        const char c = s[k];
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        v = v << 4 | d;
    }
    return v;
}

// The text of json, which must be exactly one JSON string (RFC 8259) and hold no raw
// DEL or C1 control either; nullopt, with why, when it is not.
std::optional<std::string> DecodeJsonString(std::string_view json, const char*& why)
{
    why = "no opening quote";
    if (json.empty() || json.front() != '"')
        return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < json.size()) {
        const auto b = static_cast<unsigned char>(json[i]);
        if (b == '"') {
            why = "something after the closing quote";
            return i + 1 == json.size() ? std::optional(out) : std::nullopt;
        }
        if (b < 0x20 || b == 0x7F) {
            why = "a raw control byte";
            return std::nullopt;
        }
        if (b != '\\') {
            const auto cp = StrictUtf8(json, i);
            if (!cp) {
                why = "malformed UTF-8";
                return std::nullopt;
            }
            if (*cp >= 0x80 && *cp <= 0x9F) {
                why = "a raw C1 control";
                return std::nullopt;
            }
            AppendUtf8(out, *cp);
            continue;
        }
        why = "a broken escape";
        if (++i == json.size())
            return std::nullopt;
        switch (json[i++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto unit = Hex4(json, i);
                if (!unit)
                    return std::nullopt;
                i += 4;
                char32_t cp = *unit;
                if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    why = "a lone low surrogate";
                    return std::nullopt;
                }
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    why = "a high surrogate without its pair";
                    if (json.substr(i, 2) != "\\u")
                        return std::nullopt;
                    const auto low = Hex4(json, i + 2);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF)
                        return std::nullopt;
                    i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default: return std::nullopt;
        }
    }
    why = "no closing quote";
    return std::nullopt;
}

void CheckString(const std::string& utf8)
{
    std::string json = "{";
    AppendJsonString(json, utf8);
    Check(json.front() == '{', "appends after what is there");
    const char* why = "";
    const auto decoded = DecodeJsonString(std::string_view(json).substr(1), why);
    if (!decoded) {
        std::fprintf(stderr, "not a JSON string: %s\n", why);
        Check(false, "valid JSON out");
    }
    Check(*decoded == utf8, "decoded back to the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const std::string valid = SanitizeUtf8(data);
    std::size_t i = 0;
    while (i < valid.size())
        Check(StrictUtf8(valid, i).has_value(), "sanitized text is strict UTF-8");
    Check(SanitizeUtf8(valid) == valid, "sanitizing valid text keeps it");
    CheckString(valid);
    CheckString(Cp1251ToUtf8(data));
    CheckString(Cp866ToUtf8(data));

    // Text that is valid UTF-8 already stays as it is.
    FuzzedDataProvider in(bytes, size);
    std::string chosen;
    while (in.remaining_bytes() >= 3) {
        char32_t cp = in.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF - 0x800);
        if (cp >= 0xD800)
            cp += 0x800;  // past the surrogates
        AppendUtf8(chosen, cp);
    }
    Check(SanitizeUtf8(chosen) == chosen, "valid UTF-8 is kept");
    CheckString(chosen);
    return 0;
}

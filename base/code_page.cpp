/*
 * Converts text between two Cyrillic code pages and UTF-8. The functions for whole strings take
 * one character at a time to a code point and then encode that; AppendUtf8 does the encoding
 * wherever the output is UTF-8. UTF-8 input is read by DecodeUtf8, which steps over a single byte
 * when a sequence is malformed, so its callers resume at the very next byte. No state is kept
 * between calls, and no input makes a conversion fail: what has no counterpart gets a substitute.
 */
#include "base/code_page.h"

#include <array>
#include <cstdint>
#include <optional>

namespace brindle {
namespace {

// Windows-1251, bytes 0x80 to 0xBF. 0x98 is unassigned; it maps to U+0098 so that
// every byte survives a round trip. 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Code page 866, bytes 0xB0 to 0xDF (box drawing and blocks) and 0xF0 to 0xFF;
// 0x80..0xAF are U+0410..U+043F and 0xE0..0xEF are U+0440..U+044F.
constexpr std::array<char16_t, 48> kDosGraphics = {
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};
// Indexed by the byte less 0xF0: byte 0xFC is entry 12, U+2116.
constexpr std::array<char16_t, 16> kDosTail = {
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The inverse of Cp1251ToUnicode. The letters are found by arithmetic (U+0416 gives 0xC6); the
// rest needs a search of the table, where U+20AC at index 8 gives 0x88.
std::optional<unsigned char> UnicodeToCp1251(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<unsigned char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<unsigned char>(cp - 0x0410 + 0xC0);
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] == cp)
            return static_cast<unsigned char>(0x80 + i);
    }
    return std::nullopt;
}

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nullopt (and advances by
// one byte) on a malformed sequence.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++i;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return std::nullopt;
    }
    // The last byte needed is at i + extra. With E2 82 at the very end, 0 + 2 is not below the
    // size 2, so the sequence is cut short and must not be read on.
    if (i + extra >= text.size()) {
        ++i;
        return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is given up, so a character that starts inside the broken sequence is
        // still found: E2 41 yields one error and then "A".
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The smallest code point that needs each length, indexed by extra. C0 80 would decode to 0,
    // below 0x80, and is refused as overlong; surrogates are refused too.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return std::nullopt;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kUpperHalf[byte - 0x80];
}

// The range of cp is not checked: the caller passes at most U+10FFFF. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Cp1251ToUtf8(std::string_view text)
{
    std::string out;
    // Two bytes hold a Cyrillic letter; characters of three, such as U+20AC, may still make the
    // string grow.
    out.reserve(text.size() * 2);
    for (char c : text)
        AppendUtf8(out, Cp1251ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view text)
{
    std::string out;
    // Each step consumes at least one byte and writes exactly one, so this room suffices.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto cp = DecodeUtf8(text, i);
        const auto byte = cp ? UnicodeToCp1251(*cp) : std::nullopt;
        out.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return out;
}

std::string SanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto cp = DecodeUtf8(bytes, i);
        AppendUtf8(out, cp ? *cp : char32_t{0xFFFD});
    }
    return out;
}

std::string Cp866ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes below 0x80 match no branch and stay as they are.
        char32_t cp = b;
        if (b >= 0x80 && b <= 0xAF)
            cp = 0x0410 + (b - 0x80);
        else if (b >= 0xB0 && b <= 0xDF)
            cp = kDosGraphics[b - 0xB0];
        else if (b >= 0xE0 && b <= 0xEF)
            cp = 0x0440 + (b - 0xE0);
        else if (b >= 0xF0)
            cp = kDosTail[b - 0xF0];
        AppendUtf8(out, cp);
    }
    return out;
}

}  // namespace brindle

/*
 * Converts between the program's byte strings and the wide strings windows work with, and cuts
 * wide text down to what the terminal can draw. File names make a round trip: FromFileName hides
 * bytes it cannot decode in a private-use range, and ToFileName turns them back into the same
 * bytes. Showable, with CanShow deciding character by character, is the last step before output.
 * Its result is for display alone, since replaced characters cannot be recovered from it.
 */
#include "tui/text.h"

#include <climits>
#include <cwchar>
#include <unordered_map>

#include "base/code_page.h"

namespace brindle::tui {
namespace {

constexpr wchar_t kRawByteBase = 0xF700;
constexpr wchar_t kReplacement = 0xFFFD;

bool IsRawByte(wchar_t c) { return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF; }

// Writes the shortest form, the one form FromFileName decodes, so a decoded name is encoded back
// to the same bytes. U+0416 gives D0 96.
void AppendUtf8(std::string& out, wchar_t wc)
{
    const auto c = static_cast<char32_t>(wc);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::wstring FromCp1251(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out += static_cast<wchar_t>(Cp1251ToUnicode(static_cast<unsigned char>(b)));
    return out;
}

std::string ToCp1251(std::wstring_view text)
{
    // Built on the first call from the decoding table, so the two directions cannot disagree. If
    // two bytes decoded to one character, emplace would keep the lower byte.
    static const std::unordered_map<wchar_t, char> reverse = [] {
        std::unordered_map<wchar_t, char> m;
        for (int b = 0x80; b < 0x100; ++b)
            m.emplace(static_cast<wchar_t>(Cp1251ToUnicode(static_cast<unsigned char>(b))),
                      static_cast<char>(b));
        return m;
    }();
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const auto it = reverse.find(c); it != reverse.end()) {
            out += it->second;
        } else {
            out += '?';
        }
    }
    return out;
}

std::wstring FromFileName(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t least = 0;
        if (b < 0x80) {
            out += static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // The lead byte gives the number of continuation bytes, the first payload bits and the
        // smallest value that needs this length. C0 AF decodes to 0x2F, below 0x80, and is refused
        // as overlong.
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, least = 0x10000;
        } else {
            extra = -1;
        }
        // The last continuation byte sits at i + extra, so that index must lie inside the string;
        // a sequence cut off by the end stays raw.
        bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < bytes.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode stay raw bytes, as do the
        // private-use characters that stand for raw bytes themselves.
        if (ok && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
                   IsRawByte(static_cast<wchar_t>(cp))))
            ok = false;
        if (ok) {
            out += static_cast<wchar_t>(cp);
            i += static_cast<std::size_t>(extra) + 1;
        } else {
            // Consumes the lead byte alone and tries again at the next one, so a broken sequence
            // cannot swallow a good character: C3 41 becomes U+F7C3 and then 'A'.
            out += static_cast<wchar_t>(kRawByteBase + b);
            ++i;
        }
    }
    return out;
}

std::string ToFileName(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (IsRawByte(c))
            out += static_cast<char>(c - kRawByteBase);
        else
            AppendUtf8(out, c);
    }
    return out;
}

bool CanShow(wchar_t ch)
{
    // Answers are kept for the rest of the run, so the locale has to be set before the first call
    // that gets past ASCII.
    static std::unordered_map<wchar_t, bool> known;
    if (ch >= 0x20 && ch < 0x7F)
        return true;
    const auto it = known.find(ch);
    if (it != known.end())
        return it->second;
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    const bool can =
        std::wcrtomb(buffer, ch, &state) != static_cast<std::size_t>(-1) && ::wcwidth(ch) == 1;
    known.emplace(ch, can);
    return can;
}

std::wstring FromMessageParts(const windows::MessageParts& parts)
{
    std::wstring text;
    for (const windows::MessagePart& part : parts)
        text += part.Kind == windows::TextKind::FileName ? FromFileName(part.Text)
                                                         : FromCp1251(part.Text);
    return text;
}

std::string ForStream(std::wstring_view text)
{
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    // Showable comes first, so a line feed in the text leaves as "^J" and not as a line break.
    for (wchar_t ch : Showable(text)) {
        const std::size_t n = std::wcrtomb(buffer, ch, &state);
        if (n == static_cast<std::size_t>(-1))
            out += '?';
        else
            out.append(buffer, n);
    }
    return out;
}

std::wstring Showable(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            out += L'^';
            // Flipping bit 0x40 gives the caret letter: 0x1B becomes '[' and 0x7F becomes '?'. The
            // result can thus be longer than the input.
            out += static_cast<wchar_t>(c ^ 0x40);
            continue;
        }
        // The replacement character still has to pass CanShow below, so a locale without it gets
        // '?'.
        if ((c >= 0x80 && c <= 0x9F) || IsRawByte(c))
            c = kReplacement;
        out += CanShow(c) ? c : L'?';
    }
    return out;
}

}  // namespace brindle::tui

/*
 * Checks that a text is a single well-formed JSON value and collects its decoded strings on the
 * way. The constructor does all the work by recursive descent: Value picks a method by the next
 * byte, and Array and Object call Value again for what they hold. They share the cursor i_, which
 * moves only forward, and why_, the first failure, on which Ok rests. String decodes raw
 * characters with StrictUtf8 and escapes by itself, and both end in the same UTF-8 output. Ask Ok
 * before relying on Strings, since strings read before a failure stay in the list.
 */
#pragma once

// A strict reader of JSON text (RFC 8259), for the fuzz targets of brindle-cli's output:
// no library, so that it owes nothing to the writer it judges. It also refuses what the
// program promises never to write: a raw DEL or C1 control inside a string.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"

namespace brindle::fuzz {

// One UTF-8 sequence at s[i], strictly (no overlong form, surrogate or code point beyond
// Unicode); advances i. nullopt when malformed.
inline std::optional<char32_t> StrictUtf8(std::string_view s, std::size_t& i)
{
    // i must be below s.size(): the lead byte is read without a check.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    // C0 and C1 could begin only overlong forms, and F5 and above only values beyond 10FFFF, so
    // they are no lead bytes here. A stray continuation byte, 80 to BF, ends in nullopt too.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        extra = 1, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        extra = 2, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        extra = 3, cp = b0 & 0x07;
    else
        return std::nullopt;
    // The sequence needs extra + 1 bytes. With extra 2 and two bytes left, 2 <= 2 refuses it
    // before the loop would read past the end.
    if (s.size() - i <= static_cast<std::size_t>(extra))
        return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        cp = cp << 6 | (b & 0x3F);
    }
    // The least code point for each number of continuation bytes. E0 80 80 decodes to 0, below the
    // 0x800 that two of them need, so it is refused as overlong; ED A0 80 gives D800 and is
    // refused as a surrogate.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    // The index moves only on success; after nullopt it still stands at the lead byte.
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// The text is held as a view and read only while the constructor runs; the accessors use what was
// stored then.
class JsonReader {
public:
    // Reads text, which must be exactly one JSON value with blanks around it allowed.
    explicit JsonReader(std::string_view text) : s_(text)
    {
        Blanks();
        // Taken from the first byte before anything is parsed, so it is also true for a string
        // that turns out broken; OneString therefore asks Ok as well.
        oneString_ = i_ < s_.size() && s_[i_] == '"';
        if (Value()) {
            Blanks();
            if (i_ != s_.size())
                Fail("something after the value");
        }
    }

    bool Ok() const { return !why_; }
    const char* Why() const { return why_ ? why_ : ""; }
    // Every string read, keys included, decoded, in the order they stand.
    const std::vector<std::string>& Strings() const { return strings_; }
    // Whether the whole value was one string.
    bool OneString() const { return Ok() && oneString_; }

private:
    bool Fail(const char* why)
    {
        // The first reason stays. Only the pointer is kept, so it must be a literal or outlive the
        // reader.
        if (!why_)
            why_ = why;
        return false;
    }

    void Blanks()
    {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }

    bool Value()
    {
        // Bounds the recursion. The outermost value is level 1, so 64 nested arrays pass when the
        // innermost is empty, while a number inside that one would be level 65 and fail. The early
        // return leaves depth_ raised, but no further value is read after a failure.
        if (++depth_ > 64)
            return Fail("nested too deep");
        bool ok = false;
        if (i_ == s_.size())
            ok = Fail("a value missing");
        else if (s_[i_] == '{')
            ok = Object();
        else if (s_[i_] == '[')
            ok = Array();
        else if (s_[i_] == '"')
            ok = String();
        else if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9'))
            ok = Number();
        else
            ok = Word("true") || Word("false") || Word("null") || Fail("not a value");
        --depth_;
        return ok;
    }

    // Moves the cursor only on a full match, so Value can try one word after another at the same
    // place. What follows is not looked at: in "truex" the word is taken and the x fails in the
    // caller.
    bool Word(std::string_view w)
    {
        if (s_.substr(i_, w.size()) != w)
            return false;
        i_ += w.size();
        return true;
    }

    bool Digits()
    {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        return i_ > start;
    }

    bool Number()
    {
        if (s_[i_] == '-')
            ++i_;
        // A leading zero stands alone: of 01 only the 0 is taken, and the 1 left over is refused
        // by the caller as something unexpected.
        if (i_ < s_.size() && s_[i_] == '0')
            ++i_;
        else if (!Digits())
            return Fail("a number without digits");
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!Digits())
                return Fail("a fraction without digits");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                ++i_;
            if (!Digits())
                return Fail("an exponent without digits");
        }
        return true;
    }

    bool Array()
    {
        ++i_;
        Blanks();
        // The empty array is settled before the loop. Inside the loop a value must follow each
        // comma, so [1,] fails at its bracket.
        if (i_ < s_.size() && s_[i_] == ']')
            return ++i_, true;
        for (;;) {
            Blanks();
            if (!Value())
                return false;
            Blanks();
            if (i_ < s_.size() && s_[i_] == ']')
                return ++i_, true;
            if (i_ == s_.size() || s_[i_] != ',')
                return Fail("an array without its comma or end");
            ++i_;
        }
    }

    // Names go through String, so each lands in strings_ just before the strings of its value.
    // Repeated names are accepted.
    bool Object()
    {
        ++i_;
        Blanks();
        if (i_ < s_.size() && s_[i_] == '}')
            return ++i_, true;
        for (;;) {
            Blanks();
            if (i_ == s_.size() || s_[i_] != '"')
                return Fail("a member without its name");
            if (!String())
                return false;
            Blanks();
            if (i_ == s_.size() || s_[i_] != ':')
                return Fail("a member without its colon");
            ++i_;
            Blanks();
            if (!Value())
                return false;
            Blanks();
            if (i_ < s_.size() && s_[i_] == '}')
                return ++i_, true;
            if (i_ == s_.size() || s_[i_] != ',')
                return Fail("an object without its comma or end");
            ++i_;
        }
    }

    // Reads four hex digits, the highest first: 00e9 gives 0, 0, 0xe, 0xe9. A bad digit leaves the
    // cursor past it, which is fine because the callers then fail.
    std::optional<unsigned> Hex4()
    {
        if (s_.size() - i_ < 4)
            return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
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

    bool String()
    {
        ++i_;
        std::string out;
        while (i_ < s_.size()) {
            const auto b = static_cast<unsigned char>(s_[i_]);
            if (b == '"') {
                ++i_;
                // A string is stored only once its closing quote is met; one that breaks off
                // leaves nothing in the list.
                strings_.push_back(std::move(out));
                return true;
            }
            // Tested before decoding, since StrictUtf8 returns any byte below 0x80 as it is.
            if (b < 0x20 || b == 0x7F)
                return Fail("a raw control byte in a string");
            if (b != '\\') {
                const auto cp = StrictUtf8(s_, i_);
                if (!cp)
                    return Fail("malformed UTF-8 in a string");
                if (*cp >= 0x80 && *cp <= 0x9F)
                    return Fail("a raw C1 control in a string");
                AppendUtf8(out, *cp);
                continue;
            }
            if (++i_ == s_.size())
                return Fail("an escape cut off");
            switch (s_[i_++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    const auto unit = Hex4();
                    if (!unit)
                        return Fail("a \\u escape without four hex digits");
                    char32_t cp = *unit;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return Fail("a lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (s_.substr(i_, 2) != "\\u")
                            return Fail("a high surrogate without its pair");
                        i_ += 2;
                        const auto low = Hex4();
                        if (!low || *low < 0xDC00 || *low > 0xDFFF)
                            return Fail("a high surrogate without its pair");
                        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: return Fail("an unknown escape");
            }
        }
        return Fail("a string without its closing quote");
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int depth_ = 0;
    const char* why_ = nullptr;
    bool oneString_ = false;
    std::vector<std::string> strings_;
};

}  // namespace brindle::fuzz

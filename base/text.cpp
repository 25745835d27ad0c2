/*
 * Compares single-byte texts without regard to ASCII case and converts DOS text to Windows-1251
 * through a table built at compile time. Equality, ordering and the folded copy share one fold of
 * A-Z, so they agree on which texts are the same. Both conversions map byte to byte and keep the
 * length.
 */
#include "base/text.h"

#include <array>

namespace brindle {
namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

constexpr std::array<unsigned char, 256> MakeDosTable()
{
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 0x80; ++b)
        t[b] = static_cast<unsigned char>(b);
    // The Cyrillic letters are split in the DOS page: 0x80-0xAF land on 0xC0-0xEF here, 0xE0-0xEF
    // on 0xF0-0xFF below.
    for (int b = 0x80; b <= 0xAF; ++b)
        t[b] = static_cast<unsigned char>(b + 0x40);
    for (int b = 0xB0; b <= 0xDF; ++b)
        t[b] = 0x20;
    // Must follow the loop above, which blanks 0xC4 too; this one line-drawing byte becomes a
    // dash.
    t[0xC4] = 0x97;
    for (int b = 0xE0; b <= 0xEF; ++b)
        t[b] = static_cast<unsigned char>(b + 0x10);
    constexpr unsigned char kTail[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                         0xB0, 0x95, 0xB7, 0xAC, 0xB9, 0xA4, 0x95, 0x20};
    for (int i = 0; i < 16; ++i)
        t[0xF0 + i] = kTail[i];
    return t;
}

constexpr std::array<unsigned char, 256> kDosTable = MakeDosTable();

}  // namespace

bool EqualsFoldingAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string FoldedAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    return out;
}

int CompareFoldingAscii(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Folding to lower case decides the order: '_' (0x5F) sorts before 'A', compared as 0x61.
        const int ca = Fold(static_cast<unsigned char>(a[i]));
        const int cb = Fold(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca - cb;
    }
    // With a common prefix the shorter text sorts first: "ab" against "ABC" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string DosToWindows(std::string_view text)
{
    std::string out(text);
    // The unsigned cast keeps bytes from 0x80 up from becoming negative indexes where char is
    // signed.
    for (char& c : out)
        c = static_cast<char>(kDosTable[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace brindle

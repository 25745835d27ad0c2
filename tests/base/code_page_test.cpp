/*
 * Checks the conversions between Windows-1251 and UTF-8 against known characters, a round trip and
 * malformed input.
 */
#include "base/code_page.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(CodePage, Cp1251LettersAndSymbols)
{
    // Byte 0x98 has no character in the chart and maps to the code point of the same number, which
    // lets it survive the round trip below.
    struct Case {
        unsigned char byte;
        char32_t unicode;
    };
    // From the Windows-1251 code chart.
    const Case cases[] = {
        {0x41, U'A'},      {0xC0, U'\u0410'}, {0xDF, U'\u042F'}, {0xE0, U'\u0430'},
        {0xFF, U'\u044F'}, {0xA8, U'\u0401'}, {0xB8, U'\u0451'}, {0x97, U'\u2014'},
        {0x95, U'\u2022'}, {0xB9, U'\u2116'}, {0xA0, U'\u00A0'}, {0x88, U'\u20AC'},
        {0x80, U'\u0402'}, {0xBF, U'\u0457'}, {0x98, U'\u0098'},
    };
    // The cast makes a failure print the byte as a number, not as a character.
    for (const auto& c : cases)
        EXPECT_EQ(Cp1251ToUnicode(c.byte), c.unicode) << int(c.byte);
}

TEST(CodePage, EveryByteSurvivesUtf8AndBack)
{
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(CodePage, Utf8WithoutCp1251FormBecomesQuestionMark)
{
    EXPECT_EQ(Utf8ToCp1251("\xD0\xAF\xE2\x82\xAC"), "\xDF\x88");  // Я€
    EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?");                 // a CJK character
    // The literal is split because "\xFFb" would be read as one longer hex escape.
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");                      // not UTF-8 at all
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");  // cut short
}

TEST(CodePage, SanitizeKeepsValidUtf8AndReplacesTheRest)
{
    EXPECT_EQ(SanitizeUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(SanitizeUtf8("a\x80z"), "a\xEF\xBF\xBDz");
    // Each of the two bytes is replaced by itself, giving two replacement characters.
    EXPECT_EQ(SanitizeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong "/"
}

}  // namespace
}  // namespace brindle

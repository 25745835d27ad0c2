/*
 * Checks the text helpers for keyword lines and the reader that finds such lines in place. Most
 * tests run a table of inputs through one loop and print the row's input or name on failure.
 * LineReader cuts content into pieces of at most 8191 bytes, and KeywordLines offers only the
 * pieces that begin a line. The last test runs the same random content through both and demands
 * equal answers, so a change to the matching, cutting or zero byte rules on one side has to be
 * made on the other as well.
 */
#include "tic/keyword_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "tic/line_reader.h"

namespace brindle {
namespace {

// The keyword has to begin at the first byte and be followed by a blank; a tab, a line end or
// another letter in that place is no match. Only that one blank is dropped, so "Area  two blanks
// \r\n" gives " two blanks " with its outer blanks kept.
TEST(MatchKeyword, WhereTheKeywordStandsAndWhatFollows)
{
    struct Case {
        const char* line;
        const char* keyword;
        bool matches;
        const char* value;
    };
    const Case cases[] = {
        {"Area FIDONEWS\r\n", "Area", true, "FIDONEWS"},
        {"AREA FIDONEWS\r\n", "Area", true, "FIDONEWS"},
        {"area fidonews\n", "AREA", true, "fidonews"},
        {"AreaDesc Weekly news\r\n", "Area", false, ""},
        {" Area FIDONEWS\r\n", "Area", false, ""},
        {"Area\tFIDONEWS\r\n", "Area", false, ""},
        {"Area\r\n", "Area", false, ""},
        {"Area", "Area", false, ""},
        {"AreaFIDONEWS\r\n", "Area", false, ""},
        {"Area \r\n", "Area", true, ""},
        {"Area  two blanks \r\n", "Area", true, " two blanks "},
        {"Area X\r\n", "Area", true, "X"},
        {"Area X\n", "Area", true, "X"},
        {"Area X", "Area", true, "X"},
        {"Area X\rY\n", "Area", true, "X"},
        {"\xC0rea X\n", "\xE0rea", false, ""},  // Cyrillic letters are not folded
    };
    for (const auto& c : cases) {
        // The starting value shows that a failed match leaves the output alone, while a match with
        // nothing after the blank, as in "Area \r\n", must replace it with an empty string.
        std::string value = "untouched";
        EXPECT_EQ(MatchKeyword(value, c.line, c.keyword), c.matches) << c.line;
        EXPECT_EQ(value, c.matches ? c.value : "untouched") << c.line;
    }
}

// A value of 3000 bytes has to come back whole, so matching must not go through a smaller fixed
// buffer.
TEST(MatchKeyword, LongValuesAreKeptWhole)
{
    const std::string longValue(3000, 'v');
    std::string value;
    ASSERT_TRUE(MatchKeyword(value, "Ldesc " + longValue + "\r\n", "Ldesc"));
    EXPECT_EQ(value, longValue);
}

// Whichever of the two bytes comes first ends the text, and neither is kept. Text without a line
// end comes back unchanged, and a lone "\r" leaves nothing.
TEST(CutAtLineEnd, CutsAtTheFirstCarriageReturnOrLineFeed)
{
    EXPECT_EQ(CutAtLineEnd("abc\r\ndef"), "abc");
    EXPECT_EQ(CutAtLineEnd("abc\ndef"), "abc");
    EXPECT_EQ(CutAtLineEnd("abc"), "abc");
    EXPECT_EQ(CutAtLineEnd("\r"), "");
}

// The conversion table, written out from the 866 and 1251 code charts.
unsigned char Expected866To1251(int b)
{
    if (b < 0x80)
        return static_cast<unsigned char>(b);
    // The bytes 0x80 to 0xAF move up by 0x40: 0x80 becomes 0xC0 and 0xAF becomes 0xEF.
    if (b <= 0xAF)
        return static_cast<unsigned char>(b + 0x40);  // А..Я, а..п
    // This has to come before the range test below, which would turn 0xC4 into a blank.
    if (b == 0xC4)
        return 0x97;  // ─ becomes an em dash
    if (b <= 0xDF)
        return 0x20;  // box drawing and shades become blanks
    if (b <= 0xEF)
        return static_cast<unsigned char>(b + 0x10);  // р..я
    // The last sixteen bytes share no common offset, so each has its own entry, found by b - 0xF0:
    // 0xFF takes entry 15, a blank.
    const unsigned char tail[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                    0xB0, 0x95, 0xB7, 0xAC, 0xB9, 0xA4, 0x95, 0x20};
    return tail[b - 0xF0];
}

TEST(DosToWindows, EveryByteValue)
{
    for (int b = 0; b < 256; ++b) {
        // The count constructor also makes a string of one zero byte, which a plain C string could
        // not carry.
        const std::string in(1, static_cast<char>(b));
        // The cast is needed because char may be signed; 0xC0 would then compare as -64 and not as
        // 192.
        EXPECT_EQ(static_cast<unsigned char>(DosToWindows(in)[0]), Expected866To1251(b)) << b;
    }
    EXPECT_EQ(DosToWindows(""), "");
    EXPECT_EQ(DosToWindows("\xC4"), "\x97");
    EXPECT_EQ(DosToWindows("\xB3"), " ");
    // "Привет" in 866 becomes "Привет" in 1251.
    EXPECT_EQ(DosToWindows("\x8F\xE0\xA8\xA2\xA5\xE2"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    // Text already in 1251 is converted all the same.
    EXPECT_EQ(DosToWindows("\xCF"), " ");
}

// A break goes in only between pieces, when more text follows: 65 bytes at width 65 get none, 66
// get one. Line ends already in the text count as ordinary bytes and do not restart the width.
// With 79 letters and "\r\n" at width 80, the first piece takes the "\r", and the inserted break
// parts it from its "\n".
TEST(WrapText, PiecesOfExactlyTheWidth)
{
    struct Case {
        int width;
        std::string text;
        std::string wrapped;
    };
    const std::string a65(65, 'a');
    const std::string a80(80, 'b');
    const std::string a79(79, 'c');
    const Case cases[] = {
        {65, "", ""},
        {65, a65, a65},
        {65, a65 + "z", a65 + "\r\nz"},
        {65, a65 + a65, a65 + "\r\n" + a65},
        {65, "short line\r\nnext\r\n", "short line\r\nnext\r\n"},
        {80, a80 + "\r\n", a80 + "\r\n\r\n"},
        {80, a79 + "\r\n", a79 + "\r" + "\r\n" + "\n"},
        {80, a80 + "\r\n" + "x", a80 + "\r\n\r\n" + "x"},
        {5, "abcdefghijk", "abcde\r\nfghij\r\nk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapText(c.width, c.text), c.wrapped) << c.width << " " << c.text;
}

TEST(WrapText, NoLimitOnTheLength)
{
    const std::string text(20000, 'w');
    const std::string wrapped = WrapText(80, text);
    // 20000 bytes make 250 pieces of 80 with 249 breaks between them, two bytes each: 20498 in
    // all.
    EXPECT_EQ(wrapped.size(), 20000u + 2 * (20000 / 80 - 1));
}

TEST(CompareFoldingAscii, LettersFoldedOtherBytesUnsigned)
{
    EXPECT_EQ(CompareFoldingAscii("ABC", "abc"), 0);
    EXPECT_LT(CompareFoldingAscii("a-b/", "a/"), 0);
    EXPECT_LT(CompareFoldingAscii("../", "0/"), 0);
    // Compared as signed char, 0xC0 would be negative and sort before "z".
    EXPECT_LT(CompareFoldingAscii("z", "\xC0"), 0);  // Cyrillic above ASCII
    EXPECT_NE(CompareFoldingAscii("\xC0", "\xE0"), 0);
    EXPECT_LT(CompareFoldingAscii("ab", "abc"), 0);
    // Capitals are folded to small letters, so "_" (95) sorts before "A" (65 -> 97).
    EXPECT_LT(CompareFoldingAscii("_", "A"), 0);
}

TEST(KeywordLines, OnlyPiecesThatStartALineAreOffered)
{
    // The longest piece there is; one byte more in a line starts a second piece, which is not
    // offered.
    const std::string x8191(8191, 'X');
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"lines keep their ends", "A 1\r\nB 2\nC", {"A 1\r\n", "B 2\n", "C"}},
        {"a lone carriage return ends nothing", "A 1\rB 2\n", {"A 1\rB 2\n"}},
        {"the rest of a long line is never a line",
         x8191 + "Area X\nFile F\n",
         {x8191, "File F\n"}},
        {"the line feed after 8191 bytes continues the line",
         x8191 + "\nArea X\n",
         {x8191, "Area X\n"}},
        {"a line of 8190 bytes and its line feed is one piece",
         std::string(8190, 'X') + "\nArea X\n",
         {std::string(8190, 'X') + "\n", "Area X\n"}},
        {"pieces of a very long line", std::string(20000, 'X') + "\nA\n", {x8191, "A\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> offered;
        KeywordLines lines(c.data);
        while (lines.Next())
            offered.emplace_back(lines.Line());
        EXPECT_EQ(offered, c.lines) << c.what;
    }
}

// The value stops at the zero byte, so "OT\0HER" gives "OT". A zero byte before the blank prevents
// the match, and one right after the blank leaves an empty value. The explicit lengths keep each
// literal from being cut at its own zero byte.
TEST(KeywordLines, AZeroByteEndsTheLinesText)
{
    struct Case {
        std::string line;
        const char* keyword;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {std::string("Area OT\0HER\r\n", 13), "Area", "OT"},
        {std::string("Area\0 X\n", 8), "Area", std::nullopt},
        {std::string("\0Area X\n", 8), "Area", std::nullopt},
        {std::string("Area \0X\n", 8), "Area", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeywordValue(c.line, c.keyword), c.value) << c.line;
    // A keyword that holds a zero byte names no line, not even one with a zero byte there.
    const std::string zeroKeyword("Ar\0a", 4);
    EXPECT_EQ(KeywordValue(std::string("Ar\0a X\n", 7), zeroKeyword), std::nullopt);
}

// The reader in place answers as ReadLine, PieceStartsLine and MatchKeyword do together,
// on content made of the bytes that matter: keyword starts, blanks, line ends, zero bytes
// and long runs.
TEST(KeywordLines, SameAnswersAsTheLineReader)
{
    // A fixed seed makes a failing round repeatable. Taking remainders of the raw output avoids
    // the standard distributions, whose results differ between libraries.
    std::mt19937 random(7);
    const std::vector<std::string> parts = {"Area ",
                                            "AREA ",
                                            "File ",
                                            "Area",
                                            " ",
                                            "\r",
                                            "\n",
                                            "\r\n",
                                            std::string(1, '\0'),
                                            "x",
                                            "NASA",
                                            std::string(3000, 'L'),
                                            std::string(8191, 'M'),
                                            "Desc "};
    const std::vector<std::string> keywords = {"Area", "File", "Desc", "Area "};
    for (int round = 0; round < 300; ++round) {
        std::string data;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i)
            data += parts[random() % parts.size()];
        std::vector<std::string> expected;
        LineReader reader = LineReader::OpenText(data, data.size());
        while (!reader.AtEnd()) {
            const std::string line = reader.ReadLine();
            // PieceStartsLine speaks of the piece just read, so it is asked after ReadLine. Later
            // pieces of a long line are passed over here because KeywordLines does not offer them.
            if (!reader.PieceStartsLine())
                continue;
            for (const auto& k : keywords) {
                std::string value;
                // The sign keeps a match with an empty value, "+", apart from no match, "-".
                expected.push_back(MatchKeyword(value, line, k) ? "+" + value : "-");
            }
        }
        std::vector<std::string> got;
        KeywordLines lines(data);
        while (lines.Next()) {
            for (const auto& k : keywords) {
                const auto value = lines.Value(k);
                got.push_back(value ? "+" + std::string(*value) : "-");
            }
        }
        // ReadLine hands out one empty line for empty content, which matches nothing.
        if (data.empty())
            expected.clear();
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace brindle

// Wrapping and the conversions: wrapping only inserts line breaks, the code-page tables
// keep every byte, and terminal text holds no control character.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/code_page.h"
#include "cli/terminal_text.h"
#include "fuzz_support.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

// Drops CR and LF wherever they stand, so two texts compare equal when they differ in line breaks
// alone: "a\r\nb" and "ab" both give "ab".
std::string WithoutLineEnds(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider in(bytes, size);
    // Zero and negative widths are drawn on purpose: the text must survive them too.
    const int width = in.ConsumeIntegralInRange(-2, 100);
    const std::string keyword = in.ConsumeRandomLengthString(12);
    const std::string raw = in.ConsumeRemainingBytesAsString();
    // Tic texts reach WrapText as C strings: never with a zero byte inside.
    const std::string text = raw.substr(0, raw.find('\0'));

    const std::string wrapped = WrapText(width, text);
    Check(WithoutLineEnds(wrapped) == WithoutLineEnds(text), "wrapping keeps every other byte");
    if (width > 0) {
        for (const int w : {65, 80})
            Check(WithoutLineEnds(WrapText(w, text)) == WithoutLineEnds(text), "wrap at 65/80");
    }

    const std::string dos = DosToWindows(raw);
    // The equal length has to be settled before the loop, which indexes dos by positions in raw.
    Check(dos.size() == raw.size(), "conversion keeps the length");
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (static_cast<unsigned char>(raw[i]) < 0x80)
            Check(dos[i] == raw[i], "conversion keeps ASCII");
    }
    Check(Utf8ToCp1251(Cp1251ToUtf8(raw)) == raw, "Windows-1251 survives UTF-8");

    std::string value;
    // The value is looked at only after a match.
    if (MatchKeyword(value, text, keyword))
        Check(value.find_first_of("\r\n") == std::string::npos, "a value ends at its line end");

    // The keyword lines found in place are the pieces the line reader hands out that start
    // a line, with the same values.
    LineReader reader = LineReader::OpenText(raw, raw.size());
    // Both readers walk the same bytes in step: Next is called once for each piece that starts a
    // line. The skip has to come before it, or a continuing piece would push KeywordLines one line
    // ahead. An empty line read from empty input is skipped as well.
    KeywordLines lines(raw);
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        if (!reader.PieceStartsLine() || (raw.empty() && line.empty()))
            continue;
        Check(lines.Next(), "every line start is offered");
        std::string old;
        const bool matched = MatchKeyword(old, line, keyword);
        const auto found = lines.Value(keyword);
        Check(matched == found.has_value() && (!matched || old == *found),
              "the same keyword value in place");
    }
    // Catches the opposite mismatch, a line found in place that the reader never handed out.
    Check(!lines.Next(), "nothing more is offered");

    // Starts with a character already there, so overwriting instead of appending would show.
    std::string appended = "x";
    AppendTerminalFileName(appended, raw);
    Check(appended == "x" + TerminalFileName(raw), "appending converts alike");

    for (const std::string& t : {TerminalText(raw), TerminalCp1251(raw), TerminalFileName(raw)}) {
        Check(SanitizeUtf8(t) == t, "terminal text is valid UTF-8");
        for (std::size_t i = 0; i < t.size(); ++i) {
            const auto b = static_cast<unsigned char>(t[i]);
            // Tab and line ends fail here too, being below 0x20.
            Check(b >= 0x20 && b != 0x7F, "no C0 control or DEL");
            // U+0080 to U+009F are written C2 80 to C2 9F, so C2 9B fails and C2 A0 passes. The
            // text was just checked as valid UTF-8, where C2 can only be a lead byte.
            if (b == 0xC2 && i + 1 < t.size())
                Check(static_cast<unsigned char>(t[i + 1]) >= 0xA0, "no C1 control");
        }
    }
    return 0;
}

// The terminal front end's text: Windows-1251 and file names to wide text and back, and
// what may be shown. Nothing shown is a control character, every character shown takes
// one cell (the width the terminal is told is the text's length), and showing twice
// changes nothing. In a UTF-8 locale, as the terminals the program meets mostly are.
#include <clocale>
#include <cwchar>
#include <fuzzer/FuzzedDataProvider.h>

#include "base/code_page.h"
#include "fuzz_support.h"
#include "tui/text.h"

using namespace brindle;
using namespace brindle::fuzz;
using namespace brindle::tui;

namespace {

bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

void CheckShowable(std::wstring_view text)
{
    const std::wstring shown = Showable(text);
    std::size_t expected = 0;
    for (wchar_t c : text)
        expected += c < 0x20 || c == 0x7F ? 2 : 1;
    Check(shown.size() == expected, "one character shown for each, two for a caret form");
    for (wchar_t c : shown) {
        Check(!IsControl(c), "no control character shown");
        Check(CanShow(c), "only what the character set can write");
        Check(::wcwidth(c) == 1, "one cell a character");
        char buffer[MB_LEN_MAX];
        std::mbstate_t state{};
        Check(std::wcrtomb(buffer, c, &state) != static_cast<std::size_t>(-1), "it can be sent");
    }
    Check(::wcswidth(shown.c_str(), shown.size()) == static_cast<int>(shown.size()),
          "the width told is the cells taken");
    Check(Showable(shown) == shown, "showing twice changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const bool ready = [] {
        if (!std::setlocale(LC_ALL, "C.UTF-8"))
            std::abort();
        return true;
    }();
    (void)ready;
    const std::string data(reinterpret_cast<const char*>(bytes), size);

    const std::wstring text = FromCp1251(data);
    Check(text.size() == data.size(), "a character a byte");
    Check(ToCp1251(text) == data, "Windows-1251 round-trips");
    for (std::size_t i = 0; i < data.size(); ++i)
        Check(
            static_cast<char32_t>(text[i]) == Cp1251ToUnicode(static_cast<unsigned char>(data[i])),
            "the code page's own table");
    CheckShowable(text);

    const std::wstring name = FromFileName(data);
    Check(ToFileName(name) == data, "a file name gives back its bytes");
    Check(name.size() <= data.size(), "no more characters than bytes");
    CheckShowable(name);
    // A valid name is its characters, each as UTF-8 writes it; only the private-use
    // characters that stand for raw bytes are held byte by byte, so that they cannot be
    // taken for the bytes they stand for.
    const std::string valid = SanitizeUtf8(data);
    const std::wstring validName = FromFileName(valid);
    std::string utf8;
    for (wchar_t c : validName) {
        if (c >= 0xF780 && c <= 0xF7FF)
            utf8 += static_cast<char>(c - 0xF700);
        else
            AppendUtf8(utf8, static_cast<char32_t>(c));
    }
    Check(utf8 == valid && ToFileName(validName) == valid, "valid UTF-8 is read as it is");

    // Typed text: any character of Unicode, one a three bytes.
    FuzzedDataProvider in(bytes, size);
    std::wstring typed;
    while (in.remaining_bytes() >= 3)
        typed += static_cast<wchar_t>(in.ConsumeIntegralInRange<std::uint32_t>(0, 0x10FFFF));
    CheckShowable(typed);
    const std::string cp1251 = ToCp1251(typed);
    Check(cp1251.size() == typed.size(), "a byte a character");
    const std::wstring back = FromCp1251(cp1251);
    for (std::size_t i = 0; i < typed.size(); ++i)
        Check(back[i] == typed[i] || (cp1251[i] == '?' && back[i] == L'?'),
              "a character Windows-1251 has is kept, any other is '?'");
    Check(ToFileName(FromFileName(ToFileName(typed))) == ToFileName(typed),
          "a typed name is read back as it was written");
    return 0;
}

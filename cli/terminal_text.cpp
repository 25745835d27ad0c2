#include "cli/terminal_text.h"

#include "base/code_page.h"

namespace brindle {

namespace {

// Nothing to convert: every byte a printable ASCII character, as most names are.
bool IsPrintableAscii(std::string_view text)
{
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

}  // namespace

std::string TerminalText(std::string_view utf8)
{
    if (IsPrintableAscii(utf8))
        return std::string(utf8);
    const std::string valid = SanitizeUtf8(utf8);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto b = static_cast<unsigned char>(valid[i]);
        if (b < 0x20 || b == 0x7F) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
        } else if (b == 0xC2 && i + 1 < valid.size() &&
                   static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            // U+0080..U+009F: some terminals take these as CSI, OSC and the like.
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out += valid[i];
        }
    }
    return out;
}

std::string TerminalFileName(std::string_view bytes) { return TerminalText(bytes); }

void AppendTerminalFileName(std::string& out, std::string_view bytes)
{
    if (IsPrintableAscii(bytes))
        out.append(bytes);
    else
        out += TerminalText(bytes);
}

std::string TerminalCp1251(std::string_view bytes) { return TerminalText(Cp1251ToUtf8(bytes)); }

}  // namespace brindle

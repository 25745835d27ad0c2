#include "settings/reg_file.h"

#include <cstdio>

#include "tic/keyword_line.h"

namespace brindle {
namespace {

std::vector<std::string> SplitLogicalLines(std::string_view content)
{
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    while (i <= content.size()) {
        std::size_t end = content.find('\n', i);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(i, end - i);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Long hex values continue on the next, indented line after a backslash.
        const bool continues = !line.empty() && line.back() == '\\';
        if (continues) {
            line.remove_suffix(1);
            current += line;
        } else {
            current += line;
            lines.push_back(std::move(current));
            current.clear();
        }
        i = end + 1;
        if (continues && i < content.size()) {
            while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
                ++i;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text with \\ and \" escapes starting at s[i] == '"'. On success i is
// past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view s, std::size_t& i)
{
    if (i >= s.size() || s[i] != '"')
        return std::nullopt;
    std::string out;
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return out;
        }
        if (c == '\\' && i + 1 < s.size()) {
            out.push_back(s[++i]);
            continue;
        }
        out.push_back(c);
    }
    return std::nullopt;
}

std::optional<std::string> ParseHexBytes(std::string_view s)
{
    std::string out;
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    skipBlanks();
    if (i == s.size())
        return out;
    while (true) {
        skipBlanks();
        if (i + 2 > s.size())
            return std::nullopt;
        const int hi = HexDigit(s[i]);
        const int lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        skipBlanks();
        if (i == s.size())
            return out;
        if (s[i] != ',')
            return std::nullopt;
        ++i;
    }
}

std::optional<RegValue> ParseValueLine(const std::string& line)
{
    RegValue v;
    std::size_t i = 0;
    if (!line.empty() && line[0] == '@') {
        v.Name = "@";
        i = 1;
    } else {
        auto name = ReadQuoted(line, i);
        if (!name)
            return std::nullopt;
        v.Name = std::move(*name);
    }
    if (i >= line.size() || line[i] != '=')
        return std::nullopt;
    ++i;
    const std::string_view rest = std::string_view(line).substr(i);
    if (!rest.empty() && rest[0] == '"') {
        std::size_t j = 0;
        auto text = ReadQuoted(rest, j);
        if (!text || j != rest.size())
            return std::nullopt;
        v.Kind = RegValue::Type::Text;
        v.Text = std::move(*text);
        return v;
    }
    if (rest.size() > 6 && EqualsFoldingAscii(rest.substr(0, 6), "dword:")) {
        const std::string_view digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8)
            return std::nullopt;
        std::uint32_t n = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        v.Kind = RegValue::Type::Dword;
        v.Dword = n;
        return v;
    }
    if (rest.size() >= 7 && EqualsFoldingAscii(rest.substr(0, 7), "hex(1):")) {
        auto bytes = ParseHexBytes(rest.substr(7));
        if (!bytes)
            return std::nullopt;
        v.Kind = RegValue::Type::Text;
        v.Text = std::move(*bytes);
        return v;
    }
    if (rest == "-" || (rest.size() >= 3 && EqualsFoldingAscii(rest.substr(0, 3), "hex"))) {
        v.Kind = RegValue::Type::Other;
        v.Raw = line;
        return v;
    }
    return std::nullopt;
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

bool PlainText(std::string_view text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

RegSection* RegFile::Find(std::string_view key)
{
    for (auto& s : Sections) {
        if (EqualsFoldingAscii(s.Key, key))
            return &s;
    }
    return nullptr;
}

RegFile ParseRegFile(std::string_view content)
{
    RegFile file;
    RegSection* current = nullptr;
    for (const std::string& raw : SplitLogicalLines(content)) {
        std::string_view line = raw;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line == "REGEDIT4" ||
            line == "Windows Registry Editor Version 5.00")
            continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string key(line.substr(1, line.size() - 2));
            while (!key.empty() && key.back() == '\\')
                key.pop_back();
            file.Sections.push_back({key, {}});
            current = &file.Sections.back();
            continue;
        }
        if (!current)
            continue;
        if (auto v = ParseValueLine(std::string(line)))
            SetValue(*current, std::move(*v));
    }
    return file;
}

std::string WriteRegFile(const RegFile& file)
{
    std::string out = "REGEDIT4\n";
    for (const auto& section : file.Sections) {
        out += "\n[" + section.Key + "]\n";
        for (const auto& v : section.Values) {
            if (v.Kind == RegValue::Type::Other) {
                out += v.Raw + "\n";
                continue;
            }
            if (v.Name == "@")
                out += "@";
            else
                AppendQuoted(out, v.Name);
            out += '=';
            if (v.Kind == RegValue::Type::Dword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", v.Dword);
                out += buf;
            } else if (PlainText(v.Text)) {
                AppendQuoted(out, v.Text);
            } else {
                // Line breaks and other control bytes cannot stand in a quoted text.
                out += "hex(1):";
                char buf[4];
                for (char c : v.Text) {
                    std::snprintf(buf, sizeof buf, "%02x,", static_cast<unsigned char>(c));
                    out += buf;
                }
                out += "00";
            }
            out += '\n';
        }
    }
    return out;
}

const RegValue* FindValue(const RegSection& section, std::string_view name)
{
    for (const auto& v : section.Values) {
        if (EqualsFoldingAscii(v.Name, name))
            return &v;
    }
    return nullptr;
}

void SetValue(RegSection& section, RegValue value)
{
    for (auto& v : section.Values) {
        if (EqualsFoldingAscii(v.Name, value.Name)) {
            v = std::move(value);
            return;
        }
    }
    section.Values.push_back(std::move(value));
}

}  // namespace brindle

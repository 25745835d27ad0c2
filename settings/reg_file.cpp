#include "settings/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/text.h"

namespace brindle {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c);

// True for a value line whose data is a hex byte list ("Name"=hex:..., hex(N):...), the
// only kind of line that a backslash at its end continues.
bool IsHexValueLine(std::string_view line)
{
    std::size_t i = 0;
    if (!line.empty() && line[0] == '@') {
        i = 1;
    } else {
        if (line.empty() || line[0] != '"')
            return false;
        for (i = 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\')
                ++i;
        }
        if (i >= line.size())
            return false;
        ++i;
    }
    return line.size() >= i + 4 && line[i] == '=' &&
           EqualsFoldingAscii(line.substr(i + 1, 3), "hex");
}

// One logical line: its text, and where its bytes stand in the file: [Begin, End) holds
// its physical lines without the last one's line end, which runs to Next.
struct LogicalLine {
    std::string Text;
    std::size_t Begin = 0;
    std::size_t End = 0;
    std::size_t Next = 0;
};

// Physical lines into logical ones: without their line ends (every trailing CR goes, so
// that a line ended by CR LF reads as one ended by LF), and with the continuation
// lines of long hex lists joined. A backslash ends a continued line only as the last byte
// of a hex value line whose next line goes on with hex digits; anywhere else (a comment
// naming C:\FIDO\, a backslash followed by blanks) it is an ordinary byte.
std::vector<LogicalLine> SplitLogicalLines(std::string_view content)
{
    struct Physical {
        std::string_view Line;
        std::size_t Begin;
        std::size_t Next;
    };
    std::vector<Physical> physical;
    std::size_t i = 0;
    while (i <= content.size()) {
        std::size_t end = content.find('\n', i);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(i, end - i);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        physical.push_back({line, i, std::min(end + 1, content.size())});
        i = end + 1;
    }
    auto continuesWithHex = [](std::string_view next) {
        std::size_t k = 0;
        while (k < next.size() && IsBlank(next[k]))
            ++k;
        return k < next.size() && HexDigit(next[k]) >= 0;
    };
    std::vector<LogicalLine> lines;
    LogicalLine current;
    bool started = false;
    // Whether current is a hex value line is decided once, at its first backslash: only
    // such a line is continued, what is joined on never changes its start, and so a name
    // of any length is read once.
    bool hexLine = false;
    for (std::size_t n = 0; n < physical.size(); ++n) {
        std::string_view line = physical[n].Line;
        if (!started) {
            current.Begin = physical[n].Begin;
            started = true;
        } else if (!current.Text.empty()) {
            while (!line.empty() && IsBlank(line.front()))
                line.remove_prefix(1);
        }
        current.Text += line;
        current.End = physical[n].Begin + physical[n].Line.size();
        current.Next = physical[n].Next;
        bool continues = !current.Text.empty() && current.Text.back() == '\\' &&
                         n + 1 < physical.size() && continuesWithHex(physical[n + 1].Line);
        if (continues) {
            if (!hexLine)
                hexLine = IsHexValueLine(current.Text);
            continues = hexLine;
        }
        if (continues) {
            current.Text.pop_back();
            continue;
        }
        lines.push_back(std::move(current));
        current = LogicalLine{};
        started = false;
        hexLine = false;
    }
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
        // The list holds the text's terminating zero; the text itself does not, or each
        // save would add one more.
        if (!bytes->empty() && bytes->back() == '\0')
            bytes->pop_back();
        v.Kind = RegValue::Type::Text;
        v.Text = std::move(*bytes);
        return v;
    }
    if (rest == "-" || (rest.size() >= 3 && EqualsFoldingAscii(rest.substr(0, 3), "hex"))) {
        v.Kind = RegValue::Type::Other;
        // A backslash that continued nothing (blanks followed it, or no list did) is not
        // kept: written last on its line it would continue the line after it, for us at
        // the next read or for any other reader of the file.
        std::string_view raw = line;
        while (!raw.empty() && (IsBlank(raw.back()) || raw.back() == '\r' || raw.back() == '\\'))
            raw.remove_suffix(1);
        v.Raw = raw;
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

namespace {

// What one logical line is to a reader: nothing (blank, a comment, the header, or a line
// that cannot be read), a section's start, or a value.
struct LineMeaning {
    enum class Kind { Nothing, Section, Value };
    Kind What = Kind::Nothing;
    std::string Key;  // Kind::Section
    RegValue Value;   // Kind::Value
};

LineMeaning ReadLogicalLine(std::string_view line, bool inSection)
{
    LineMeaning meaning;
    // Trailing blanks and carriage returns in any mix go, so a kept line ends as it
    // will when read back.
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line == "REGEDIT4" ||
        line == "Windows Registry Editor Version 5.00")
        return meaning;
    if (line.front() == '[' && line.back() == ']') {
        meaning.What = LineMeaning::Kind::Section;
        meaning.Key = line.substr(1, line.size() - 2);
        while (!meaning.Key.empty() && meaning.Key.back() == '\\')
            meaning.Key.pop_back();
        return meaning;
    }
    if (!inSection)
        return meaning;
    if (auto v = ParseValueLine(std::string(line))) {
        meaning.What = LineMeaning::Kind::Value;
        meaning.Value = std::move(*v);
    }
    return meaning;
}

void AppendValueLine(std::string& out, const RegValue& v)
{
    if (v.Kind == RegValue::Type::Other) {
        out += v.Raw;
        return;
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
}

bool SameValue(const RegValue& a, const RegValue& b)
{
    if (a.Kind != b.Kind)
        return false;
    switch (a.Kind) {
        case RegValue::Type::Text: return a.Text == b.Text;
        case RegValue::Type::Dword: return a.Dword == b.Dword;
        case RegValue::Type::Other: return a.Raw == b.Raw;
    }
    return false;
}

}  // namespace

RegFile ParseRegFile(std::string_view content)
{
    RegFile file;
    RegSection* current = nullptr;
    // Where each value of the current section stands, by its folded name: a later line of
    // the same name replaces the earlier one without a scan of the section.
    std::unordered_map<std::string, std::size_t> index;
    for (const LogicalLine& raw : SplitLogicalLines(content)) {
        LineMeaning line = ReadLogicalLine(raw.Text, current != nullptr);
        if (line.What == LineMeaning::Kind::Section) {
            file.Sections.push_back({std::move(line.Key), {}});
            current = &file.Sections.back();
            index.clear();
            continue;
        }
        if (line.What != LineMeaning::Kind::Value)
            continue;
        RegValue& v = line.Value;
        auto [at, added] = index.try_emplace(FoldedAscii(v.Name), current->Values.size());
        if (added)
            current->Values.push_back(std::move(v));
        else
            current->Values[at->second] = std::move(v);
    }
    return file;
}

std::string UpdateRegFile(std::string_view content, std::string_view key,
                          const std::vector<RegValue>& values)
{
    const std::vector<LogicalLine> lines = SplitLogicalLines(content);
    // New lines end as the file's first line does.
    const std::size_t firstEnd = content.find('\n');
    const std::string_view eol =
        firstEnd != std::string_view::npos && firstEnd > 0 && content[firstEnd - 1] == '\r' ? "\r\n"
                                                                                            : "\n";

    // The first section of that key is the one a reader takes; in it, the last line of
    // each name is the one that counts.
    bool inSection = false;
    bool found = false;
    bool inOurs = false;
    std::size_t addAfter = 0;  // the section's last line that is more than blank or comment
    std::unordered_map<std::string, std::size_t> lineOf;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const LineMeaning line = ReadLogicalLine(lines[n].Text, inSection);
        if (line.What == LineMeaning::Kind::Section) {
            inSection = true;
            inOurs = !found && EqualsFoldingAscii(line.Key, key);
            if (inOurs) {
                found = true;
                addAfter = n;
            }
            continue;
        }
        if (!inOurs)
            continue;
        std::string_view text = lines[n].Text;
        while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r'))
            text.remove_prefix(1);
        if (!text.empty() && text.front() != ';')
            addAfter = n;
        if (line.What == LineMeaning::Kind::Value)
            lineOf[FoldedAscii(line.Value.Name)] = n;
    }

    // What replaces each line, and what is added after the section's last line.
    std::unordered_map<std::size_t, std::string> replaced;
    std::string added;
    for (const RegValue& v : values) {
        std::string written;
        AppendValueLine(written, v);
        const auto at = found ? lineOf.find(FoldedAscii(v.Name)) : lineOf.end();
        if (at == lineOf.end()) {
            added += written;
            added += eol;
            continue;
        }
        const LineMeaning now = ReadLogicalLine(lines[at->second].Text, true);
        if (!SameValue(now.Value, v))
            replaced[at->second] = std::move(written);
    }

    std::string out;
    out.reserve(content.size() + added.size() + 64);
    if (!found) {
        out = content;
        if (out.empty())
            out.append("REGEDIT4").append(eol);
        else if (out.back() != '\n')
            out += eol;
        out.append(eol).append("[").append(key).append("]").append(eol).append(added);
        return out;
    }
    std::size_t copied = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const LogicalLine& line = lines[n];
        if (const auto r = replaced.find(n); r != replaced.end()) {
            out.append(content.substr(copied, line.Begin - copied)).append(r->second);
            copied = line.End;
        }
        if (n == addAfter && !added.empty()) {
            out.append(content.substr(copied, line.Next - copied));
            copied = line.Next;
            // The last line of a file may have no line end of its own.
            if (line.Next == 0 || content[line.Next - 1] != '\n')
                out += eol;
            out += added;
        }
    }
    out.append(content.substr(copied));
    return out;
}

bool HasRegFileHeader(std::string_view content)
{
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::string_view first = content.substr(0, content.find('\n'));
    while (!first.empty() && (first.back() == '\r' || IsBlank(first.back())))
        first.remove_suffix(1);
    return first == "REGEDIT4" || first == "Windows Registry Editor Version 5.00";
}

std::string WriteRegFile(const RegFile& file)
{
    std::string out = "REGEDIT4\n";
    for (const auto& section : file.Sections) {
        out += "\n[" + section.Key + "]\n";
        for (const auto& v : section.Values) {
            AppendValueLine(out, v);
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

}  // namespace brindle

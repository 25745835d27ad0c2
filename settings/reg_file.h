#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// The registry's own export form (REGEDIT4): sections of "Name"=value lines. Only what
// this program needs of it: text, dword and everything else kept as written.
struct RegValue {
    enum class Type { Text, Dword, Other };
    std::string Name;
    Type Kind = Type::Other;
    std::string Text;         // Type::Text
    std::uint32_t Dword = 0;  // Type::Dword
    std::string Raw;          // the value's line(s) as read, for Type::Other
};

struct RegSection {
    std::string Key;  // between the brackets
    std::vector<RegValue> Values;
};

struct RegFile {
    std::vector<RegSection> Sections;

    RegSection* Find(std::string_view key);
};

// Lines that cannot be parsed are skipped; the rest still counts.
RegFile ParseRegFile(std::string_view content);
// True when the first line names the export form; anything else is no settings file of
// ours, and a save must not replace it.
bool HasRegFileHeader(std::string_view content);
std::string WriteRegFile(const RegFile& file);
// content with the values of the first section named key set to values, every other byte
// kept: a value whose line (the last of its name there) already holds it stays as it is,
// one that differs is rewritten where it stands (its line end kept), one that is missing
// is added after the section's last line that is more than blank or a comment. A missing
// section is added at the end. New lines end as the file's first line does.
std::string UpdateRegFile(std::string_view content, std::string_view key,
                          const std::vector<RegValue>& values);

const RegValue* FindValue(const RegSection& section, std::string_view name);

}  // namespace brindle

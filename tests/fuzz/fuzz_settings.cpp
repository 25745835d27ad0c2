// The settings reader and writer. A whole-file write reads back as the same values, and a
// second one writes the same bytes as the first, so nothing drifts from save to save. A
// save into any file, with values changed or not, reads back as the values it set and
// everything else as it was, a second save of the same values changes nothing, and every
// line it does not own stays byte for byte, in its order.
#include <array>
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "fuzz_support.h"
#include "settings/reg_file.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

bool SameValues(const RegFile& a, const RegFile& b)
{
    if (a.Sections.size() != b.Sections.size())
        return false;
    for (std::size_t s = 0; s < a.Sections.size(); ++s) {
        const RegSection& x = a.Sections[s];
        const RegSection& y = b.Sections[s];
        if (x.Key != y.Key || x.Values.size() != y.Values.size())
            return false;
        for (std::size_t v = 0; v < x.Values.size(); ++v) {
            const RegValue& p = x.Values[v];
            const RegValue& q = y.Values[v];
            if (p.Name != q.Name || p.Kind != q.Kind)
                return false;
            if (p.Kind == RegValue::Type::Text && p.Text != q.Text)
                return false;
            if (p.Kind == RegValue::Type::Dword && p.Dword != q.Dword)
                return false;
            if (p.Kind == RegValue::Type::Other && p.Raw != q.Raw)
                return false;
        }
    }
    return true;
}

constexpr std::string_view kOurKey = "HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle";
constexpr std::array<std::string_view, 5> kNames{"FilePath", "Language", "FilterKey", "FilterMode",
                                                 "filterval"};

bool IsOurs(std::string_view name)
{
    for (std::string_view n : kNames) {
        if (EqualsFoldingAscii(n, name))
            return true;
    }
    return false;
}

std::uint64_t Hash(std::string_view data)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : data)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

// The values a save holds, drawn from the input: some not held, some as the file has
// them, some texts cut from the input (any bytes), some numbers.
std::vector<RegValue> HeldValues(std::string_view data, const RegSection* section)
{
    std::vector<RegValue> held;
    std::uint64_t h = Hash(data);
    for (std::size_t i = 0; i < kNames.size(); ++i, h >>= 4) {
        RegValue v;
        v.Name = kNames[i];
        switch (h & 3) {
            case 0: continue;
            case 1: {
                const RegValue* there = section ? FindValue(*section, v.Name) : nullptr;
                if (there && there->Kind != RegValue::Type::Other) {
                    v = *there;
                } else {
                    v.Kind = RegValue::Type::Text;
                }
                break;
            }
            case 2: {
                v.Kind = RegValue::Type::Text;
                const std::size_t from = data.empty() ? 0 : (h >> 8) % data.size();
                v.Text = data.substr(from, (h >> 24) % 40);
                break;
            }
            default: v.Kind = RegValue::Type::Dword; v.Dword = static_cast<std::uint32_t>(h >> 16);
        }
        held.push_back(std::move(v));
    }
    return held;
}

bool SameValue(const RegValue& p, const RegValue& q)
{
    return p.Kind == q.Kind && (p.Kind != RegValue::Type::Text || p.Text == q.Text) &&
           (p.Kind != RegValue::Type::Dword || p.Dword == q.Dword) &&
           (p.Kind != RegValue::Type::Other || p.Raw == q.Raw);
}

// Every section and value as before, except the held ones of the section saved into.
bool OthersAsTheyWere(const RegFile& before, const RegFile& after, const RegSection* ours)
{
    if (after.Sections.size() != before.Sections.size() + (ours ? 0 : 1))
        return false;
    for (std::size_t s = 0; s < before.Sections.size(); ++s) {
        const RegSection& x = before.Sections[s];
        const RegSection& y = after.Sections[s];
        if (x.Key != y.Key)
            return false;
        const bool saved = &before.Sections[s] == ours;
        for (const RegValue& v : x.Values) {
            if (saved && IsOurs(v.Name))
                continue;
            const RegValue* w = FindValue(y, v.Name);
            if (!w || !SameValue(v, *w))
                return false;
        }
        for (const RegValue& w : y.Values) {
            if (!(saved && IsOurs(w.Name)) && !FindValue(x, w.Name))
                return false;
        }
    }
    return true;
}

// The physical lines, each with its line end's CR but not its LF.
std::vector<std::string_view> PhysicalLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (i < content.size()) {
        std::size_t end = content.find('\n', i);
        if (end == std::string_view::npos)
            end = content.size();
        lines.push_back(content.substr(i, end - i));
        i = end + 1;
    }
    return lines;
}

// Whether a line may be one a save owns: a value line with one of the held names (as
// written, escapes and all), or one that a backslash before it may join to such a line.
bool MayBeOwned(std::string_view line, std::string_view previous)
{
    while (!previous.empty() && previous.back() == '\r')
        previous.remove_suffix(1);
    if (!previous.empty() && previous.back() == '\\')
        return true;
    if (line.empty() || line[0] != '"')
        return false;
    std::string name;
    for (std::size_t i = 1; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        name.push_back(line[i]);
    }
    return IsOurs(name);
}

bool KeepsUnownedLines(std::string_view before, std::string_view after)
{
    const std::vector<std::string_view> from = PhysicalLines(before);
    const std::vector<std::string_view> to = PhysicalLines(after);
    const bool lastUnended = !before.empty() && before.back() != '\n';
    std::size_t j = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (MayBeOwned(from[i], i > 0 ? from[i - 1] : std::string_view()))
            continue;
        std::string_view want = from[i];
        // A last line without a line end gets one when lines are added after it.
        const bool relaxed = lastUnended && i + 1 == from.size();
        auto matches = [&](std::string_view got) {
            if (!relaxed)
                return got == want;
            while (!got.empty() && got.back() == '\r')
                got.remove_suffix(1);
            std::string_view w = want;
            while (!w.empty() && w.back() == '\r')
                w.remove_suffix(1);
            return got == w;
        };
        while (j < to.size() && !matches(to[j]))
            ++j;
        if (j == to.size())
            return false;
        ++j;
    }
    return true;
}

void CheckSave(std::string_view data)
{
    const RegFile read = ParseRegFile(data);
    // Into our section, or into another that the file has.
    RegFile probe = read;
    std::string key(kOurKey);
    if (!probe.Sections.empty() && (Hash(data) & 0x10000) != 0)
        key = probe.Sections.back().Key;
    const RegSection* section = probe.Find(key);
    const std::vector<RegValue> held = HeldValues(data, section);

    const std::string saved = UpdateRegFile(data, key, held);
    RegFile reread = ParseRegFile(saved);
    const RegSection* ours = reread.Find(key);
    Check(ours != nullptr, "a save leaves the section it saved into");
    for (const RegValue& v : held) {
        const RegValue* w = FindValue(*ours, v.Name);
        Check(w && SameValue(v, *w), "a saved value reads back as it was held");
    }
    Check(OthersAsTheyWere(probe, reread, section), "a save changes no value it does not hold");
    Check(UpdateRegFile(saved, key, held) == saved,
          "a second save of the same values changes nothing");
    Check(KeepsUnownedLines(data, saved), "every line a save does not own is kept, in its order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    (void)HasRegFileHeader(data);
    const RegFile read = ParseRegFile(data);
    const std::string saved = WriteRegFile(read);
    Check(HasRegFileHeader(saved), "a save writes the header");
    const RegFile reread = ParseRegFile(saved);
    Check(SameValues(read, reread), "a save reads back as the values it wrote");
    Check(WriteRegFile(reread) == saved, "a second save writes the same bytes");
    CheckSave(data);
    return 0;
}

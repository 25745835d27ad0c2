// The settings reader: what a save writes reads back as the same values, and a second
// save writes the same bytes as the first, so nothing drifts from save to save.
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
    return 0;
}

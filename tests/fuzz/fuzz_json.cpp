// brindle-cli's JSON strings: whatever bytes a tic or a file name holds, in the forms the
// commands write them (sanitized UTF-8, Windows-1251 and code page 866 converted), come
// out as one valid JSON string, with no control character left raw, that a strict
// reader decodes to the very text given.
#include <fuzzer/FuzzedDataProvider.h>

#include "base/code_page.h"
#include "cli/json_text.h"
#include "fuzz_support.h"
#include "json_reader.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

void CheckString(const std::string& utf8)
{
    std::string json = "{";
    AppendJsonString(json, utf8);
    Check(json.front() == '{', "appends after what is there");
    const JsonReader reader(std::string_view(json).substr(1));
    if (!reader.OneString())
        std::fprintf(stderr, "not one JSON string: %s\n", reader.Why());
    Check(reader.OneString(), "valid JSON out");
    Check(reader.Strings().size() == 1 && reader.Strings()[0] == utf8,
          "decoded back to the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const std::string valid = SanitizeUtf8(data);
    std::size_t i = 0;
    while (i < valid.size())
        Check(StrictUtf8(valid, i).has_value(), "sanitized text is strict UTF-8");
    Check(SanitizeUtf8(valid) == valid, "sanitizing valid text keeps it");
    CheckString(valid);
    CheckString(Cp1251ToUtf8(data));
    CheckString(Cp866ToUtf8(data));

    // Text that is valid UTF-8 already stays as it is.
    FuzzedDataProvider in(bytes, size);
    std::string chosen;
    while (in.remaining_bytes() >= 3) {
        char32_t cp = in.ConsumeIntegralInRange<char32_t>(0, 0x10FFFF - 0x800);
        if (cp >= 0xD800)
            cp += 0x800;  // past the surrogates
        AppendUtf8(chosen, cp);
    }
    Check(SanitizeUtf8(chosen) == chosen, "valid UTF-8 is kept");
    CheckString(chosen);
    return 0;
}

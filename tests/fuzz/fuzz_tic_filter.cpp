// The filter with an arbitrary filter over an arbitrary tic. A key stage's Include and
// Exclude split the tics between them: each tic is accepted by exactly one.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "settings/tic_filter.h"

using namespace brindle;
using namespace brindle::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // The order of the reads below fixes how an input decodes: adding, dropping or moving one
    // changes what saved inputs stand for.
    FuzzedDataProvider in(bytes, size);
    FilterSettings f;
    f.FilterMode = in.ConsumeIntegral<std::uint8_t>();
    // An unset text and an empty one are different cases, so a bool chooses first; the checks
    // below ask whether a keyword is set, not what it says.
    if (in.ConsumeBool())
        f.FilterKey = in.ConsumeRandomLengthString(40);
    if (in.ConsumeBool())
        f.FilterVal = in.ConsumeRandomLengthString(40);
    if (in.ConsumeBool())
        f.FilterKey2 = in.ConsumeRandomLengthString(40);
    if (in.ConsumeBool())
        f.FilterVal2 = in.ConsumeRandomLengthString(40);
    f.FilterYear = in.ConsumeIntegral<std::int32_t>();
    f.FilterMonth = in.ConsumeIntegral<std::int32_t>();
    f.FilterDay = in.ConsumeIntegral<std::int32_t>();
    f.FilterHour = in.ConsumeIntegral<std::int32_t>();
    f.FilterMin = in.ConsumeIntegral<std::int32_t>();
    const std::string path = WriteScratch("x.tic", in.ConsumeRemainingBytesAsString());

    // The first call takes the mode and dates just as they came; its answer is ignored, it only
    // has to return.
    Shared().FilterSettings = f;
    (void)AcceptTic(Shared(), path);

    FilterSettings one = f;
    // Replacing the whole mode switches the other stages off, so key 1 alone decides. The two runs
    // differ in nothing but the Include bit.
    one.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    Shared().FilterSettings = one;
    const bool include1 = AcceptTic(Shared(), path);
    one.FilterMode = FilterMode::Key1Enabled;
    Shared().FilterSettings = one;
    const bool exclude1 = AcceptTic(Shared(), path);
    // With a keyword, equal answers are an error; without one, both runs must accept the tic.
    if (f.FilterKey)
        Check(include1 != exclude1, "key 1 Include and Exclude disagree");
    else
        Check(include1 && exclude1, "key 1 without keyword is left out");

    FilterSettings two = f;
    two.FilterMode = FilterMode::Key2Enabled | FilterMode::Key2Include;
    Shared().FilterSettings = two;
    const bool include2 = AcceptTic(Shared(), path);
    two.FilterMode = FilterMode::Key2Enabled;
    Shared().FilterSettings = two;
    const bool exclude2 = AcceptTic(Shared(), path);
    if (f.FilterKey2)
        Check(include2 != exclude2, "key 2 Include and Exclude disagree");

    // Starts from defaults, not from f, so no date part is set and only the direction bit comes
    // from the input.
    FilterSettings date;
    date.FilterMode = FilterMode::DateEnabled | (f.FilterMode & FilterMode::DateAfter);
    Shared().FilterSettings = date;
    Check(AcceptTic(Shared(), path), "a date stage with nothing set accepts every tic");
    return 0;
}

/*
 * Picks a compiled-in help text by id or interface language and returns a copy of its bytes.
 */
#include "windows/help_texts.h"

#include <cstddef>

namespace brindle::windows {
namespace embedded {
// Each array has its size beside it, so the copy needs no terminating zero.
extern const char k_help121_en[];
extern const std::size_t k_help121_en_size;
extern const char k_help123_ru[];
extern const std::size_t k_help123_ru_size;
}  // namespace embedded

std::string HelpText(int id)
{
    if (id == kHelpEnglish)
        return std::string(embedded::k_help121_en, embedded::k_help121_en_size);
    if (id == kHelpRussian)
        return std::string(embedded::k_help123_ru, embedded::k_help123_ru_size);
    return {};
}

std::string HelpTextForLanguage(int language)
{
    return HelpText(language != 0 ? kHelpRussian : kHelpEnglish);
}

}  // namespace brindle::windows

/*
 * Gives the front ends common rules for number fields: ItemInt passes a control's text through
 * ReadDialogInt, and WrapStep moves an up-down position.
 */
#include "windows/front_end.h"

#include <climits>
#include <utility>

namespace brindle::windows {

int ReadDialogInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return 0;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The check after each digit stops value long before long long could overflow. A minus
        // sign admits 2147483648, one more than without.
        value = value * 10 + (text[i] - '0');
        // Too large for the field: not a number it can hold, so not set.
        if (value > static_cast<long long>(INT_MAX) + (negative ? 1 : 0))
            return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

int WrapStep(int low, int high, int position, int step)
{
    if (low > high)
        std::swap(low, high);
    position += step;
    // The excess isn't carried over: in 1 to 9, stepping 3 from 8 gives 1.
    if (position > high)
        return low;
    if (position < low)
        return high;
    return position;
}

int WindowControls::ItemInt(int id) const { return ReadDialogInt(ItemText(id)); }

}  // namespace brindle::windows

/*
 * Turns command-line filter options into a FilterOptions and tests tics against it.
 * TakeFilterOption is called with the index of one argument: it finds the option and its value,
 * moves the index on, then hands the value to ParseTimeArgument, IsOutcomeWord or AddItem. Times
 * become absolute bounds at once, durations being counted back from the caller's now. Keyword
 * items go into the same FilterSettings that TicFilter reads, so Passes only adds the time test in
 * front of it.
 */
#include "cli/filter_options.h"

#include <cctype>
#include <cstdio>

#include "base/code_page.h"
#include "browse/tic_check.h"
#include "settings/tic_filter.h"

namespace brindle {
namespace {

std::optional<std::time_t> ParseDuration(const std::string& text, std::time_t now)
{
    // The parts add up: "1w2d" is 604800 + 172800 = 777600 seconds before now.
    std::int64_t total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::int64_t n = 0;
        const std::size_t start = i;
        // At most nine digits are read, so even 999999999 weeks fits in 64 bits. A tenth digit is
        // then taken for the unit and refused.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               i - start < 9)
            n = n * 10 + (text[i++] - '0');
        // Refuses a unit without a number and a number without a unit, such as "90".
        if (i == start || i == text.size())
            return std::nullopt;
        switch (text[i++]) {
            case 's': total += n; break;
            case 'm': total += n * 60; break;
            case 'h': total += n * 3600; break;
            case 'd': total += n * 86400; break;
            case 'w': total += n * 7 * 86400; break;
            default: return std::nullopt;
        }
    }
    // The loop never runs for an empty text, which would otherwise mean now.
    if (text.empty())
        return std::nullopt;
    return now - static_cast<std::time_t>(total);
}

// Reads exactly `digits` digits at text[i], moving i past them.
bool Digits(const std::string& text, std::size_t& i, int digits, int& value)
{
    // On failure i stays at the character that did not fit; ParseIso then gives up on the whole
    // text.
    value = 0;
    for (int d = 0; d < digits; ++d, ++i) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool Expect(const std::string& text, std::size_t& i, char c)
{
    if (i >= text.size() || text[i] != c)
        return false;
    ++i;
    return true;
}

std::optional<std::time_t> ParseIso(const std::string& text)
{
    struct tm tm {};
    std::size_t i = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(text, i, 4, year) || !Expect(text, i, '-') || !Digits(text, i, 2, month) ||
        !Expect(text, i, '-') || !Digits(text, i, 2, day))
        return std::nullopt;
    if (i < text.size() && (text[i] == 'T' || text[i] == ' ')) {
        ++i;
        if (!Digits(text, i, 2, hour) || !Expect(text, i, ':') || !Digits(text, i, 2, minute))
            return std::nullopt;
        // The comma operator steps over the colon before the seconds are read. Seconds are
        // optional, but a colon after the minutes demands them.
        if (i < text.size() && text[i] == ':' && !(++i, Digits(text, i, 2, second)))
            return std::nullopt;
    }
    // Second 60 is let through for leap seconds. The offset has its own check below.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    if (i == text.size()) {
        tm.tm_isdst = -1;  // the local time as the clock on the wall shows it
        // mktime returns -1 for a time it cannot represent, so that value counts as a failure.
        const std::time_t t = mktime(&tm);
        return t == static_cast<std::time_t>(-1) ? std::nullopt : std::optional(t);
    }
    long offset = 0;
    if (text[i] == 'Z') {
        ++i;
    } else if (text[i] == '+' || text[i] == '-') {
        const bool negative = text[i++] == '-';
        int oh = 0, om = 0;
        if (!Digits(text, i, 2, oh))
            return std::nullopt;
        // The colon is optional: +02:00 and +0200 read alike.
        if (i < text.size() && text[i] == ':')
            ++i;
        if (!Digits(text, i, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The sign covers the minutes too: -05:30 gives -19800 seconds.
        offset = (negative ? -1 : 1) * (oh * 3600L + om * 60L);
    }
    if (i != text.size())
        return std::nullopt;
    // The fields are read as UTC and the offset taken away: 08:05+02:00 is 08:05 less 7200
    // seconds, 06:05 UTC.
    return timegm(&tm) - offset;
}

// The settings hold texts in Windows-1251, as tics do; a value typed in UTF-8 is turned
// into that, anything else is taken as the bytes it is.
std::string AsHeld(const std::string& text)
{
    // Sanitizing leaves valid UTF-8 unchanged, so equality is the test for it.
    return SanitizeUtf8(text) == text ? Utf8ToCp1251(text) : text;
}

bool AddItem(FilterOptions& filter, const std::string& keyword, const std::string& value,
             bool include, std::string& error)
{
    // FilterSettings has two keyword slots. The count is checked before anything is written, so a
    // refused third item leaves the first two as they were.
    if (filter.ItemCount == 2) {
        error = "the filter has two items: at most two of --area, --key and --exclude";
        return false;
    }
    FilterSettings& f = filter.Items;
    if (filter.ItemCount++ == 0) {
        f.FilterKey = AsHeld(keyword);
        f.FilterVal = AsHeld(value);
        // The mode bits are added with |= so that the second item keeps those of the first. An
        // excluding item is enabled with its include bit left clear.
        f.FilterMode |= FilterMode::Key1Enabled | (include ? FilterMode::Key1Include : 0);
    } else {
        f.FilterKey2 = AsHeld(keyword);
        f.FilterVal2 = AsHeld(value);
        f.FilterMode |= FilterMode::Key2Enabled | (include ? FilterMode::Key2Include : 0);
    }
    return true;
}

}  // namespace

bool IsOutcomeWord(const std::string& word)
{
    // Relies on the outcomes being numbered from 0 with Ok as the last: a value added after Ok
    // would not be recognised here.
    for (int o = 0; o <= static_cast<int>(CheckOutcome::Ok); ++o) {
        if (OutcomeWord(static_cast<CheckOutcome>(o)) == word)
            return true;
    }
    return false;
}

std::optional<std::time_t> ParseTimeArgument(const std::string& text, std::time_t now)
{
    // A date cannot pass for a duration: in "2026-12-21" the number 2026 is followed by '-', which
    // is no unit, so the text goes on to ParseIso.
    if (const auto t = ParseDuration(text, now))
        return t;
    return ParseIso(text);
}

bool FilterOptions::PassesTime(std::time_t mtime) const
{
    // Both bounds are exclusive: a tic modified exactly at After or Before does not pass. An unset
    // bound lets everything through.
    return (!After || mtime > *After) && (!Before || mtime < *Before);
}

bool FilterOptions::Passes(int dirFd, const std::string& name) const
{
    // The file is only looked up when a time bound is set; one that cannot be looked up then fails
    // the filter. Outcomes is not consulted here.
    if (After || Before) {
        const auto status = fs::Stat(dirFd, name);
        if (!status || !PassesTime(status->ModificationTime))
            return false;
    }
    return TicFilter(Items).Accept(dirFd, name);
}

TakeOption TakeFilterOption(const std::vector<std::string>& arguments, std::size_t& at,
                            FilterOptions& filter, std::time_t now, std::string& error)
{
    const std::string& a = arguments[at];
    if (a == "--no-filter") {
        filter.Given = true;
        ++at;
        return TakeOption::Taken;
    }
    static constexpr const char* kWithValue[] = {"--area",  "--key",    "--exclude",
                                                 "--after", "--before", "--outcome"};
    std::string option, value;
    for (const char* name : kWithValue) {
        const std::string n = name;
        if (a == n) {
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with dashes.
            if (at + 1 >= arguments.size()) {
                error = "option " + n + " needs a value";
                return TakeOption::Wrong;
            }
            option = n;
            value = arguments[at + 1];
            at += 2;
            break;
        }
        // Comparing with the "=" included keeps a longer option that merely starts with the same
        // letters from matching.
        if (a.rfind(n + "=", 0) == 0) {
            option = n;
            value = a.substr(n.size() + 1);
            at += 1;
            break;
        }
    }
    if (option.empty())
        return TakeOption::NotOurs;
    filter.Given = true;
    if (option == "--outcome") {
        // Several words, each on its own or joined by commas.
        std::size_t start = 0;
        while (true) {
            // For "ok,file-missing" the comma is at 2, giving "ok"; start becomes 3 and the rest
            // is the last word. Words taken before a wrong one stay in Outcomes, so a caller
            // should not use the filter after Wrong.
            const std::size_t comma = value.find(',', start);
            const std::string word =
                value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!IsOutcomeWord(word)) {
                error =
                    "option --outcome takes the check's outcome words (file-missing, "
                    "crc-differs, ...), not " +
                    word;
                return TakeOption::Wrong;
            }
            filter.Outcomes.push_back(word);
            if (comma == std::string::npos)
                return TakeOption::Taken;
            start = comma + 1;
        }
    }
    // Giving the same option again replaces its earlier bound, while --outcome adds to its list.
    if (option == "--after" || option == "--before") {
        const auto time = ParseTimeArgument(value, now);
        if (!time) {
            error = "option " + option + " takes an ISO 8601 time or a duration such as 2d, not " +
                    value;
            return TakeOption::Wrong;
        }
        (option == "--after" ? filter.After : filter.Before) = *time;
        return TakeOption::Taken;
    }
    std::string keyword = "Area";
    if (option != "--area") {
        const std::size_t equals = value.find('=');
        // A blank is refused only before the first '=': "Key=a b" passes, "My Key=a" does not.
        // Without any blank the search gives npos, which is never below equals.
        if (equals == std::string::npos || equals == 0 || value.find_first_of(" \t\r\n") < equals) {
            error = "option " + option + " takes KEYWORD=VALUE, not " + value;
            return TakeOption::Wrong;
        }
        keyword = value.substr(0, equals);
        value = value.substr(equals + 1);
    }
    if (value.empty()) {
        error = "option " + option + " needs a value to compare";
        return TakeOption::Wrong;
    }
    return AddItem(filter, keyword, value, option != "--exclude", error) ? TakeOption::Taken
                                                                         : TakeOption::Wrong;
}

}  // namespace brindle

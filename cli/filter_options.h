#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/shared_state.h"

namespace brindle {

// brindle-cli's own filter (--area, --key, --exclude, --after, --before, --no-filter).
// Given any of them, the stored filter is not applied: a script gets what it asked for,
// not what the GUI last stored.
struct FilterOptions {
    bool Given = false;
    // The keyword items as the Settings window holds them; its date stage stays off, the
    // times below are compared whole instead.
    FilterSettings Items;
    int ItemCount = 0;
    std::optional<std::time_t> After;
    std::optional<std::time_t> Before;
    // delete --outcome: the check's outcome words a tic must have, none for any.
    std::vector<std::string> Outcomes;

    // Whether a tic modified at mtime passes --after and --before.
    bool PassesTime(std::time_t mtime) const;
    // Whether the tic name of the directory open as dirFd passes every stage.
    bool Passes(int dirFd, const std::string& name) const;
};

enum class TakeOption { NotOurs, Taken, Wrong };

// Takes the filter option at arguments[at] (and its value, the next argument or after
// "="), advancing at past them. Wrong sets error to the reason.
TakeOption TakeFilterOption(const std::vector<std::string>& arguments, std::size_t& at,
                            FilterOptions& filter, std::time_t now, std::string& error);

// Whether word is one of the check's outcome words ("file-missing", "ok", ...).
bool IsOutcomeWord(const std::string& word);

// An ISO 8601 date or time ("2026-12-21", "2026-12-21T08:05", "...:09Z", "...+02:00"; local
// time without an offset), or a duration ago ("90m", "2d", "1w2d", units s m h d w).
std::optional<std::time_t> ParseTimeArgument(const std::string& text, std::time_t now);

}  // namespace brindle

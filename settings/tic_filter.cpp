#include "settings/tic_filter.h"

#include <ctime>
#include <optional>

#include "base/fs.h"
#include "base/shared_state.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

namespace brindle {
namespace {

bool Has(std::uint32_t mode, std::uint32_t flag) { return (mode & flag) != 0; }

// The first instant of that year in local time, if it can be told for sure: the second
// before it is in the year before.
std::optional<std::time_t> YearStart(std::int32_t year)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    const std::time_t start = std::mktime(&tm);
    struct tm at {};
    struct tm before {};
    const std::time_t previous = start - 1;
    if (localtime_r(&start, &at) == nullptr || localtime_r(&previous, &before) == nullptr ||
        at.tm_year != year - 1900 || before.tm_year != year - 1901)
        return std::nullopt;
    return start;
}

// Times this far from 1970 break down into years that fit an int everywhere.
constexpr std::time_t kSaneTime = std::time_t{1} << 40;

bool PassesDateComponents(const FilterSettings& f, std::time_t mtime)
{
    if (f.FilterYear == 0 && f.FilterMonth == 0 && f.FilterDay == 0 && f.FilterHour == 0 &&
        f.FilterMin == 0)
        return true;
    struct tm tm {};
    if (localtime_r(&mtime, &tm) == nullptr)
        return false;
    const bool after = Has(f.FilterMode, FilterMode::DateAfter);
    // Wide, since the year of an absurd time does not fit an int once 1900 is added.
    const std::int64_t components[][2] = {
        {std::int64_t{tm.tm_year} + 1900, f.FilterYear},
        {tm.tm_mon + 1, f.FilterMonth},
        {tm.tm_mday, f.FilterDay},
        {tm.tm_hour, f.FilterHour},
        {tm.tm_min, f.FilterMin},
    };
    // Each set component is compared on its own; equal rejects in both modes.
    for (const auto& [tic, wanted] : components) {
        if (wanted == 0)
            continue;
        if (after ? !(tic > wanted) : !(tic < wanted))
            return false;
    }
    return true;
}

// A key stage whose keyword is unset (only a hand-edited settings file holds one)
// cannot name any line, so it is left out; an unset value compares as the empty text.
struct KeyStage {
    bool Enabled = false;
    bool Include = false;
    std::string Keyword;
    std::string Value;
    int Differing = 0;

    KeyStage(std::uint32_t mode, std::uint32_t enabled, std::uint32_t include,
             const std::optional<std::string>& keyword, const std::optional<std::string>& value)
        : Enabled(Has(mode, enabled) && keyword.has_value()),
          Include(Has(mode, include)),
          Keyword(keyword.value_or("")),
          Value(value.value_or(""))
    {
    }

    void Count(const KeywordLines& lines)
    {
        if (!Enabled)
            return;
        if (const auto value = lines.Value(Keyword); value && !EqualsFoldingAscii(*value, Value))
            ++Differing;
    }

    bool Rejects() const { return Enabled && (Include ? Differing != 0 : Differing == 0); }
    // Only whether the count is 0 matters: once a differing line was seen, no later line
    // can change the stage's answer.
    bool Settled() const { return !Enabled || Differing != 0; }
};

}  // namespace

TicFilter::TicFilter(const FilterSettings& settings) : settings_(settings)
{
    const FilterSettings& f = settings_;
    if (!Has(f.FilterMode, FilterMode::DateEnabled) || f.FilterYear <= 1900 ||
        f.FilterYear >= 100000 || f.FilterMonth != 0 || f.FilterDay != 0 || f.FilterHour != 0 ||
        f.FilterMin != 0)
        return;
    const auto start = YearStart(f.FilterYear);
    const auto next = YearStart(f.FilterYear + 1);
    if (start && next) {
        yearBounds_ = true;
        yearStart_ = *start;
        nextYearStart_ = *next;
    }
}

bool TicFilter::PassesDate(std::time_t mtime) const
{
    // Local time runs on across a new year, so the year alone is a comparison of instants.
    if (yearBounds_ && mtime > -kSaneTime && mtime < kSaneTime)
        return Has(settings_.FilterMode, FilterMode::DateAfter) ? mtime >= nextYearStart_
                                                                : mtime < yearStart_;
    return PassesDateComponents(settings_, mtime);
}

bool TicFilter::Accept(int dirFd, const std::string& name) const
{
    fs::FoundEntry entry;
    entry.Name = name;
    fs::EntryBuffer buffer;
    return Accept(dirFd, entry, buffer);
}

bool TicFilter::Accept(int dirFd, const fs::FoundEntry& entry, fs::EntryBuffer& buffer) const
{
    const FilterSettings& f = settings_;
    const bool dated = Has(f.FilterMode, FilterMode::DateEnabled);
    KeyStage key1(f.FilterMode, FilterMode::Key1Enabled, FilterMode::Key1Include, f.FilterKey,
                  f.FilterVal);
    KeyStage key2(f.FilterMode, FilterMode::Key2Enabled, FilterMode::Key2Include, f.FilterKey2,
                  f.FilterVal2);
    if (!key1.Enabled && !key2.Enabled)
        return AcceptByStatus(dirFd, entry.Name);
    // The open serves the date stage (its status, taken only then) and the read.
    fs::EntryFile file(dirFd, entry);
    if (!file.Found())
        return false;
    if (dated) {
        const fs::FileStatus* status = file.Status();
        if (!status || !PassesDate(status->ModificationTime))
            return false;
    }
    // A tic that cannot be read has no lines.
    KeywordLines lines(file.Read(buffer, LineReader::kMaxFileBytes).value_or(std::string_view()));
    while (lines.Next()) {
        key1.Count(lines);
        key2.Count(lines);
        if (key1.Settled() && key2.Settled())
            break;
    }
    return !key2.Rejects() && !key1.Rejects();
}

bool TicFilter::LooksAtTics() const
{
    return Has(settings_.FilterMode, FilterMode::DateEnabled) || ReadsTics();
}

bool TicFilter::ReadsTics() const
{
    const FilterSettings& f = settings_;
    return KeyStage(f.FilterMode, FilterMode::Key1Enabled, 0, f.FilterKey, f.FilterVal).Enabled ||
           KeyStage(f.FilterMode, FilterMode::Key2Enabled, 0, f.FilterKey2, f.FilterVal2).Enabled;
}

bool TicFilter::AcceptByStatus(int dirFd, const std::string& name) const
{
    // A tic that vanished between the search and here is no longer there to list.
    const auto status = fs::StatAt(dirFd, name);
    return status && (!Has(settings_.FilterMode, FilterMode::DateEnabled) ||
                      PassesDate(status->ModificationTime));
}

bool AcceptTic(const SharedState& shared, const std::string& name)
{
    return TicFilter(shared.FilterSettings).Accept(shared.Directory.Fd(), name);
}

}  // namespace brindle

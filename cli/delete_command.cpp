/*
 * Picks the tics a delete request means, hands them to DeleteTics and reports each step that comes
 * back. The candidates come from the filtered directory listing, from NUL-separated input or from
 * the names in the request. A callback then narrows them by time, filter items and check outcome
 * while DeleteTics runs, so the selection is finished only when that call returns. Steps carried
 * through go to out and kept ones to err with a reason.
 */
#include "cli/delete_command.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/session.h"
#include "browse/tic_check.h"
#include "browse/tic_deletion.h"
#include "cli/terminal_text.h"
#include "settings/tic_filter.h"

namespace brindle {
namespace {

// Needs step.Kept to hold a value, since it is dereferenced untested; the report loop calls this
// only after testing it.
std::string Why(const DeletionStep& step)
{
    switch (*step.Kept) {
        case KeptReason::NotInDirectory: return "not a name in this directory";
        case KeptReason::NotATic: return "not a tic";
        case KeptReason::NoSuchTic: return "no such tic";
        case KeptReason::WriteProtected: return "it is write-protected";
        case KeptReason::Changed: return "it changed since it was read";
        case KeptReason::Gone: return "it is gone since it was read";
        case KeptReason::Refused: return "the system refused";
        case KeptReason::AnnouncedElsewhere:
            return "tic " + TerminalFileName(step.Other) + " announces it too";
        case KeptReason::TicKept: return "its tic is kept";
    }
    return "kept";
}

// Splits on NUL alone, so a newline stays part of a name. "a\0b" and "a\0b\0" both give a and b,
// while "a\0\0b" also gives an empty name between them.
std::vector<std::string> ReadNames(std::istream& in)
{
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        names.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace

int RunDeleteCommand(Session& session, const DeleteRequest& request, std::istream& in,
                     std::ostream& out, std::ostream& err)
{
    SharedState& shared = session.Shared;
    const FilterOptions& filter = request.Filter;

    TicDeletion deletion;
    deletion.WithFile = request.WithFile;
    deletion.Act = request.Yes;
    deletion.AfterReading = request.AfterReading;
    // Input that turns out empty must not count as "no names given", or an empty pipe would select
    // the whole listing.
    const bool listed = !request.NamesFromInput && request.Names.empty();
    if (listed) {
        // The listing the filter gives, as list prints it.
        shared.FilterSettings = filter.Items;
        BrowserList list(shared);
        const std::vector<std::string> entries = list.ListDirectory();
        if (list.ReadError != 0) {
            err << "brindle-cli: cannot read this directory: " << std::strerror(list.ReadError)
                << '\n';
            return 1;
        }
        for (const std::string& e : entries) {
            if (ClassifyEntry(e) == EntryKind::Tic)
                deletion.Names.push_back(e);
        }
    } else {
        std::vector<std::string> given = request.NamesFromInput ? ReadNames(in) : request.Names;
        std::unordered_set<std::string> seen;
        for (std::string& n : given) {
            // insert copies n, so moving it afterwards is sound. Repeats are dropped and
            // first-seen order is kept.
            if (seen.insert(n).second)
                deletion.Names.push_back(std::move(n));
        }
    }

    // The filter narrows the names given; a listing has had its items applied already.
    // --outcome asks the check, once every tic is bound to its file.
    std::optional<std::unordered_set<std::string>> outcomes;
    bool checkFailed = false;
    const int dirFd = shared.Directory.Fd();
    deletion.Wanted = [&](const std::string& name, const fs::SeenFile& seen) {
        if (!filter.PassesTime(seen.ModifiedSeconds))
            return false;
        if (!listed && filter.Given && !TicFilter(filter.Items).Accept(dirFd, name))
            return false;
        if (filter.Outcomes.empty())
            return true;
        // The check runs at most once, when the first tic gets this far. outcomes is filled even
        // if the check fails, so later calls don't run it again and are all turned down through
        // checkFailed.
        if (!outcomes) {
            const CheckResult result =
                CheckTics(CheckOptionsNow(shared, session.Settings.Path()));
            checkFailed = !result.Ran;
            outcomes.emplace();
            for (const TicCheck& check : result.Tics) {
                if (std::find(filter.Outcomes.begin(), filter.Outcomes.end(),
                              OutcomeWord(check.Outcome)) != filter.Outcomes.end())
                    outcomes->insert(check.Tic);
            }
        }
        return !checkFailed && outcomes->count(name) > 0;
    };

    const std::vector<DeletionStep> steps = DeleteTics(shared, deletion);
    // checkFailed is set inside the callback, so it means something only after DeleteTics has
    // returned.
    if (checkFailed) {
        err << "brindle-cli: the check could not run: nothing deleted\n";
        return 1;
    }
    bool keptAny = false;
    std::string text;
    for (const DeletionStep& step : steps) {
        const char* what = step.IsFile ? "file " : "tic ";
        if (step.Kept) {
            keptAny = true;
            err << "brindle-cli: " << what << TerminalFileName(step.Name) << " kept: " << Why(step)
                << '\n';
            continue;
        }
        text += what;
        AppendTerminalFileName(text, step.Name);
        text += '\n';
    }
    out << text;
    // One kept step is enough for status 1, even when others went through; no steps at all gives
    // 0.
    return keptAny ? 1 : 0;
}

}  // namespace brindle

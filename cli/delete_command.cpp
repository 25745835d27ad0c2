#include "cli/delete_command.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "base/working_directory.h"
#include "browse/browser_list.h"
#include "browse/same_file_search.h"
#include "browse/session.h"
#include "browse/tic_check.h"
#include "cli/terminal_text.h"
#include "settings/tic_filter.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

struct Candidate {
    std::string Name;
    fs::SeenFile Seen;
    std::optional<std::size_t> File;  // into the files to delete with it
    bool Kept = false;
};

struct AnnouncedCandidate {
    std::string Name;  // in the files path
    fs::SeenFile Seen;
    std::vector<std::size_t> Tics;  // the candidates that announce it
    std::optional<std::string> KeptBecause;
};

void Kept(std::ostream& err, const char* what, const std::string& name, const std::string& why)
{
    err << "brindle-cli: " << what << ' ' << TerminalFileName(name) << " kept: " << why << '\n';
}

const char* Why(fs::DeleteOutcome outcome)
{
    switch (outcome) {
        case fs::DeleteOutcome::Gone: return "it is gone since it was read";
        case fs::DeleteOutcome::Changed: return "it changed since it was read";
        case fs::DeleteOutcome::Refused: return "it is write-protected or the system refused";
        case fs::DeleteOutcome::Deleted: break;
    }
    return "";
}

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
    const int dirFd = shared.Directory.Fd();
    const FilterOptions& filter = request.Filter;
    bool keptAny = false;

    // The names asked for, each once, in the order given.
    std::vector<std::string> names;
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
                names.push_back(e);
        }
    } else {
        std::vector<std::string> given = request.NamesFromInput ? ReadNames(in) : request.Names;
        std::unordered_set<std::string> seen;
        for (std::string& n : given) {
            if (seen.insert(n).second)
                names.push_back(std::move(n));
        }
    }

    // Each file is bound here, at the start, to what its name names now: a name that
    // comes to name another file before the delete keeps that file.
    std::vector<Candidate> tics;
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            Kept(err, "tic", name, "not a name in this directory");
            keptAny = true;
            continue;
        }
        if (!fs::MatchesTicPattern(name)) {
            Kept(err, "tic", name, "not a tic");
            keptAny = true;
            continue;
        }
        const std::optional<fs::SeenFile> seen = fs::SeeFile(dirFd, name);
        if (!seen) {
            Kept(err, "tic", name, "no such tic");
            keptAny = true;
            continue;
        }
        if (!listed && filter.Given &&
            (!filter.PassesTime(seen->ModifiedSeconds) ||
             !TicFilter(filter.Items).Accept(dirFd, name)))
            continue;  // not asked for: the filter narrows the names given
        if (listed && !filter.PassesTime(seen->ModifiedSeconds))
            continue;
        tics.push_back({name, *seen, std::nullopt, false});
    }

    // --outcome: only the tics the check finds so.
    if (!filter.Outcomes.empty() && !tics.empty()) {
        CheckOptions options;
        options.Directory = shared.Directory.Hold();
        options.FilesPath = shared.FilesPath;
        options.SettingsFile = session.Settings.Path();
        options.Now = std::time(nullptr);
        const CheckResult result = CheckTics(options);
        if (!result.Ran) {
            err << "brindle-cli: the check could not run: nothing deleted\n";
            return 1;
        }
        std::unordered_set<std::string> wanted;
        for (const TicCheck& check : result.Tics) {
            const std::string word(OutcomeWord(check.Outcome));
            if (std::find(filter.Outcomes.begin(), filter.Outcomes.end(), word) !=
                filter.Outcomes.end())
                wanted.insert(check.Tic);
        }
        std::erase_if(tics, [&wanted](const Candidate& c) { return !wanted.count(c.Name); });
    }

    // The files, found as the TIC window finds them, each once however many tics of the
    // set announce it.
    std::vector<AnnouncedCandidate> files;
    WorkingDirectory filesDirectory;
    bool filesOpen = false;
    if (request.WithFile && shared.FilesPath && !tics.empty()) {
        std::string path = *shared.FilesPath;
        if (path.empty() || path[0] != '/')
            path = shared.Directory.Path().value_or(".") + "/" + path;
        filesOpen = filesDirectory.Enter(path);
    }
    if (filesOpen) {
        std::unordered_set<std::string> inSet;
        for (const Candidate& c : tics)
            inSet.insert(c.Name);
        for (std::size_t i = 0; i < tics.size(); ++i) {
            TicRecord record;
            if (!ParseTic(record, shared, tics[i].Name) || !record.Announced ||
                record.Announced->Lookup != AnnouncedLookup::Found || !record.Announced->Where)
                continue;
            const std::string found = record.Announced->Where->Name();
            if (!IsPlainFileName(found))
                continue;
            auto at =
                std::find_if(files.begin(), files.end(),
                             [&found](const AnnouncedCandidate& f) { return f.Name == found; });
            if (at == files.end()) {
                const auto seen = fs::SeeFile(filesDirectory.Fd(), found);
                if (!seen)
                    continue;
                AnnouncedCandidate file{found, *seen, {}, std::nullopt};
                // A tic that is not going announces the file still: it stays.
                const SameFileSubject subject = SameFileSubjectOf(record, Texts(shared));
                if (subject.SearchName) {
                    for (const std::string& other : FindSameFileTics(dirFd, *subject.SearchName)) {
                        if (!inSet.count(other)) {
                            file.KeptBecause =
                                "tic " + TerminalFileName(other) + " announces it too";
                            break;
                        }
                    }
                }
                if (!file.KeptBecause && fs::IsWriteProtected(filesDirectory.Fd(), found))
                    file.KeptBecause = "it is write-protected";
                files.push_back(std::move(file));
                at = files.end() - 1;
            }
            at->Tics.push_back(i);
            tics[i].File = static_cast<std::size_t>(at - files.begin());
        }
    }

    for (Candidate& c : tics) {
        if (fs::IsWriteProtected(dirFd, c.Name)) {
            c.Kept = true;
            Kept(err, "tic", c.Name, "it is write-protected");
            keptAny = true;
        }
    }
    if (request.AfterReading)
        request.AfterReading();
    std::string text;
    for (Candidate& c : tics) {
        if (c.Kept)
            continue;
        if (request.Yes) {
            const fs::DeleteOutcome outcome =
                fs::DeleteSeenFile(dirFd, c.Name, c.Seen, shared.OwnDeletions);
            if (outcome != fs::DeleteOutcome::Deleted) {
                c.Kept = true;
                Kept(err, "tic", c.Name, Why(outcome));
                keptAny = true;
                continue;
            }
        }
        text += "tic ";
        AppendTerminalFileName(text, c.Name);
        text += '\n';
    }
    for (AnnouncedCandidate& f : files) {
        // A file goes only with every tic of the set that announces it.
        if (!f.KeptBecause && std::any_of(f.Tics.begin(), f.Tics.end(),
                                          [&tics](std::size_t i) { return tics[i].Kept; }))
            f.KeptBecause = "its tic is kept";
        if (!f.KeptBecause && request.Yes) {
            const fs::DeleteOutcome outcome =
                fs::DeleteSeenFile(filesDirectory.Fd(), f.Name, f.Seen, shared.OwnDeletions);
            if (outcome != fs::DeleteOutcome::Deleted)
                f.KeptBecause = Why(outcome);
        }
        if (f.KeptBecause) {
            Kept(err, "file", f.Name, *f.KeptBecause);
            keptAny = true;
            continue;
        }
        text += "file ";
        AppendTerminalFileName(text, f.Name);
        text += '\n';
    }
    out << text;
    return keptAny ? 1 : 0;
}

}  // namespace brindle

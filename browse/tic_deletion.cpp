/*
 * Deletes tics from the shared current directory and, when asked, the files they announce, and
 * reports a step for each tic or file decided on. DeleteTics first binds the names to the files
 * they stand for, then reads the tics to gather the announced files, and only after that deletes.
 * Tics go before files, because a file's fate depends on whether its tics really went. The Kept
 * marks carry that result from the tic loop to the file loop, which reaches the tics by position.
 */
#include "browse/tic_deletion.h"

#include <algorithm>
#include <unordered_set>

#include "base/interface_texts.h"
#include "base/working_directory.h"
#include "browse/same_file_search.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

// Kept is set when the tic is write-protected or its delete fails; the file loop reads it.
struct Tic {
    std::string Name;
    fs::SeenFile Seen;
    bool Kept = false;
};

// One entry for each found name, however many tics announce it. Tics holds positions in the tics
// vector, so that vector must not lose or reorder elements once this is filled.
struct File {
    std::string Name;  // in the files path
    fs::SeenFile Seen;
    std::vector<std::size_t> Tics;  // those of the deletion that announce it
    std::optional<KeptReason> Kept;
    std::string Other;
};

// Callers pass only outcomes other than Deleted; that case is listed to make the switch complete
// and would come out as Refused.
KeptReason ReasonOf(fs::DeleteOutcome outcome)
{
    switch (outcome) {
        case fs::DeleteOutcome::Gone: return KeptReason::Gone;
        case fs::DeleteOutcome::Changed: return KeptReason::Changed;
        case fs::DeleteOutcome::Refused:
        case fs::DeleteOutcome::Deleted: break;
    }
    return KeptReason::Refused;
}

}  // namespace

std::vector<DeletionStep> DeleteTics(SharedState& shared, const TicDeletion& deletion)
{
    const int dirFd = shared.Directory.Fd();
    std::vector<DeletionStep> steps;
    const auto keep = [&steps](bool isFile, const std::string& name, KeptReason why,
                               const std::string& other = {}) {
        steps.push_back({isFile, name, why, other});
    };

    // Each name is bound here, at the start, to the file it names now: a name that comes
    // to name another file before the delete keeps that file.
    std::vector<Tic> tics;
    for (const std::string& name : deletion.Names) {
        // This test comes before fs::SeeFile because a slash or ".." would lead out of the
        // directory: "sub/a.tic" is NotInDirectory although it ends like a tic.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            keep(false, name, KeptReason::NotInDirectory);
        else if (!fs::MatchesTicPattern(name))
            keep(false, name, KeptReason::NotATic);
        else if (const auto seen = fs::SeeFile(dirFd, name))
            tics.push_back({name, *seen, false});
        else
            keep(false, name, KeptReason::NoSuchTic);
    }
    if (deletion.Wanted) {
        // Tics dropped here get no step. They also stay out of going below, so a file that one of
        // them announces is kept as AnnouncedElsewhere.
        std::erase_if(tics, [&deletion](const Tic& t) { return !deletion.Wanted(t.Name, t.Seen); });
    }

    std::vector<File> files;
    WorkingDirectory filesDirectory;
    bool filesOpen = false;
    if (deletion.WithFile && shared.FilesPath && !tics.empty()) {
        std::string path = *shared.FilesPath;
        // A relative files path is taken from the shared directory, not from the process's own.
        if (path.empty() || path[0] != '/')
            path = shared.Directory.Path().value_or(".") + "/" + path;
        filesOpen = filesDirectory.Enter(path);
    }
    if (filesOpen) {
        std::unordered_set<std::string> going;
        for (const Tic& t : tics)
            going.insert(t.Name);
        for (std::size_t i = 0; i < tics.size(); ++i) {
            TicRecord record;
            if (!ParseTic(record, shared, tics[i].Name) || !record.Announced ||
                record.Announced->Lookup != AnnouncedLookup::Found || !record.Announced->Where)
                continue;
            const std::string found = record.Announced->Where->Name();
            if (!IsPlainFileName(found))
                continue;
            auto at = std::find_if(files.begin(), files.end(),
                                   [&found](const File& f) { return f.Name == found; });
            if (at == files.end()) {
                const auto seen = fs::SeeFile(filesDirectory.Fd(), found);
                if (!seen)
                    continue;
                File file{found, *seen, {}, std::nullopt, {}};
                const SameFileSubject subject = SameFileSubjectOf(record, Texts(shared));
                if (subject.SearchName) {
                    // One tic outside the deletion is enough to keep the file, and the first one
                    // found is the one reported.
                    for (const std::string& other : FindSameFileTics(dirFd, *subject.SearchName)) {
                        if (!going.count(other)) {
                            file.Kept = KeptReason::AnnouncedElsewhere;
                            file.Other = other;
                            break;
                        }
                    }
                }
                if (!file.Kept && fs::IsWriteProtected(filesDirectory.Fd(), found))
                    file.Kept = KeptReason::WriteProtected;
                files.push_back(std::move(file));
                // push_back may have moved the elements, so the iterator is taken anew.
                at = files.end() - 1;
            }
            at->Tics.push_back(i);
        }
    }

    for (Tic& t : tics) {
        if (fs::IsWriteProtected(dirFd, t.Name)) {
            t.Kept = true;
            keep(false, t.Name, KeptReason::WriteProtected);
        }
    }
    // Everything is bound by now, so a change made here is met by the comparison with Seen at the
    // delete.
    if (deletion.AfterReading)
        deletion.AfterReading();
    for (Tic& t : tics) {
        if (t.Kept)
            continue;
        if (deletion.Act) {
            const fs::DeleteOutcome outcome =
                fs::DeleteSeenFile(dirFd, t.Name, t.Seen, shared.OwnDeletions);
            if (outcome != fs::DeleteOutcome::Deleted) {
                t.Kept = true;
                keep(false, t.Name, ReasonOf(outcome));
                continue;
            }
        }
        steps.push_back({false, t.Name, std::nullopt, {}});
    }
    for (File& f : files) {
        // A file goes only with every tic of the deletion that announces it.
        if (!f.Kept && std::any_of(f.Tics.begin(), f.Tics.end(),
                                   [&tics](std::size_t i) { return tics[i].Kept; }))
            f.Kept = KeptReason::TicKept;
        if (!f.Kept && deletion.Act) {
            const fs::DeleteOutcome outcome =
                fs::DeleteSeenFile(filesDirectory.Fd(), f.Name, f.Seen, shared.OwnDeletions);
            if (outcome != fs::DeleteOutcome::Deleted)
                f.Kept = ReasonOf(outcome);
        }
        steps.push_back({true, f.Name, f.Kept, f.Other});
    }
    return steps;
}

}  // namespace brindle

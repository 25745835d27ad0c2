#include "browse/browser_list.h"

#include <algorithm>

#include "app/fs.h"
#include "app/parallel.h"
#include "app/shared_state.h"
#include "settings/tic_filter.h"
#include "tic/keyword_line.h"

namespace brindle {

const std::string SeparatorLine(69, '-');

EntryKind ClassifyEntry(std::string_view text)
{
    if (text == SeparatorLine)
        return EntryKind::Separator;
    if (!text.empty() && text.back() == '/')
        return text.front() == '/' ? EntryKind::Drive : EntryKind::Directory;
    return EntryKind::Tic;
}

void SortNames(std::vector<std::string>& names)
{
    // Same order as a stable exchange sort on strictly-below, in O(n log n).
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareFoldingAscii(a, b) < 0;
    });
}

Activation ActivateEntry(const std::string& text)
{
    switch (ClassifyEntry(text)) {
        case EntryKind::Separator: return Activation::Nothing;
        case EntryKind::Tic: return Activation::OpenTic;
        case EntryKind::Drive:
        case EntryKind::Directory:
            fs::ChangeDirectory(text);
            Shared.DirectoryChanged.fetch_add(1);
            Shared.PendingRefresh.fetch_add(1);
            return Activation::DirectoryEntered;
    }
    return Activation::Nothing;
}

std::vector<std::string> BrowserList::ListDirectory()
{
    // One pass over the directory serves both searches: the "*.tic" search finds exactly
    // the entries of the "*.*" search that match the pattern.
    fs::OpenDirectory dir;
    std::vector<fs::FoundEntry> found;
    const bool anyEntry = dir.Read(found) && !found.empty();

    std::vector<std::string> entries;
    std::vector<const std::string*> candidates;
    for (const auto& e : found) {
        if (e.IsDirectory)
            entries.push_back(e.Name + "/");
        if (fs::MatchesTicPattern(e.Name))
            candidates.push_back(&e.Name);
    }
    SortNames(entries);
    if (anyEntry)
        entries.push_back(SeparatorLine);

    // The tics are decided in parallel, each result kept at its place in the search's
    // order, so that the accepted set does not depend on the order of reading and names
    // that sort equal stay in that order.
    // Without a stage the entry just found is all there is to know: no stat per tic.
    const TicFilter filter(Shared.FilterSettings);
    std::vector<char> accepted(candidates.size(), 1);
    if (filter.LooksAtTics()) {
        ParallelFor(candidates.size(), [&](std::size_t i) {
            accepted[i] = filter.Accept(dir.Fd(), *candidates[i]) ? 1 : 0;
        });
    }
    std::vector<std::string> tics;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (accepted[i])
            tics.push_back(*candidates[i]);
    }
    SortNames(tics);
    TicCount = static_cast<int>(tics.size());
    entries.insert(entries.end(), std::make_move_iterator(tics.begin()),
                   std::make_move_iterator(tics.end()));
    if (!candidates.empty())
        entries.push_back(SeparatorLine);

    for (auto& root : fs::Roots())
        entries.push_back(std::move(root));
    return entries;
}

std::vector<std::size_t> BrowserList::DeleteSelectedTics(const std::vector<std::string>& selected)
{
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const std::string& text = selected[i];
        if (ClassifyEntry(text) != EntryKind::Tic)
            continue;
        fs::DeleteFile(text);
        // Reporting a delete that did not happen would hide the tic until the next
        // rebuild; a tic that is still there stays listed.
        if (fs::Exists(text))
            continue;
        --TicCount;
        removed.push_back(i);
    }
    return removed;
}

}  // namespace brindle

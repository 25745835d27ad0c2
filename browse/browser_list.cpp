#include "browse/browser_list.h"

#include <algorithm>

#include "app/fs.h"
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
    std::vector<std::string> entries;
    std::vector<fs::FoundEntry> found;

    const bool anyEntry = fs::FindFiles(fs::Pattern::AllFiles, found) && !found.empty();
    std::vector<std::string> names;
    for (const auto& e : found) {
        if (e.IsDirectory)
            names.push_back(e.Name + "/");
    }
    SortNames(names);
    entries = std::move(names);
    if (anyEntry)
        entries.push_back(SeparatorLine);

    const bool anyTic = fs::FindFiles(fs::Pattern::Tics, found) && !found.empty();
    std::vector<std::string> tics;
    for (const auto& e : found) {
        if (AcceptTic(e.Name))
            tics.push_back(e.Name);
    }
    SortNames(tics);
    TicCount = static_cast<int>(tics.size());
    entries.insert(entries.end(), std::make_move_iterator(tics.begin()),
                   std::make_move_iterator(tics.end()));
    if (anyTic)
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

#include "browse/browser_list.h"

#include <algorithm>
#include <cstdint>

#include "app/fs.h"
#include "app/shared_state.h"
#include "browse/tic_scan.h"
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

namespace {

// A name's place in the sort: its first eight folded bytes, read as a big-endian number,
// decide most comparisons at once; only names that agree there compare the rest of the
// folded bytes, as unsigned bytes (char_traits<char> compares like memcmp), which is
// CompareFoldingAscii's order. Equal names are ordered by their place, so any sort gives
// the stable order.
struct SortKey {
    std::uint64_t Prefix;
    std::string_view Folded;
    std::size_t Index;

    bool operator<(const SortKey& b) const
    {
        if (Prefix != b.Prefix)
            return Prefix < b.Prefix;
        if (const int c = Folded.compare(b.Folded); c != 0)
            return c < 0;
        return Index < b.Index;
    }
};

}  // namespace

void SortNames(std::vector<std::string>& names)
{
    // Same order as a stable exchange sort on strictly-below, in O(n log n), on keys that
    // decide most comparisons by one number; the strings themselves move once, at the end.
    const std::size_t n = names.size();
    std::string folded;
    for (const auto& name : names)
        folded += name;
    folded = FoldedAscii(folded);
    std::vector<SortKey> keys;
    keys.reserve(n);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view f = std::string_view(folded).substr(offset, names[i].size());
        offset += names[i].size();
        // A shorter name is padded with zero bytes; where that meets a real zero byte the
        // prefixes tie and the whole comparison decides.
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < 8; ++k)
            prefix = (prefix << 8) | (k < f.size() ? static_cast<unsigned char>(f[k]) : 0u);
        keys.push_back({prefix, f, i});
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> out;
    out.reserve(n);
    for (const auto& k : keys)
        out.push_back(std::move(names[k.Index]));
    names = std::move(out);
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
    const TicFilter filter(Shared.FilterSettings);
    fs::OpenDirectory dir;
    const int fd = dir.Fd();
    // One pass over the directory serves both searches: the "*.tic" search finds exactly
    // the entries of the "*.*" search that match the pattern. Without a filter stage the
    // entry just found is all there is to know: no stat per tic.
    std::vector<std::string> entries;
    TicScan scan = ScanTics(
        dir,
        [&entries](const fs::FoundEntry& e) {
            if (e.IsDirectory)
                entries.push_back(e.Name + "/");
        },
        filter.LooksAtTics()
            ? std::function<bool(const fs::FoundEntry&)>(
                  [&filter, fd](const fs::FoundEntry& e) { return filter.Accept(fd, e); })
            : nullptr);
    SortNames(entries);
    if (scan.AnyEntry)
        entries.push_back(SeparatorLine);

    std::vector<std::string> tics = std::move(scan.Accepted);
    SortNames(tics);
    TicCount = static_cast<int>(tics.size());
    entries.reserve(entries.size() + tics.size() + 8);
    entries.insert(entries.end(), std::make_move_iterator(tics.begin()),
                   std::make_move_iterator(tics.end()));
    if (scan.AnyTic)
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

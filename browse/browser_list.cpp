#include "browse/browser_list.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/fs.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "browse/tic_scan.h"
#include "settings/tic_filter.h"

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
    // The order of a stable exchange sort on strictly-below, in linear time for most lists.
    // A name's first eight folded bytes, read as a big-endian number (a shorter name padded
    // with zero bytes), order the names by a stable radix sort, a byte at a time; only the
    // names that agree there are then compared whole, A-Z folded, every other byte unsigned
    // (CompareFoldingAscii), in a stable sort of their run. The strings move once, at the
    // end, in place.
    struct Key {
        std::uint64_t Prefix;
        std::size_t Index;
    };
    const std::size_t n = names.size();
    std::vector<Key> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = names[i];
        const std::size_t m = std::min<std::size_t>(name.size(), 8);
        std::uint64_t prefix = 0;
        for (std::size_t k = 0; k < m; ++k) {
            auto c = static_cast<unsigned char>(name[k]);
            if (c >= 'A' && c <= 'Z')
                c = static_cast<unsigned char>(c + 32);
            prefix = (prefix << 8) | c;
        }
        keys[i] = {m == 0 ? 0 : prefix << (8 * (8 - m)), i};
    }
    std::vector<Key> spare(n);
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const Key& k : keys)
            ++start[((k.Prefix >> shift) & 0xFF) + 1];
        // A byte that all names share orders nothing.
        if (std::find(start.begin() + 1, start.end(), n) != start.end())
            continue;
        for (std::size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (const Key& k : keys)
            spare[start[(k.Prefix >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first + 1;
        while (last < n && keys[last].Prefix == keys[first].Prefix)
            ++last;
        if (last - first > 1) {
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(first),
                             keys.begin() + static_cast<std::ptrdiff_t>(last),
                             [&names](const Key& a, const Key& b) {
                                 return CompareFoldingAscii(names[a.Index], names[b.Index]) < 0;
                             });
        }
        first = last;
    }
    // Place j takes the name at keys[j].Index: follow each cycle of that permutation,
    // marking the places done, with no second array of names.
    for (std::size_t i = 0; i < n; ++i) {
        if (keys[i].Index == i)
            continue;
        std::string held = std::move(names[i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = keys[j].Index;
            keys[j].Index = j;
            if (from == i) {
                names[j] = std::move(held);
                break;
            }
            names[j] = std::move(names[from]);
            j = from;
        }
    }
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

std::atomic<unsigned> DirectoryListings{0};

DirectoryListing ListOpenDirectory(fs::OpenDirectory& dir, const FilterSettings& settings)
{
    DirectoryListings.fetch_add(1);
    const TicFilter filter(settings);
    const int fd = dir.Fd();
    // One pass over the directory serves both searches: the "*.tic" search finds exactly
    // the entries of the "*.*" search that match the pattern. Without a filter stage the
    // entry just found is all there is to know: no stat per tic.
    std::vector<std::string> directories;
    TicScan scan = ScanTics(
        dir,
        [&directories](const fs::FoundEntry& e) {
            if (e.IsDirectory)
                directories.push_back(e.Name + "/");
        },
        filter.LooksAtTics()
            ? std::function<bool(const fs::FoundEntry&)>(
                  [&filter, fd](const fs::FoundEntry& e) { return filter.Accept(fd, e); })
            : nullptr);
    SortNames(directories);
    if (scan.AnyEntry)
        directories.push_back(SeparatorLine);

    // The tics, most of a big listing, stay where the scan put them: the few directories
    // go in front of them, rather than every tic into a fresh array.
    DirectoryListing listing;
    listing.Entries = std::move(scan.Accepted);
    SortNames(listing.Entries);
    listing.TicCount = static_cast<int>(listing.Entries.size());
    listing.Entries.reserve(listing.Entries.size() + directories.size() + 8);
    listing.Entries.insert(listing.Entries.begin(), std::make_move_iterator(directories.begin()),
                           std::make_move_iterator(directories.end()));
    if (scan.AnyTic)
        listing.Entries.push_back(SeparatorLine);
    return listing;
}

void AppendRoots(std::vector<std::string>& entries)
{
    for (auto& root : fs::Roots())
        entries.push_back(std::move(root));
}

std::vector<std::string> BrowserList::ListDirectory()
{
    fs::OpenDirectory dir;
    DirectoryListing listing = ListOpenDirectory(dir, Shared.FilterSettings);
    TicCount = listing.TicCount;
    AppendRoots(listing.Entries);
    return std::move(listing.Entries);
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

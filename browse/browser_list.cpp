#include "browse/browser_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <thread>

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

namespace {

struct SortKey {
    std::uint64_t Prefix;
    std::size_t Index;
};

// A name's first eight folded bytes, read as a big-endian number (a shorter name padded
// with zero bytes).
std::uint64_t PrefixOf(const std::string& name)
{
    const std::size_t m = std::min<std::size_t>(name.size(), 8);
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < m; ++k) {
        auto c = static_cast<unsigned char>(name[k]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        prefix = (prefix << 8) | c;
    }
    return m == 0 ? 0 : prefix << (8 * (8 - m));
}

// The keys of names[first, last) in the order of a stable sort of those names: a stable
// radix sort on the prefixes, a byte at a time; only the names that agree there are then
// compared whole, A-Z folded, every other byte unsigned (CompareFoldingAscii), in a stable
// sort of their run.
std::vector<SortKey> SortedKeys(const std::vector<std::string>& names, std::size_t first,
                                std::size_t last)
{
    const std::size_t n = last - first;
    std::vector<SortKey> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i] = {PrefixOf(names[first + i]), first + i};
    std::vector<SortKey> spare(n);
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (const SortKey& k : keys)
            ++start[((k.Prefix >> shift) & 0xFF) + 1];
        // A byte that all names share orders nothing.
        if (std::find(start.begin() + 1, start.end(), n) != start.end())
            continue;
        for (std::size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (const SortKey& k : keys)
            spare[start[(k.Prefix >> shift) & 0xFF]++] = k;
        keys.swap(spare);
    }
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && keys[end].Prefix == keys[run].Prefix)
            ++end;
        if (end - run > 1) {
            std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                             keys.begin() + static_cast<std::ptrdiff_t>(end),
                             [&names](const SortKey& a, const SortKey& b) {
                                 return CompareFoldingAscii(names[a.Index], names[b.Index]) < 0;
                             });
        }
        run = end;
    }
    return keys;
}

// Puts names[first, first + keys.size()) in the order of their sorted keys: place first + j
// takes the name at keys[j].Index. Follows each cycle of that permutation, marking the
// places done, with no second array of names.
void PutInPlace(std::vector<std::string>& names, std::size_t first, std::vector<SortKey>& keys)
{
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].Index == first + i)
            continue;
        std::string held = std::move(names[first + i]);
        std::size_t j = i;
        for (;;) {
            const std::size_t from = keys[j].Index;
            keys[j].Index = first + j;
            if (from == first + i) {
                names[first + j] = std::move(held);
                break;
            }
            names[first + j] = std::move(names[from]);
            j = from - first;
        }
    }
}

// Below this many names one thread sorts them all.
constexpr std::size_t kNamesPerSortThread = 4000;
constexpr unsigned kMostSortThreads = 8;

}  // namespace

void SortNames(std::vector<std::string>& names)
{
    // The order of a stable exchange sort on strictly-below, in linear time for most lists.
    const std::size_t n = names.size();
    const unsigned parts = static_cast<unsigned>(std::min<std::size_t>(
        {n / kNamesPerSortThread, fs::UsableProcessors(), kMostSortThreads}));
    if (parts < 2) {
        std::vector<SortKey> keys = SortedKeys(names, 0, n);
        PutInPlace(names, 0, keys);
        return;
    }
    // A large list: its parts sorted on threads of their own, then merged, a tie going
    // to the earlier part, which keeps the sort stable. The merged array's memory is
    // first touched on a thread of its own meanwhile (a fresh page costs some
    // microseconds the first time).
    std::vector<std::vector<SortKey>> sorted(parts);
    std::vector<std::string> merged;
    // Room for what the caller adds next (the listing's directories and separators).
    merged.reserve(names.capacity());
    std::vector<std::thread> threads;
    threads.reserve(parts);
    // Each part is also put in order in place, where it is small enough to be quick, so
    // that the merge reads every part from its start on.
    auto sortPart = [&names, &sorted, n, parts](unsigned p) {
        const std::size_t first = n * p / parts;
        sorted[p] = SortedKeys(names, first, n * (p + 1) / parts);
        PutInPlace(names, first, sorted[p]);
    };
    try {
        threads.emplace_back([&merged, n] { merged.resize(n); });
        for (unsigned p = 1; p < parts; ++p)
            threads.emplace_back(sortPart, p);
    } catch (const std::system_error&) {
        // Fewer threads: what none took is done here.
    }
    sortPart(0);
    for (unsigned p = static_cast<unsigned>(threads.size()); p < parts; ++p)
        sortPart(p);
    for (auto& t : threads)
        t.join();
    if (threads.empty())
        merged.resize(n);
    std::vector<std::size_t> at(parts, 0);
    for (std::size_t out = 0; out < n; ++out) {
        unsigned best = parts;
        for (unsigned p = 0; p < parts; ++p) {
            if (at[p] == sorted[p].size())
                continue;
            if (best == parts) {
                best = p;
                continue;
            }
            const SortKey& a = sorted[p][at[p]];
            const SortKey& b = sorted[best][at[best]];
            // Strictly below only: an equal name of a later part stays behind.
            if (a.Prefix < b.Prefix ||
                (a.Prefix == b.Prefix &&
                 CompareFoldingAscii(names[a.Index], names[b.Index]) < 0))
                best = p;
        }
        merged[out] = std::move(names[sorted[best][at[best]++].Index]);  // in order, per part
    }
    names.swap(merged);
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

DirectoryListing ListOpenDirectory(fs::OpenDirectory& dir, const FilterSettings& settings,
                                   const std::function<void()>& afterReading)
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
    if (afterReading)
        afterReading();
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

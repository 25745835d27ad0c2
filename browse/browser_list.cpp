#include "browse/browser_list.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "base/fs.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "base/work_queue.h"
#include "browse/name_buckets.h"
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
        keys[i] = {NameKey(names[first + i]), first + i};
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

// A part of a list in its order: Names[First, First + Keys.size()), with their keys.
struct SortedPart {
    std::vector<std::string>* Names = nullptr;
    std::size_t First = 0;
    std::vector<SortKey> Keys;
};

// Sorts (*part.Names)[first, last) in place into part.
void SortPart(SortedPart& part, std::vector<std::string>& names, std::size_t first,
              std::size_t last)
{
    part.Names = &names;
    part.First = first;
    part.Keys = SortedKeys(names, first, last);
    PutInPlace(names, first, part.Keys);
}

// Moves the names of the parts, merged, to out[0, total): a tie goes to the earlier part,
// which keeps a stable sort of the parts taken in turn stable. Each part p is read from
// from[p] to before to[p] (its start and end without them).
void MergeParts(std::vector<SortedPart>& parts, std::string* out,
                std::vector<std::size_t> from = {}, const std::vector<std::size_t>& to = {})
{
    const std::size_t count = parts.size();
    std::vector<std::size_t>& at = from;
    at.resize(count, 0);
    auto end = [&parts, &to](std::size_t p) { return to.empty() ? parts[p].Keys.size() : to[p]; };
    auto name = [&parts, &at](std::size_t p) -> std::string& {
        return (*parts[p].Names)[parts[p].First + at[p]];
    };
    for (;;) {
        std::size_t best = count;
        for (std::size_t p = 0; p < count; ++p) {
            if (at[p] == end(p))
                continue;
            if (best == count) {
                best = p;
                continue;
            }
            const std::uint64_t a = parts[p].Keys[at[p]].Prefix;
            const std::uint64_t b = parts[best].Keys[at[best]].Prefix;
            // Strictly below only: an equal name of a later part stays behind.
            if (a < b || (a == b && CompareFoldingAscii(name(p), name(best)) < 0))
                best = p;
        }
        if (best == count)
            return;
        *out++ = std::move(name(best));
        ++at[best];
    }
}

// Below this many names a merge takes one thread.
constexpr std::size_t kNamesPerMergeThread = 40000;

// The merge of MergeParts on up to threads threads for a large list (one merge of 320000
// names takes 12 ms): the key order is cut at names of the largest part, each cut found
// in every part by a binary search, and each thread merges what lies between two cuts
// into its place. A name equal to a cut goes after it in every part, so that the ties
// between parts come out in the parts' order, as in the merge of the whole.
void MergePartsTogether(std::vector<SortedPart>& parts, std::string* out, unsigned threads)
{
    std::size_t total = 0, largest = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        total += parts[p].Keys.size();
        if (parts[p].Keys.size() > parts[largest].Keys.size())
            largest = p;
    }
    const std::size_t count = std::min<std::size_t>(threads, total / kNamesPerMergeThread);
    if (count < 2 || parts.empty()) {
        MergeParts(parts, out);
        return;
    }
    // cuts[k][p]: where the k-th share begins in part p; the last share ends at each end.
    std::vector<std::vector<std::size_t>> cuts(count + 1, std::vector<std::size_t>(parts.size()));
    for (std::size_t p = 0; p < parts.size(); ++p)
        cuts[count][p] = parts[p].Keys.size();
    const SortedPart& big = parts[largest];
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t i = big.Keys.size() * k / count;
        const std::uint64_t prefix = big.Keys[i].Prefix;
        const std::string& cut = (*big.Names)[big.First + i];
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const SortedPart& part = parts[p];
            // The first name of the part not below the cut (the earlier cuts are not
            // above it, so the search starts at the last one).
            std::size_t lo = cuts[k - 1][p], hi = part.Keys.size();
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const std::uint64_t a = part.Keys[mid].Prefix;
                if (a < prefix ||
                    (a == prefix && CompareFoldingAscii((*part.Names)[part.First + mid], cut) < 0))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            cuts[k][p] = lo;
        }
    }
    std::vector<std::function<void()>> tasks;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t at = 0;
        for (std::size_t p = 0; p < parts.size(); ++p)
            at += cuts[k][p];
        tasks.emplace_back(
            [&parts, &cuts, out, at, k] { MergeParts(parts, out + at, cuts[k], cuts[k + 1]); });
    }
    fs::RunTogether(tasks);
}

// Below this many names one thread sorts them all.
constexpr std::size_t kNamesPerSortThread = 4000;
constexpr unsigned kMostSortThreads = 8;

}  // namespace

void SortNames(std::vector<std::string>& names, unsigned threads)
{
    // The order of a stable exchange sort on strictly-below, in linear time for most lists.
    const std::size_t n = names.size();
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(
        {n / kNamesPerSortThread, threads != 0 ? threads : fs::UsableProcessors(),
         kMostSortThreads}));
    if (count < 2) {
        std::vector<SortKey> keys = SortedKeys(names, 0, n);
        PutInPlace(names, 0, keys);
        return;
    }
    // A large list: its parts sorted on threads of their own, then merged. The merged
    // array's memory is first touched on a thread of its own meanwhile (a fresh page
    // costs some microseconds the first time).
    std::vector<SortedPart> parts(count);
    std::vector<std::string> merged;
    // Room for what the caller adds next (the listing's directories and separators).
    merged.reserve(names.capacity());
    std::vector<std::function<void()>> tasks;
    for (unsigned p = 0; p < count; ++p) {
        tasks.emplace_back([&names, &parts, n, count, p] {
            SortPart(parts[p], names, n * p / count, n * (p + 1) / count);
        });
    }
    tasks.emplace_back([&merged, n] { merged.resize(n); });
    fs::RunTogether(tasks);
    MergePartsTogether(parts, merged.data(), count);
    names.swap(merged);
}

Activation ActivateEntry(SharedState& shared, const std::string& text)
{
    switch (ClassifyEntry(text)) {
        case EntryKind::Separator: return Activation::Nothing;
        case EntryKind::Tic: return Activation::OpenTic;
        case EntryKind::Drive:
        case EntryKind::Directory:
            shared.Directory.Enter(text);
            shared.DirectoryChanged.fetch_add(1);
            shared.PendingRefresh.fetch_add(1);
            return Activation::DirectoryEntered;
    }
    return Activation::Nothing;
}

namespace {

// How the listing of these parts begins, from each one's directories and first tics.
template <typename Part>
void GiveEarly(const std::vector<Part>& parts, std::size_t earlyTics,
               const std::function<void(EarlyListing&&)>& early)
{
    std::size_t ticCount = 0;
    bool anyEntry = false;
    std::vector<std::string> directories;
    std::vector<FirstNames::Name> first;
    for (const Part& part : parts) {
        ticCount += part.TicCount;
        anyEntry = anyEntry || part.AnyEntry;
        directories.insert(directories.end(), part.Directories.begin(), part.Directories.end());
        first.insert(first.end(), part.First.begin(), part.First.end());
    }
    if (ticCount <= earlyTics)
        return;
    // Stable, so that names equal but for letter case keep the parts' order.
    std::stable_sort(first.begin(), first.end(), FirstNames::InListOrder);
    first.resize(std::min(first.size(), earlyTics));
    SortNames(directories, 1);
    EarlyListing given;
    given.Entries = std::move(directories);
    if (anyEntry)
        given.Entries.push_back(SeparatorLine);
    for (const FirstNames::Name& name : first)
        given.Entries.emplace_back(name.Text);
    given.TicCount = static_cast<int>(ticCount);
    early(std::move(given));
}

// For a large directory read in ranges, without a filter stage or with one that needs
// the tics' status alone (byStatus): each range's reader also sorts out its directories
// and tics and sorts the tics, and the parts are merged; the same listing as the one pass
// gives, with next to nothing left for one thread to do. With byStatus each range's tics
// are cut into pieces that helpers with descriptor tables of their own take, a status
// call per tic there (on the shared table every call would take the directory's
// reference in turn), and sort what they accept.
// Without byStatus, and asked for earlyTics, the beginning of the listing is given early
// once every range has been looked at once, before the names are put in order.
std::optional<DirectoryListing> ListInRanges(
    fs::OpenDirectory& dir, const TicFilter* byStatus, std::size_t earlyTics = 0,
    const std::function<void(EarlyListing&&)>& early = nullptr)
{
    struct Part {
        std::vector<std::string> Tics;
        std::vector<std::string> Directories;
        bool AnyEntry = false;
        bool AnyTic = false;
        std::vector<SortedPart> Sorted;
        BucketedNames Bucketed;
        // For the listing given early.
        std::size_t TicCount = 0;
        std::vector<FirstNames::Name> First;
    };
    if (byStatus || !early)
        earlyTics = 0;
    const std::size_t count = dir.Ranges();
    if (count == 0)
        return std::nullopt;
    // The directory's size, read once: what its entries may number.
    const std::size_t hint = dir.EntriesHint();
    std::vector<Part> parts(count);
    for (Part& part : parts)
        part.Bucketed = BucketedNames(BucketedNames::BitsFor(hint * 2 / 3));
    // Enough pieces for every processor to take one, but not many more parts than ranges:
    // the merge looks at every part for every name.
    const std::size_t pieces =
        (std::min<std::size_t>(fs::UsableProcessors(), 2 * count) + count - 1) / count;
    // The listing's array, its memory first touched on a thread of its own while the
    // ranges are read (a fresh page costs some microseconds the first time): room for
    // about as many entries as the directory's size suggests.
    DirectoryListing listing;
    std::thread toucher;
    try {
        toucher = std::thread([&listing, hint] {
            listing.Entries.reserve(hint);
            listing.Entries.resize(hint * 2 / 3);
        });
    } catch (const std::system_error&) {
    }
    // Joined however the reading ends, a throw of the ranges' work included.
    struct Joiner {
        std::thread& Thread;
        ~Joiner()
        {
            if (Thread.joinable())
                Thread.join();
        }
    } joiner{toucher};
    // After the parts its batches fill, so that it is finished first.
    const int fd = dir.Fd();
    WorkQueue queue(fd);
    // The ranges not yet looked at for the listing given early.
    std::atomic<std::size_t> unseen{count};
    const bool read =
        dir.ReadRanges([&parts, &queue, &unseen, &early, byStatus, pieces, fd, earlyTics](
                           std::size_t range, const fs::RangeEntries& entries) {
            Part& part = parts[range];
            part.AnyEntry = !entries.empty();
            if (earlyTics != 0) {
                // A first pass for the beginning of the listing, which the last range
                // looked at gives; then the tics marked in it are bucketed.
                std::vector<std::uint64_t> tics((entries.size() + 63) / 64, 0);
                FirstNames first(earlyTics);
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    const fs::EntryView e = entries[i];
                    if (e.IsDirectory)
                        part.Directories.push_back(std::string(e.Name) + "/");
                    if (fs::MatchesTicPattern(e.Name)) {
                        tics[i / 64] |= std::uint64_t{1} << (i % 64);
                        ++part.TicCount;
                        first.Offer(NameKey(e.Name), e.Name, i);
                    }
                }
                part.First = first.Take();
                if (unseen.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    GiveEarly(parts, earlyTics, early);
                part.Bucketed.Add(entries, [&tics](const fs::EntryView&, std::size_t i) {
                    return (tics[i / 64] >> (i % 64) & 1) != 0;
                });
                part.AnyTic = part.Bucketed.Count() != 0;
                return;
            }
            if (!byStatus) {
                // The names stay where the range read them until they take their places
                // in the listing.
                part.Bucketed.Add(entries, [&part](const fs::EntryView& e, std::size_t) {
                    if (e.IsDirectory)
                        part.Directories.push_back(std::string(e.Name) + "/");
                    return fs::MatchesTicPattern(e.Name);
                });
                part.AnyTic = part.Bucketed.Count() != 0;
                return;
            }
            part.Tics.reserve(entries.size());
            for (const fs::EntryView& e : entries) {
                if (e.IsDirectory)
                    part.Directories.push_back(std::string(e.Name) + "/");
                if (fs::MatchesTicPattern(e.Name)) {
                    part.AnyTic = true;
                    part.Tics.emplace_back(e.Name);
                }
            }
            const std::size_t n = part.Tics.size();
            part.Sorted.resize(pieces);
            for (std::size_t p = 0; p < pieces; ++p) {
                queue.Add(
                    [&part, byStatus, fd, p, first = n * p / pieces, last = n * (p + 1) / pieces] {
                        std::size_t kept = first;
                        for (std::size_t i = first; i < last; ++i) {
                            if (byStatus->AcceptByStatus(fd, part.Tics[i])) {
                                if (kept != i)
                                    part.Tics[kept] = std::move(part.Tics[i]);
                                ++kept;
                            }
                        }
                        SortPart(part.Sorted[p], part.Tics, first, kept);
                    });
            }
        });
    queue.Finish();
    if (toucher.joinable())
        toucher.join();
    // A range that could not be read whole, even in one pass: the listing's own one pass
    // reads the directory again, and reports what fails there.
    if (!read)
        return std::nullopt;

    std::vector<std::string> directories;
    std::vector<SortedPart> tics;
    bool anyEntry = false, anyTic = false;
    std::size_t ticCount = 0;
    for (Part& part : parts) {
        anyEntry = anyEntry || part.AnyEntry;
        anyTic = anyTic || part.AnyTic;
        for (auto& d : part.Directories)
            directories.push_back(std::move(d));
        for (SortedPart& sorted : part.Sorted) {
            ticCount += sorted.Keys.size();
            tics.push_back(std::move(sorted));
        }
        ticCount += part.Bucketed.Count();
    }
    SortNames(directories);
    const std::size_t front = directories.size() + (anyEntry ? 1 : 0);
    listing.Entries.resize(front + ticCount);
    std::move(directories.begin(), directories.end(), listing.Entries.begin());
    if (anyEntry)
        listing.Entries[directories.size()] = SeparatorLine;
    if (byStatus) {
        MergePartsTogether(tics, listing.Entries.data() + front, dir.Threads());
    } else {
        std::vector<BucketedNames*> bucketed;
        for (Part& part : parts)
            bucketed.push_back(&part.Bucketed);
        std::string* out = listing.Entries.data() + front;
        PlaceBucketed(bucketed, dir.Threads(),
                      [out](std::size_t at, const BucketedNames::Name* names, std::size_t n) {
                          for (std::size_t k = 0; k < n; ++k)
                              out[at + k].assign(names[k].Text(), names[k].Length);
                      });
    }
    listing.TicCount = static_cast<int>(ticCount);
    if (anyTic)
        listing.Entries.push_back(SeparatorLine);
    // A directory that once held many more names keeps its size: room made for them
    // is given back.
    if (listing.Entries.capacity() > 2 * listing.Entries.size() + 4096)
        listing.Entries.shrink_to_fit();
    listing.Leftovers = std::make_shared<std::pair<std::vector<Part>, std::vector<SortedPart>>>(
        std::move(parts), std::move(tics));
    return listing;
}

}  // namespace

DirectoryListing ListOpenDirectory(fs::OpenDirectory& dir, const FilterSettings& settings,
                                   std::size_t earlyTics,
                                   const std::function<void(EarlyListing&&)>& early)
{
    const fs::Instant began = fs::ChangeClockNow();
    const TicFilter filter(settings);
    // A filter that reads no tic reads the directory as fast as it can be read, in ranges
    // where it can: the tics' status calls come after, on every processor. Reading the
    // tics, the one pass serves their reads as the names come in.
    if (!filter.ReadsTics()) {
        if (std::optional<DirectoryListing> listing =
                ListInRanges(dir, filter.LooksAtTics() ? &filter : nullptr, earlyTics, early)) {
            listing->ListedAt = began;
            return std::move(*listing);
        }
    }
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
        filter.LooksAtTics() ? std::function<bool(const fs::FoundEntry&, fs::EntryBuffer&)>(
                                   [&filter, fd](const fs::FoundEntry& e, fs::EntryBuffer& buffer) {
                                       return filter.Accept(fd, e, buffer);
                                   })
                             : nullptr);
    SortNames(directories);
    if (scan.AnyEntry)
        directories.push_back(SeparatorLine);

    // The tics, most of a big listing, stay where the scan put them: the few directories
    // go in front of them, rather than every tic into a fresh array.
    DirectoryListing listing;
    listing.Entries = std::move(scan.Accepted);
    SortNames(listing.Entries, dir.Threads());
    listing.TicCount = static_cast<int>(listing.Entries.size());
    listing.ReadError = scan.ReadError;
    listing.ListedAt = began;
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
    fs::OpenDirectory dir(shared_.Directory.Fd());
    shared_.DirectoryListings.fetch_add(1);
    DirectoryListing listing = ListOpenDirectory(dir, shared_.FilterSettings);
    TicCount = listing.TicCount;
    ReadError = listing.ReadError;
    ListedAt = listing.ListedAt;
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
        // A name inside the directory listed, never a path: nothing outside it goes, and
        // nothing that came after the listing.
        const int dirFd = shared_.Directory.Fd();
        if (fs::DeleteUnchangedSince(dirFd, text, ListedAt, shared_.OwnDeletions) ==
            fs::DeleteOutcome::Changed) {
            shared_.PendingRefresh.fetch_add(1);
            continue;
        }
        // Reporting a delete that did not happen would hide the tic until the next
        // rebuild; a tic that is still there stays listed.
        if (fs::Exists(dirFd, text))
            continue;
        --TicCount;
        removed.push_back(i);
    }
    return removed;
}

}  // namespace brindle

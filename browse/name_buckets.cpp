#include "browse/name_buckets.h"

#include <array>

#include "base/text.h"

namespace brindle {
namespace {

// Below this many names their placing takes one thread.
constexpr std::size_t kNamesPerPlaceThread = 8000;

// Sorts the n names of one bucket stably: by their keys, a byte at a time from the last
// (the bytes all of them share cost a count each), then the names that share a key by
// CompareFoldingAscii. Uses spare, room for n more; returns where the sorted names are
// (names or spare).
const BucketedNames::Name* SortBucket(BucketedNames::Name* names, BucketedNames::Name* spare,
                                      std::size_t n)
{
    using Name = BucketedNames::Name;
    auto before = [](const Name& x, const Name& y) {
        return x.Key != y.Key ? x.Key < y.Key : CompareFoldingAscii(x.View(), y.View()) < 0;
    };
    constexpr std::size_t kFew = 24;
    if (n <= kFew) {
        // Insertion, which keeps equals in their order.
        for (std::size_t i = 1; i < n; ++i) {
            const Name held = names[i];
            std::size_t j = i;
            for (; j > 0 && before(held, names[j - 1]); --j)
                names[j] = names[j - 1];
            names[j] = held;
        }
        return names;
    }
    Name* from = names;
    Name* to = spare;
    for (unsigned shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> start{};
        for (std::size_t i = 0; i < n; ++i)
            ++start[((from[i].Key >> shift) & 0xFF) + 1];
        // A byte that all the names share orders nothing.
        if (std::find(start.begin() + 1, start.end(), n) != start.end())
            continue;
        for (std::size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (std::size_t i = 0; i < n; ++i)
            to[start[(from[i].Key >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    for (std::size_t run = 0; run < n;) {
        std::size_t end = run + 1;
        while (end < n && from[end].Key == from[run].Key)
            ++end;
        if (end - run > 1)
            std::stable_sort(from + run, from + end, before);
        run = end;
    }
    return from;
}

}  // namespace

void BucketedNames::Rebucket(unsigned skip)
{
    if (names_.empty())
        return;
    const std::vector<Name> kept(names_);
    Bucket(kept, skip);
}

unsigned BucketedNames::SharedBytes(const std::vector<BucketedNames*>& parts)
{
    std::uint64_t every = ~std::uint64_t{0}, some = 0;
    for (const BucketedNames* part : parts) {
        every &= part->every_;
        some |= part->some_;
    }
    const std::uint64_t differ = every ^ some;
    unsigned shared = 0;
    while (shared < kMostSkipped && (differ >> (56 - 8 * shared) & 0xFF) == 0)
        ++shared;
    return shared;
}

void BucketedNames::Bucket(const std::vector<Name>& kept, unsigned skip)
{
    if (kept.empty())
        return;
    const std::size_t buckets = Buckets();
    starts_.assign(buckets + 1, 0);
    for (const Name& n : kept)
        ++starts_[BucketOf(n.Key, skip) + 1];
    for (std::size_t b = 1; b <= buckets; ++b)
        starts_[b] += starts_[b - 1];
    std::vector<std::uint32_t> at(starts_.begin(), starts_.end() - 1);
    for (const Name& n : kept)
        names_[at[BucketOf(n.Key, skip)]++] = n;
}

void PlaceBucketed(
    const std::vector<BucketedNames*>& parts, unsigned threads,
    const std::function<void(std::size_t at, const BucketedNames::Name* names, std::size_t n)>& put)
{
    if (parts.empty())
        return;
    // Every part has the same buckets.
    const std::size_t buckets = parts.front()->Buckets();
    // Names that all begin alike (the same two letters, say) would fill a few buckets
    // only: bucketed again past what they share, each part on a thread of its own.
    if (const unsigned skip = BucketedNames::SharedBytes(parts)) {
        std::vector<std::function<void()>> again;
        for (BucketedNames* part : parts)
            again.emplace_back([part, skip] { part->Rebucket(skip); });
        fs::RunTogether(again);
    }
    // Where each bucket begins in out: the sum of where it begins in every part.
    std::vector<std::uint32_t> starts(buckets + 1, 0);
    std::size_t total = 0;
    for (BucketedNames* part : parts) {
        if (part->Count() == 0)
            continue;
        total += part->Count();
        const std::uint32_t* own = part->Starts();
        for (std::size_t b = 0; b <= buckets; ++b)
            starts[b] += own[b];
    }
    auto place = [&parts, &starts, &put](std::size_t firstBucket, std::size_t endBucket) {
        std::size_t most = 0;
        for (std::size_t b = firstBucket; b < endBucket; ++b)
            most = std::max<std::size_t>(most, starts[b + 1] - starts[b]);
        // Room for the largest bucket, twice, taken once.
        std::vector<BucketedNames::Name> room(2 * most);
        for (std::size_t b = firstBucket; b < endBucket; ++b) {
            const std::size_t n = starts[b + 1] - starts[b];
            if (n == 0)
                continue;
            BucketedNames::Name* at = room.data();
            for (BucketedNames* part : parts) {
                const std::size_t m = part->CountIn(b);
                at = std::copy(part->Begin(b), part->Begin(b) + m, at);
            }
            put(starts[b], SortBucket(room.data(), room.data() + n, n), n);
        }
    };
    const std::size_t count = std::max<std::size_t>(
        1, std::min<std::size_t>(threads != 0 ? threads : 1, total / kNamesPerPlaceThread));
    // Spans of buckets with about the same number of names each.
    std::vector<std::size_t> bounds(count + 1, buckets);
    bounds[0] = 0;
    for (std::size_t t = 1; t < count; ++t) {
        const auto goal = static_cast<std::uint32_t>(total * t / count);
        const std::size_t to = static_cast<std::size_t>(
            std::lower_bound(starts.begin() + static_cast<std::ptrdiff_t>(bounds[t - 1]),
                             starts.end() - 1, goal) -
            starts.begin());
        bounds[t] = std::min(buckets, std::max(to, bounds[t - 1]));
    }
    std::vector<std::function<void()>> tasks;
    for (std::size_t t = 0; t < count; ++t)
        tasks.emplace_back([&place, &bounds, t] { place(bounds[t], bounds[t + 1]); });
    fs::RunTogether(tasks);
}

}  // namespace brindle

#pragma once

// The names of a directory read in ranges, put in list order on every core: each range's
// reader buckets the names it keeps as it ends, and the buckets, sorted, are then handed
// out in order. Used by the listing and the check.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "base/fs.h"
#include "base/text.h"

namespace brindle {

// A name's first eight folded bytes (A-Z as a-z), read as a big-endian number, a shorter
// name padded with zero bytes: names in this order are in SortNames' order.
inline std::uint64_t NameKey(std::string_view name)
{
    const std::size_t m = std::min<std::size_t>(name.size(), 8);
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < m; ++k) {
        auto c = static_cast<unsigned char>(name[k]);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<unsigned char>(c + 32);
        key = (key << 8) | c;
    }
    return m == 0 ? 0 : key << (8 * (8 - m));
}

// The names of one part of a directory read in ranges, bucketed by up to two bytes of
// their keys (the first, or the first after those that every name shares), in the part's
// order within each bucket: the buckets of all parts, taken in turn and each sorted
// stably, give the order of a stable sort of the parts' names one after another.
class BucketedNames {
public:
    static constexpr unsigned kFewestBits = 8, kMostBits = 16;
    // The most leading bytes that buckets skip: two are left to bucket by.
    static constexpr unsigned kMostSkipped = 6;

    // A name of a tic's usual length is held here, so that its placing reads nothing
    // else; a longer one stays where the directory's reading put it.
    struct Name {
        static constexpr std::size_t kHeld = 16;
        std::uint64_t Key;
        std::uint32_t Length;
        bool Regular;  // a regular file by its entry's type
        union {
            char Held[kHeld];
            const char* Elsewhere;
        };
        Name() = default;
        Name(std::uint64_t key, std::string_view name, bool regular = false)
            : Key(key), Length(static_cast<std::uint32_t>(name.size())), Regular(regular)
        {
            if (name.size() <= kHeld)
                std::memcpy(Held, name.data(), name.size());
            else
                Elsewhere = name.data();
        }
        const char* Text() const { return Length <= kHeld ? Held : Elsewhere; }
        std::string_view View() const { return {Text(), Length}; }
    };

    // Bucketed by bits bits of the keys: the same for every part placed together.
    explicit BucketedNames(unsigned bits = kMostBits) : bits_(bits) {}
    // The bits for parts of about names names in all: buckets of some names each, their
    // counts few enough to be made quickly for a small directory.
    static unsigned BitsFor(std::size_t names)
    {
        unsigned bits = kFewestBits;
        while (bits < kMostBits && (std::size_t{8} << bits) < names)
            ++bits;
        return bits;
    }
    unsigned Bits() const { return bits_; }
    std::size_t Buckets() const { return std::size_t{1} << bits_; }

    // Keeps the entries e that keep(e, i) accepts, i the place of e among them. The
    // entries' names must outlive the placing.
    template <typename Keep>
    void Add(const fs::RangeEntries& entries, Keep keep)
    {
        // Two passes over the entries, each name's key made in both, rather than the
        // names copied to an array of their own first: a page of fresh memory costs
        // more than the keys of the names it would hold. The first pass marks what keep
        // accepts (once: it may do more than answer) and counts the buckets.
        std::vector<std::uint64_t> kept((entries.size() + 63) / 64, 0);
        starts_.assign(Buckets() + 1, 0);
        std::size_t count = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const fs::EntryView e = entries[i];
            if (keep(e, i)) {
                kept[i / 64] |= std::uint64_t{1} << (i % 64);
                const std::uint64_t key = NameKey(e.Name);
                every_ &= key;
                some_ |= key;
                ++starts_[BucketOf(key, 0) + 1];
                ++count;
            }
        }
        if (count == 0) {
            starts_.clear();
            return;
        }
        for (std::size_t b = 1; b < starts_.size(); ++b)
            starts_[b] += starts_[b - 1];
        names_.resize(count);
        std::vector<std::uint32_t> at(starts_.begin(), starts_.end() - 1);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (kept[i / 64] >> (i % 64) & 1) {
                const fs::EntryView e = entries[i];
                const std::uint64_t key = NameKey(e.Name);
                names_[at[BucketOf(key, 0)]++] = Name(key, e.Name, e.IsRegular);
            }
        }
    }

    std::size_t Count() const { return names_.size(); }
    std::size_t CountIn(std::size_t bucket) const
    {
        return names_.empty() ? 0 : starts_[bucket + 1] - starts_[bucket];
    }
    const Name* Begin(std::size_t bucket) const { return names_.data() + starts_[bucket]; }
    // Where each bucket begins, Buckets() + 1 of them; only once a name is kept.
    const std::uint32_t* Starts() const { return starts_.data(); }

    // Buckets the names again by the bits after their first skip bytes.
    void Rebucket(unsigned skip);
    // The leading bytes of their keys that all the names of these parts share (at most
    // kMostSkipped).
    static unsigned SharedBytes(const std::vector<BucketedNames*>& parts);

private:
    // The bucket of a key whose first skip bytes every name shares.
    std::size_t BucketOf(std::uint64_t key, unsigned skip) const
    {
        return (key << (8 * skip)) >> (64 - bits_);
    }
    // names_ (as long as kept) in the order of their buckets, kept's order within each.
    void Bucket(const std::vector<Name>& kept, unsigned skip);

    std::vector<Name> names_;
    std::vector<std::uint32_t> starts_;  // Buckets() + 1 once a name is kept
    unsigned bits_;
    // The bits set in every name's key, and in some name's.
    std::uint64_t every_ = ~std::uint64_t{0};
    std::uint64_t some_ = 0;
};

// The first names of one part in list order, as many as asked for at most, found in one
// pass without the part being sorted: the first names of the parts together, sorted
// stably part after part, begin as the whole sorted list begins.
class FirstNames {
public:
    struct Name {
        std::uint64_t Key;
        std::string_view Text;
        std::size_t At;  // where in the part, for names equal but for letter case
    };

    explicit FirstNames(std::size_t most) : most_(most) { held_.reserve(most); }

    void Offer(std::uint64_t key, std::string_view text, std::size_t at)
    {
        if (most_ == 0)
            return;
        // Most names come after the last one held, and the key alone says so.
        if (held_.size() == most_ && key > held_.front().Key)
            return;
        const Name name{key, text, at};
        if (held_.size() < most_) {
            held_.push_back(name);
            std::push_heap(held_.begin(), held_.end(), Before);
        } else if (Before(name, held_.front())) {
            std::pop_heap(held_.begin(), held_.end(), Before);
            held_.back() = name;
            std::push_heap(held_.begin(), held_.end(), Before);
        }
    }

    // The names held, in list order; nothing is held after.
    std::vector<Name> Take()
    {
        std::sort_heap(held_.begin(), held_.end(), Before);
        std::vector<Name> taken;
        taken.swap(held_);
        return taken;
    }

    // List order; names equal but for letter case are neither before the other.
    static bool InListOrder(const Name& x, const Name& y)
    {
        return x.Key != y.Key ? x.Key < y.Key : CompareFoldingAscii(x.Text, y.Text) < 0;
    }
    // List order, and among names equal but for letter case the part's.
    static bool Before(const Name& x, const Name& y)
    {
        if (x.Key != y.Key)
            return x.Key < y.Key;
        const int c = CompareFoldingAscii(x.Text, y.Text);
        return c != 0 ? c < 0 : x.At < y.At;
    }

private:
    std::size_t most_;
    std::vector<Name> held_;  // a heap, the last in list order on top
};

// Puts the names of every part in the order of a stable sort (SortNames') of the parts'
// names taken one after another: put(at, names, n) receives the n names that go to
// places at, at + 1, ..., in order; the calls come on up to threads threads at once,
// for places that never overlap.
void PlaceBucketed(const std::vector<BucketedNames*>& parts, unsigned threads,
                   const std::function<void(std::size_t at, const BucketedNames::Name* names,
                                            std::size_t n)>& put);

}  // namespace brindle

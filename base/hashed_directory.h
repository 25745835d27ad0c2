#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fs.h"

namespace brindle::fs {

// A large directory read by several threads at once, each over its own share of the
// directory's order. ext4 keeps a large directory as a tree ordered by the hash of the
// names, and a reader's position in it is the hash of the next entry: a reader set to
// any position reads on from the first name at or after that hash. So the hash space is
// cut into equal ranges, one reader each; what they read, taken range after range, is
// the order one reader would have given.
//
// A reader cannot tell where its first entry stands, only where the one after it does:
// a range that holds no name of its own starts with a later range's first name. Such a
// range is one entry long, and that entry is dropped when any later range holds it too.
class HashedDirectoryRead {
public:
    // Sets up reading the directory open as dirFd (which stays the caller's) in the given
    // number of ranges, or, with 0, in as many as its size and the processors make
    // worth while: each range's own open of the directory, at its position. nullptr
    // where the directory is not one whose order is by hash, when fewer than two ranges
    // would do, or when a range could not be set up; the caller then reads it in one
    // pass. ".." is left out at the root, "." always.
    // With ranges 0, no more ranges than threads (0: as many as processors).
    static std::unique_ptr<HashedDirectoryRead> Open(int dirFd, bool atRoot, unsigned ranges = 0,
                                                     unsigned threads = 0);

    ~HashedDirectoryRead();
    HashedDirectoryRead(const HashedDirectoryRead&) = delete;
    HashedDirectoryRead& operator=(const HashedDirectoryRead&) = delete;

    // Each range's entries, in the directory's order, handed to work on that range's own
    // reader as soon as they are read (so work runs concurrently, once per range, with
    // the range's index); returns once every range is done. A range whose read fails part
    // way is read again in one pass; where that fails too, false, with Error() telling
    // why (work was then given less than the whole directory). False, doing nothing,
    // when it was done before. What work throws is thrown here, once every range is done.
    // Not a stream of entries: a caller that reads the tics as their names come in (the
    // filtered listing, the search) reads in one pass, which serves those reads at once,
    // where the ranges would hold them back until a whole range is read: with a cold
    // cache several times slower.
    using RangeWork = std::function<void(std::size_t range, const RangeEntries& entries)>;
    bool ReadAll(const RangeWork& work);
    std::size_t Ranges() const { return ranges_.size(); }
    // Closes every range's open of the directory still open (a range read is closed at
    // once); what the ranges read stays.
    void CloseDescriptors();
    // The errno of the read that ReadAll could not make, 0 when none failed.
    int Error() const { return error_; }

    using Item = RangeItem;  // At is in the range's Names
    struct Range {
        int Fd = -1;
        std::uint64_t Begin = 0;
        std::uint64_t End = 0;  // first position after the range
        std::vector<char> Names;
        std::vector<Item> Items;
        // True when the range read a single entry, which may then be the next range's.
        bool OneEntry = false;
    };

private:
    HashedDirectoryRead() = default;

    bool atRoot_ = false;
    bool done_ = false;
    int error_ = 0;
    std::vector<Range> ranges_;
};

}  // namespace brindle::fs

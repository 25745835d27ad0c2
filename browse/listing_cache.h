#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "browse/browser_list.h"

namespace brindle {

// The names-only listing of a large directory kept from an earlier start, so that the
// next start can show it at once instead of reading every name again. It is stored
// under the directory's stamp (device, inode, size and both times to the nanosecond)
// and only handed out while the directory's stamp is still exactly that one: a name
// made, removed or renamed moves the stamp, and the old listing is never used again.
// One file a directory in $XDG_CACHE_HOME/brindle (~/.cache/brindle), sixteen at most:
// a directory whose slot another one took is read as if never kept.

// Below this many entries a directory is read in about a millisecond: nothing is kept.
inline constexpr std::size_t kCachedListingEntries = 4096;

// The listing's entries, each ended by a NUL: what is stored, and what a later reading
// is compared with.
std::string ListingPayload(const DirectoryListing& listing);

struct CachedListing {
    DirectoryListing Listing;
    std::uint64_t Sum = 0;  // ListingSum of what it was made from
};

// A check sum over a listing's payload and its count of tics.
std::uint64_t ListingSum(std::string_view payload, int ticCount);

// Whether a listing of the directory open as dirFd may be kept or taken from the cache
// at all: a local file system, times with nanoseconds, and a stamp settled (so that any
// change from now on moves it).
bool ListingCacheUsable(int dirFd, const fs::DirectoryStamp& stamp);

// Where the cache's files are: $XDG_CACHE_HOME/brindle, else ~/.cache/brindle; empty when
// there is no such place. Read from the environment: ask once, on the thread that may
// change the environment, and hand the answer to the functions below.
std::string ListingCacheDirectory();

// The listing kept in cacheDirectory under exactly this stamp; nullopt when there is
// none, or when what is there is not whole (a check sum over it, its counts, no empty
// entry).
std::optional<CachedListing> LoadCachedListing(const std::string& cacheDirectory,
                                               const fs::DirectoryStamp& stamp);

// Keeps payload (from ListingPayload) as the listing of the directory with this stamp,
// replacing the file whole. False when it could not be written.
bool SaveCachedListing(const std::string& cacheDirectory, const fs::DirectoryStamp& stamp,
                       const std::string& payload, int ticCount);

// Removes what is kept under this stamp (and nothing kept for another directory).
void ForgetCachedListing(const std::string& cacheDirectory, const fs::DirectoryStamp& stamp);

}  // namespace brindle

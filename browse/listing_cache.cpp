#include "browse/listing_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace brindle {
namespace {

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "1.0"
#endif

constexpr char kMagic[8] = {'B', 'R', 'N', 'D', 'L', 'S', 'T', '\n'};
// Moved on whenever the listing's order or its entries' form changes; the program's
// version is in the header as well.
constexpr std::uint32_t kFormat = 1;
constexpr std::string_view kProgram = BRINDLE_VERSION;
constexpr unsigned kSlots = 16;
// Far beyond any directory's listing (4 million names of 16 bytes).
constexpr std::uint64_t kMostBytes = std::uint64_t{64} << 20;

struct Header {
    char Magic[8];
    char Program[16];
    std::uint32_t Format;
    std::uint32_t TicCount;
    std::uint64_t Entries;
    std::uint64_t PayloadBytes;
    std::uint64_t Sum;
    std::uint64_t Device;
    std::uint64_t Inode;
    std::int64_t Size;
    std::int64_t ModifiedSeconds;
    std::int64_t ModifiedNanoseconds;
    std::int64_t ChangedSeconds;
    std::int64_t ChangedNanoseconds;
};

bool SameStamp(const Header& h, const fs::DirectoryStamp& s)
{
    return h.Device == s.Device && h.Inode == s.Inode && h.Size == s.Size &&
           h.ModifiedSeconds == s.ModifiedSeconds &&
           h.ModifiedNanoseconds == s.ModifiedNanoseconds &&
           h.ChangedSeconds == s.ChangedSeconds && h.ChangedNanoseconds == s.ChangedNanoseconds;
}

// Eight bytes a step: a few tens of microseconds for a listing of 32000 names.
}  // namespace

std::uint64_t ListingSum(std::string_view bytes, int ticCount)
{
    std::uint64_t h = (0x9E3779B97F4A7C15ULL ^ bytes.size()) + static_cast<std::uint64_t>(ticCount) * 0x2545F4914F6CDD1DULL;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
    }
    for (; i < bytes.size(); ++i) {
        h = (h ^ static_cast<unsigned char>(bytes[i])) * 0xC4CEB9FE1A85EC53ULL;
        h ^= h >> 29;
    }
    return h;
}

namespace {

std::string SlotPath(const fs::DirectoryStamp& stamp)
{
    const std::uint64_t mixed = (stamp.Device * 0x9E3779B97F4A7C15ULL) ^ stamp.Inode;
    const unsigned slot = static_cast<unsigned>((mixed ^ (mixed >> 29)) % kSlots);
    return ListingCacheDirectory() + "/listing-" + std::to_string(slot);
}

}  // namespace

std::string ListingCacheDirectory()
{
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/brindle";
    const std::string home = fs::HomeDirectory();
    if (home.empty())
        return {};
    return home + "/.cache/brindle";
}

std::string ListingPayload(const DirectoryListing& listing)
{
    std::size_t bytes = 0;
    for (const std::string& e : listing.Entries)
        bytes += e.size() + 1;
    std::string payload;
    payload.reserve(bytes);
    for (const std::string& e : listing.Entries) {
        payload += e;
        payload += '\0';
    }
    return payload;
}

bool ListingCacheUsable(int dirFd, const fs::DirectoryStamp& stamp)
{
    // Times in whole seconds tell too little; a network file system's status may be a
    // copy that is some seconds old.
    return stamp.ModifiedNanoseconds != 0 && stamp.ChangedNanoseconds != 0 &&
           fs::StampSettled(stamp) && fs::OnLocalFileSystem(dirFd);
}

std::optional<CachedListing> LoadCachedListing(const fs::DirectoryStamp& stamp)
{
    if (ListingCacheDirectory().empty())
        return std::nullopt;
    // Mapped, not read: a read would first touch as much fresh memory as the file holds.
    const fs::MappedFile file(SlotPath(stamp), sizeof(Header) + kMostBytes);
    const std::string_view bytes = file.Bytes();
    if (bytes.size() < sizeof(Header))
        return std::nullopt;
    Header h;
    std::memcpy(&h, bytes.data(), sizeof h);
    const std::string_view payload = bytes.substr(sizeof h);
    if (std::memcmp(h.Magic, kMagic, sizeof kMagic) != 0 || h.Format != kFormat ||
        std::string_view(h.Program, strnlen(h.Program, sizeof h.Program)) != kProgram ||
        !SameStamp(h, stamp) || h.PayloadBytes != payload.size() ||
        h.Entries > payload.size() || h.TicCount > h.Entries)
        return std::nullopt;
    CachedListing cached;
    cached.Sum = ListingSum(payload, static_cast<int>(h.TicCount));
    if (cached.Sum != h.Sum || (!payload.empty() && payload.back() != '\0'))
        return std::nullopt;

    std::vector<std::string>& entries = cached.Listing.Entries;
    // Room for what the front end adds (the roots) without moving every entry.
    entries.reserve(h.Entries + 64);
    for (std::size_t at = 0; at < payload.size();) {
        const std::size_t end = payload.find('\0', at);
        entries.emplace_back(payload.substr(at, end - at));
        at = end + 1;
    }
    if (entries.size() != h.Entries)
        return std::nullopt;
    cached.Listing.TicCount = static_cast<int>(h.TicCount);
    return cached;
}

bool SaveCachedListing(const fs::DirectoryStamp& stamp, const std::string& payload,
                       int ticCount)
{
    const std::string dir = ListingCacheDirectory();
    if (dir.empty() || payload.size() > kMostBytes || ticCount < 0 ||
        !fs::MakeDirectories(dir, 0700))
        return false;
    Header h {};
    std::memcpy(h.Magic, kMagic, sizeof kMagic);
    h.Format = kFormat;
    kProgram.copy(h.Program, std::min(kProgram.size(), sizeof h.Program));
    h.TicCount = static_cast<std::uint32_t>(ticCount);
    std::uint64_t entries = 0;
    for (char c : payload)
        entries += c == '\0';
    h.Entries = entries;
    h.PayloadBytes = payload.size();
    h.Sum = ListingSum(payload, ticCount);
    h.Device = stamp.Device;
    h.Inode = stamp.Inode;
    h.Size = stamp.Size;
    h.ModifiedSeconds = stamp.ModifiedSeconds;
    h.ModifiedNanoseconds = stamp.ModifiedNanoseconds;
    h.ChangedSeconds = stamp.ChangedSeconds;
    h.ChangedNanoseconds = stamp.ChangedNanoseconds;
    std::string file(reinterpret_cast<const char*>(&h), sizeof h);
    file += payload;
    return fs::ReplaceFile(SlotPath(stamp), file, 0600);
}

}  // namespace brindle

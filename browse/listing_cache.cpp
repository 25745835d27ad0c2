#include "browse/listing_cache.h"
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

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
    char Program[32];
    std::uint32_t Format;
    std::uint32_t TicCount;
    std::uint64_t Entries;
    std::uint64_t PayloadBytes;
    std::uint64_t Sum;
    fs::DirectoryStamp Stamp;
};
static_assert(kProgram.size() < sizeof(Header::Program), "the version must fit the header");
static_assert(sizeof(Header) % 8 == 0);
static_assert(std::is_trivially_copyable_v<Header>);

// ListingSum over bytes that come in pieces of any size: eight bytes a step, a few tens
// of microseconds for a listing of 32000 names.
class Summer {
public:
    Summer(std::uint64_t total, int ticCount)
        : h_((0x9E3779B97F4A7C15ULL ^ total) +
             static_cast<std::uint64_t>(ticCount) * 0x2545F4914F6CDD1DULL)
    {
    }

    void Add(std::string_view bytes)
    {
        std::size_t i = 0;
        while (held_ != 0 && i < bytes.size())
            word_[held_++] = bytes[i++];
        if (held_ == 8) {
            Mix(word_);
            held_ = 0;
        }
        for (; i + 8 <= bytes.size(); i += 8)
            Mix(bytes.data() + i);
        while (i < bytes.size())
            word_[held_++] = bytes[i++];
    }

    std::uint64_t Done()
    {
        for (unsigned i = 0; i < held_; ++i) {
            h_ = (h_ ^ static_cast<unsigned char>(word_[i])) * 0xC4CEB9FE1A85EC53ULL;
            h_ ^= h_ >> 29;
        }
        held_ = 0;
        return h_;
    }

private:
    void Mix(const char* at)
    {
        std::uint64_t w;
        std::memcpy(&w, at, 8);
        h_ = (h_ ^ w) * 0xFF51AFD7ED558CCDULL;
        h_ ^= h_ >> 32;
    }

    std::uint64_t h_;
    char word_[8] = {};
    unsigned held_ = 0;
};

std::string SlotPath(const std::string& cacheDirectory, const fs::DirectoryStamp& stamp)
{
    const std::uint64_t mixed = (stamp.Device * 0x9E3779B97F4A7C15ULL) ^ stamp.Inode;
    const unsigned slot = static_cast<unsigned>((mixed ^ (mixed >> 29)) % kSlots);
    return cacheDirectory + "/listing-" + std::to_string(slot);
}

// The slot's header when it can be read and is of this program's making.
std::optional<Header> ReadHeader(const fs::OwnFile& file)
{
    Header h;
    if (!file.Ok() || file.Size() < sizeof h ||
        file.ReadAt(0, reinterpret_cast<char*>(&h), sizeof h) != static_cast<long>(sizeof h))
        return std::nullopt;
    if (std::memcmp(h.Magic, kMagic, sizeof kMagic) != 0 || h.Format != kFormat ||
        std::string_view(h.Program, strnlen(h.Program, sizeof h.Program)) != kProgram)
        return std::nullopt;
    return h;
}

}  // namespace

std::uint64_t ListingSum(std::string_view bytes, int ticCount)
{
    Summer sum(bytes.size(), ticCount);
    sum.Add(bytes);
    return sum.Done();
}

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

std::optional<CachedListing> LoadCachedListing(const std::string& cacheDirectory,
                                               const fs::DirectoryStamp& stamp)
{
    if (cacheDirectory.empty())
        return std::nullopt;
    // Read in pieces into one small buffer, the names made from it as they come: a copy
    // of the whole file would first touch as much fresh memory as it holds. (A mapping of
    // it would fault the process should the file be cut short meanwhile.)
    const fs::OwnFile file(SlotPath(cacheDirectory, stamp), sizeof(Header) + kMostBytes);
    const std::optional<Header> h = ReadHeader(file);
    if (!h || h->Stamp != stamp || h->PayloadBytes != file.Size() - sizeof(Header) ||
        h->TicCount > h->Entries || h->Entries > h->PayloadBytes / 2)
        return std::nullopt;

    CachedListing cached;
    std::vector<std::string>& entries = cached.Listing.Entries;
    // Room for what the front end adds (the roots) without moving every entry.
    entries.reserve(h->Entries + 64);
    Summer sum(h->PayloadBytes, static_cast<int>(h->TicCount));
    static constexpr std::size_t kPiece = 64 * 1024;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    std::string part;  // a name cut by the end of a piece
    std::uint64_t at = sizeof(Header);
    while (at < file.Size()) {
        const long n = file.ReadAt(at, buffer.get(),
                                   static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file.Size() - at)));
        if (n <= 0)
            return std::nullopt;  // cut short, or unreadable
        at += static_cast<std::uint64_t>(n);
        const std::string_view piece(buffer.get(), static_cast<std::size_t>(n));
        sum.Add(piece);
        for (std::size_t from = 0; from < piece.size();) {
            const std::size_t end = piece.find('\0', from);
            if (end == std::string_view::npos) {
                part.append(piece.substr(from));
                break;
            }
            const std::string_view name = piece.substr(from, end - from);
            if (part.empty() && name.empty())
                return std::nullopt;  // no entry is empty
            if (entries.size() == h->Entries)
                return std::nullopt;
            if (part.empty()) {
                entries.emplace_back(name);
            } else {
                part.append(name);
                entries.push_back(std::move(part));
                part.clear();
            }
            from = end + 1;
        }
    }
    if (!part.empty() || entries.size() != h->Entries || sum.Done() != h->Sum)
        return std::nullopt;
    cached.Listing.TicCount = static_cast<int>(h->TicCount);
    cached.Sum = h->Sum;
    return cached;
}

bool SaveCachedListing(const std::string& cacheDirectory, const fs::DirectoryStamp& stamp,
                       const std::string& payload, int ticCount)
{
    if (cacheDirectory.empty() || payload.size() > kMostBytes || ticCount < 0 ||
        !fs::MakeDirectories(cacheDirectory, 0700))
        return false;
    Header h {};
    std::memcpy(h.Magic, kMagic, sizeof kMagic);
    kProgram.copy(h.Program, kProgram.size());
    h.Format = kFormat;
    h.TicCount = static_cast<std::uint32_t>(ticCount);
    h.Entries = static_cast<std::uint64_t>(std::count(payload.begin(), payload.end(), '\0'));
    h.PayloadBytes = payload.size();
    h.Sum = ListingSum(payload, ticCount);
    h.Stamp = stamp;
    std::string file(reinterpret_cast<const char*>(&h), sizeof h);
    file += payload;
    return fs::ReplaceFile(SlotPath(cacheDirectory, stamp), file, 0600);
}

void ForgetCachedListing(const std::string& cacheDirectory, const fs::DirectoryStamp& stamp)
{
    if (cacheDirectory.empty())
        return;
    const std::string path = SlotPath(cacheDirectory, stamp);
    bool held = false;
    {
        const fs::OwnFile file(path, sizeof(Header) + kMostBytes);
        const std::optional<Header> h = ReadHeader(file);
        held = h && h->Stamp == stamp;
    }
    // Another directory's listing in the same slot is left as it is.
    if (held)
        unlink(path.c_str());
}

}  // namespace brindle

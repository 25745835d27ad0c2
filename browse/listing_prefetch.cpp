#include "browse/listing_prefetch.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>
#include <utility>

#include "base/fs.h"

namespace brindle {
namespace {

std::optional<DirectoryId> IdOfFd(int fd)
{
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<DirectoryId> IdOfCurrentDirectory()
{
    struct stat st {};
    if (stat(".", &st) != 0)
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev),
                       static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

ListingPrefetch StartupListing;

ListingPrefetch::ListingPrefetch() = default;

ListingPrefetch::~ListingPrefetch() { Discard(); }

bool ListingPrefetch::Start(const SharedState& shared)
{
    Discard();
    auto dir = std::make_unique<fs::OpenDirectory>();
    const std::optional<DirectoryId> id = dir->Ok() ? IdOfFd(dir->Fd()) : std::nullopt;
    if (!id)
        return false;
    dir_ = std::move(dir);
    id_ = *id;
    settings_ = shared.FilterSettings;
    pendingAtStart_ = shared.PendingRefresh.load();
    listing_ = DirectoryListing{};
    // The date stage's local time reads the time zone once; here, not beside a front end
    // that may be changing the environment.
    tzset();
    try {
        thread_ = std::thread([this] { listing_ = ListOpenDirectory(*dir_, settings_); });
    } catch (const std::system_error&) {
        // No thread: the first listing is then made where it always was.
        dir_.reset();
        return false;
    }
    return true;
}

void ListingPrefetch::Join()
{
    if (thread_.joinable())
        thread_.join();
    dir_.reset();
}

std::optional<DirectoryListing> ListingPrefetch::Take(std::int32_t pending,
                                                      const FilterSettings& settings)
{
    const bool begun = thread_.joinable();
    Join();
    std::optional<DirectoryListing> result;
    if (begun && pending == pendingAtStart_ && settings == settings_ &&
        IdOfCurrentDirectory() == std::optional<DirectoryId>(id_))
        result = std::move(listing_);
    listing_ = DirectoryListing{};
    return result;
}

void ListingPrefetch::Discard()
{
    Join();
    listing_ = DirectoryListing{};
}

}  // namespace brindle

#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/working_directory.h"

namespace brindle {

// Bits of FilterSettings::FilterMode. The values are those stored in the settings file.
namespace FilterMode {
inline constexpr std::uint32_t Key1Include = 0x01;
inline constexpr std::uint32_t DateEnabled = 0x02;
inline constexpr std::uint32_t DateAfter = 0x04;
inline constexpr std::uint32_t Key1Enabled = 0x08;
inline constexpr std::uint32_t Key2Include = 0x10;
inline constexpr std::uint32_t Key2Enabled = 0x20;
}  // namespace FilterMode

// The filter the user set in the Settings window. A date component of 0 is "not set".
struct FilterSettings {
    std::optional<std::string> FilterKey;
    std::optional<std::string> FilterVal;
    std::int32_t FilterYear = 0;
    std::int32_t FilterHour = 0;
    std::int32_t FilterMin = 0;
    std::int32_t FilterDay = 0;
    std::int32_t FilterMonth = 0;
    std::uint32_t FilterMode = 0;
    std::optional<std::string> FilterKey2;
    std::optional<std::string> FilterVal2;

    bool operator==(const FilterSettings&) const = default;
};

// The first 50 are the program's original texts; those of the check, the failed save, the
// terminal's keys and the check as an inbound doctor follow them.
inline constexpr int kTextCount = 109;
using TextTable = std::array<std::string, kTextCount>;

// The program's own deletions, told to the change watcher before the unlink, so that the
// deletion event each one causes is taken for what it is and does not mark the list as
// needing an update. Nothing another program does is ever taken for ours:
// - an event is set against a notice only when the directory and the name both match,
//   and each notice takes one event at most;
// - a notice lives from just before its unlink until the watcher has read every event
//   that existed when the unlink returned (the kernel queues the event inside the call),
//   so it cannot linger and swallow a later deletion of the same name; such a deletion
//   needs the name created again first, which is reported as a change on its own;
// - when our unlink fails after a notice had taken an event, that event was another
//   program's (it removed the name between the notice and our unlink), and the change
//   is reported then.
// The UI thread announces and settles; the watcher thread runs passes and takes events.
// No stdio anywhere here, so the watcher thread may call it.
class OwnDeletionLog {
public:
    // pendingRefresh is raised when a deletion event turns out to be somebody else's.
    explicit OwnDeletionLog(std::atomic<std::int32_t>& pendingRefresh)
        : pendingRefresh_(pendingRefresh)
    {
    }

    // Before the unlink of name in dir. 0 when no watcher listens: nothing to tell.
    std::uint64_t Announce(DirectoryId dir, std::string_view name);
    // Right after that unlink, with its outcome.
    void Settle(std::uint64_t ticket, bool removed);

    // The watcher: while attached, deletions are announced to it.
    void Attach();
    void Detach();
    // One pass is one wait of the watcher with all it read and raised. Returns the pass.
    std::uint64_t BeginPass();
    void EndPass(std::uint64_t pass);
    // True when a deletion event of name in dir is one of ours; it is then used up.
    bool TakeDeletion(DirectoryId dir, std::string_view name);

    // Waits until a pass that began after this call has ended: every change made before
    // the call has then been read by the watcher and, if it counts, raised. False when no
    // pass ended within bound (no watcher running).
    bool WaitForDrain(std::chrono::milliseconds bound);

private:
    struct Notice {
        std::uint64_t Ticket = 0;
        DirectoryId Dir;
        std::string Name;
        bool Unlinking = true;  // announced, the unlink not yet settled
        bool Taken = false;     // an event was set against it
        std::uint64_t SettledInPass = 0;
    };

    std::atomic<std::int32_t>& pendingRefresh_;
    std::mutex lock_;
    std::condition_variable passEnded_;
    std::vector<Notice> notices_;
    std::uint64_t nextTicket_ = 1;
    std::uint64_t passesBegun_ = 0;
    std::uint64_t passesEnded_ = 0;
    int watchers_ = 0;
};

// What the windows, the settings store, the listings and the watcher thread share while
// the program runs; the session holds one. Only the atomics, the deletion log and the
// directory's Hold are touched by other threads.
struct SharedState {
    std::atomic<std::int32_t> PendingRefresh{1};
    std::atomic<std::int32_t> DirectoryChanged{0};
    std::atomic<std::int32_t> StopWatcher{0};
    std::int32_t Language = 0;
    std::optional<std::string> FilesPath;
    brindle::FilterSettings FilterSettings;
    // The interface texts of Language; interface_texts.h selects and reads them.
    const TextTable* CurrentTexts = nullptr;
    OwnDeletionLog OwnDeletions{PendingRefresh};
    // The current directory, held open.
    WorkingDirectory Directory;
    // How many listings of a directory this session has made: what a start cost shows in
    // it (the first listing is made once, not again by the window that takes it).
    std::atomic<unsigned> DirectoryListings{0};
};

}  // namespace brindle

#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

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

// The first 50 are the program's original texts; those of the check follow them.
inline constexpr int kTextCount = 75;
using TextTable = std::array<std::string, kTextCount>;

// Process-wide values through which the windows, the settings store and the watcher
// thread cooperate. Only the three atomics are touched by the watcher thread.
struct SharedState {
    std::atomic<std::int32_t> PendingRefresh{1};
    std::atomic<std::int32_t> DirectoryChanged{0};
    std::atomic<std::int32_t> StopWatcher{0};
    std::int32_t Language = 0;
    std::optional<std::string> FilesPath;
    brindle::FilterSettings FilterSettings;
    const TextTable* CurrentTexts = nullptr;
};

extern SharedState Shared;

// Puts every field back to its initial value; for tests and for a second run in one process.
void ResetSharedState();

}  // namespace brindle

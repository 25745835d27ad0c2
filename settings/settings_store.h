#pragma once

#include <optional>
#include <string>

#include "base/shared_state.h"

namespace brindle {

// How a save ended.
struct SaveResult {
    enum class Outcome {
        Saved,
        // Nothing was replaced: Reason is the system's word for what failed.
        Failed,
        // The file there could not be used and is kept as it is, which is no failure of
        // this save: the load named it already (LoadProblem); Reason says it again.
        LeftAlone,
    };
    Outcome Kind = Outcome::Saved;
    std::string Reason;
};

// The settings file: where it is, reading it into the shared state and writing it back.
class SettingsStore {
public:
    // file (absolute) in place of the default one,
    // $XDG_CONFIG_HOME/Quarrow/Brindle.reg (~/.config when unset).
    explicit SettingsStore(std::optional<std::string> file = std::nullopt);

    const std::string& Path() const { return path_; }

    // Fills FilesPath, Language and the filter of shared from the file, then selects its
    // texts. A missing or damaged file never stops this; what can be read counts.
    void Load(SharedState& shared);

    // After Load: why the file, which exists, could not be used (it then reads as no
    // settings, and Save leaves it as it is); nullopt otherwise.
    std::optional<std::string> LoadProblem() const;

    // Writes FilesPath, Language and the filter where they differ from the file, each
    // where it stands (a new one at the end of the section); every other byte is kept. The
    // file is replaced atomically, so a failed save leaves the previous one whole; it
    // keeps its mode and owner, and a link standing for it stays a link to the file
    // replaced.
    [[nodiscard]] SaveResult Save(const SharedState& shared) const;

private:
    std::string path_;
    // Empty when the last load had no problem; a problem always has words.
    std::string lastLoadProblem_;
};

// $XDG_CONFIG_HOME/Quarrow/Brindle.reg, ~/.config when unset, as the environment says now.
std::string DefaultSettingsFile();

void ClearFilter(FilterSettings& filter);
void CopyFilter(FilterSettings& target, const FilterSettings& source);

}  // namespace brindle

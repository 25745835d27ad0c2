#pragma once

#include <optional>
#include <string>

#include "base/shared_state.h"

namespace brindle {

// Where the settings live: the file SetSettingsFile named, else
// $XDG_CONFIG_HOME/Quarrow/Brindle.reg, ~/.config when unset.
std::string SettingsFilePath();

// Makes path (absolute) the settings file that LoadSettings reads and SaveSettings
// writes, in place of the default one; nullopt goes back to the default.
void SetSettingsFile(std::optional<std::string> path);

// Fills FilesPath, Language and the shared filter from the settings file, then selects
// CurrentTexts. A missing or damaged file never stops this; what can be read counts.
void LoadSettings();

// After LoadSettings: why the settings file, which exists, could not be used (it then
// reads as no settings, and SaveSettings leaves it as it is); nullopt otherwise.
std::optional<std::string> SettingsLoadProblem();

// Writes FilesPath, Language and the shared filter; other values in the file are kept.
// The file is replaced atomically, so a failed save leaves the previous one whole; it
// keeps its mode and owner, and a link standing for it stays a link to the file replaced.
void SaveSettings();

void ClearFilter(FilterSettings& filter);
void CopyFilter(FilterSettings& target, const FilterSettings& source);

}  // namespace brindle

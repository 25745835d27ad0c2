#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle {

// The bytes that Save writes: the help text hard-wrapped at 80 characters, then one
// more line end.
std::string ReadmeBytes(std::string_view helpText);

// Directories that hold installed programs. A user's file has no place there, and a
// program run by root could write there, so readme.txt never goes into one.
std::vector<std::string> InstalledProgramDirectories();

// $XDG_DATA_HOME/Quarrow/Brindle/ (~/.local/share when unset); empty without a home.
std::string ReadmeFallbackDirectory();

// The directory (ending with "/") that receives readme.txt: the executable's own, or
// the fallback when that one is among installedDirs or the user cannot write it.
std::string ReadmeDirectory(const std::string& executablePath,
                            const std::vector<std::string>& installedDirs);

// Writes readme.txt, replacing a present one whole and at once (a link there is
// replaced, never followed), creating the fallback directory when it is the one chosen.
// Returns false when nothing could be written; the old file is then left as it was.
bool SaveReadme(std::string_view helpText, const std::string& executablePath,
                const std::vector<std::string>& installedDirs = InstalledProgramDirectories());

}  // namespace brindle

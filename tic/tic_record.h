#pragma once

#include <optional>
#include <string>

namespace brindle {

// What the windows show of one tic. Absent fields are shown empty.
struct TicRecord {
    std::optional<std::string> Origin;
    std::optional<std::string> AreaDesc;
    std::optional<std::string> TicPath;
    std::optional<std::string> File;
    std::optional<std::string> Area;
    std::optional<std::string> Desc;
    std::optional<std::string> Destination;
    std::optional<std::string> Ldesc;
    std::optional<std::string> FileTime;
    std::optional<std::string> TicTime;
    std::optional<std::string> Size;
    std::optional<std::string> Replaces;
    // The name under which the announced file was found in FilesPath, which may differ
    // from File in letter case; absent unless it was found. Delete File removes this one.
    std::optional<std::string> AnnouncedName;

    bool operator==(const TicRecord&) const = default;
};

inline constexpr int kDescWrapWidth = 65;

void ClearTicRecord(TicRecord& record);

// Fills record from the tic at path and looks the announced file up in FilesPath: a
// regular file (or a link to one) of that name, else of that name with A-Z folded.
// Returns false, with an empty record, when the tic does not exist.
bool ParseTic(TicRecord& record, const std::string& path);

// A File value that names something other than a plain file inside the files path
// ("", ".", "..", or anything with a "/") is never looked up there.
bool IsPlainFileName(const std::string& name);

}  // namespace brindle

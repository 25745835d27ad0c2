#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tic/tic_record.h"

namespace brindle {

// What the same-file window is about: the announced file's name as the tic gives it, the
// window title made from its shown form, and the tic's Size and FileTime texts, all as
// the TIC window shows them.
struct SameFileSubject {
    // Absent when the record has no File line, or the name is empty: nothing to look for
    // (an empty name would match every tic).
    std::optional<std::string> SearchName;
    std::string Title;  // Windows-1251
    std::string Size;
    std::string FileTime;
};

// From the record, in these texts.
SameFileSubject SameFileSubjectOf(const TicRecord& record, const TextTable& texts);

// True when value (a File value, the tic's own bytes) names the file searchName (the
// same): equal over the name's length with A-Z folded, every other byte equal, and
// followed by nothing, a blank or a control character. "FOO.ZIPX" does not name
// "FOO.ZIP"; "FOO.ZIP 12345" does.
bool NamesSameFile(std::string_view value, std::string_view searchName);

// The *.tic of the directory open as dirFd whose first File line names searchName, each parsed
// only up to that line, in the order of the same-file list (A-Z folded, directory order
// among equals). A tic that cannot be read or has no File line is passed over.
std::vector<std::string> FindSameFileTics(int dirFd, std::string_view searchName);

}  // namespace brindle

#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/shared_state.h"

namespace brindle {

// How the lookup of the announced file in FilesPath came out.
enum class AnnouncedLookup { Found, NotInFilesPath, NoFilesPath };

// The file a tic announces, as the tic names it and as the files path holds it.
struct AnnouncedFile {
    std::string Name;  // the value of the tic's File line, in the tic's own bytes
    AnnouncedLookup Lookup = AnnouncedLookup::NoFilesPath;
    // The entry of FilesPath it was found as (the tic's bytes, or their Windows-1251
    // form, possibly in other letters), its size in bytes and modification time; all
    // absent unless found.
    std::optional<std::string> FoundName;
    std::optional<std::int64_t> Size;
    std::optional<std::time_t> Time;
    // The files path's directory as the lookup opened it, for Delete File; shared by the
    // copies of the record.
    std::shared_ptr<const fs::FoundFile> Where;

    bool operator==(const AnnouncedFile&) const = default;
};

// What a tic says and what the file system said about it; no display text. The values
// of each keyword line in file order, exactly as read (File, Desc, AreaDesc and Ldesc
// still in code page 866). TicTextsOf makes the windows' texts of it.
struct TicRecord {
    std::optional<std::string> TicPath;
    std::optional<std::time_t> TicTime;
    std::vector<std::string> Area;
    std::vector<std::string> Destination;
    std::vector<std::string> Replaces;
    std::vector<std::string> File;
    std::vector<std::string> Desc;
    std::vector<std::string> Size;
    std::vector<std::string> AreaDesc;
    std::vector<std::string> Origin;
    std::vector<std::string> Ldesc;
    // Present when the tic has a File line: the last one, looked up.
    std::optional<AnnouncedFile> Announced;
    // The tic as it was read, when its path is a name in the directory (what Delete Tic
    // may take).
    std::optional<fs::SeenFile> TicSeen;

    bool operator==(const TicRecord&) const = default;
};

// The twelve texts shown of a tic (Windows-1251; TicPath a file name), absent where a
// window shows nothing.
struct TicTexts {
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
    // The announced file's name as shown, without the marker File puts before it when
    // the file was not found.
    std::optional<std::string> FileName;

    bool operator==(const TicTexts&) const = default;
};

inline constexpr int kDescWrapWidth = 65;

void ClearTicRecord(TicRecord& record);

// Fills record from the tic at path and looks the announced file up in FilesPath: a
// regular file (or a link to one) under the tic's own bytes, else under them with A-Z
// folded, else the same for their Windows-1251 form unless that form turned a byte into
// a blank. Returns false, with an empty record, when the tic does not exist. path and
// filesPath are relative to the directory open as dirFd, or absolute.
bool ParseTic(TicRecord& record, int dirFd, const std::string& path,
              const std::optional<std::string>& filesPath);
// The same in the shared state's current directory with its files path.
bool ParseTic(TicRecord& record, const SharedState& shared, const std::string& path);

// The windows' and brindle-cli's texts of a record, in the language of texts:
// the last line of each keyword, texts converted from code page 866 where the tic holds
// them so, Desc wrapped, Ldesc lines joined, the defaults, and File and Size marked when
// the announced file was not found.
TicTexts TicTextsOf(const TicRecord& record, const TextTable& texts);

// Deletes the announced file the lookup found, and nothing else: only the entry found,
// only in the directory the lookup opened, and only while the files path of shared
// still names it.
bool DeleteAnnouncedFile(const TicRecord& record, SharedState& shared);

// A File value that names something other than a plain file inside the files path
// ("", ".", "..", or anything with a "/") is never looked up there.
bool IsPlainFileName(const std::string& name);

// The Windows-1251 form of a name in code page 866, or nothing when the conversion
// would turn one of its bytes into a blank: such a form names another file.
std::optional<std::string> ConvertedFileName(const std::string& name);

// The names a File value is looked for under in the files path, in order: the tic's own
// bytes, then their Windows-1251 form unless that is the same or turned a byte into a
// blank. Each is tried as it is, then with A-Z folded. Every lookup of an announced file
// goes through this, so that no two of them can disagree.
std::vector<std::string> AnnouncedFileNames(const std::string& fileValue);

}  // namespace brindle

#include "browse/tic_check.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/crc32.h"
#include "base/file_chunks.h"
#include "base/fs.h"
#include "base/work_queue.h"
#include "browse/browser_list.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

// Tics handed to a helper at a time, as the listing does.
constexpr std::size_t kTicBatch = 64;
// Files handed to a helper at a time: many small ones together, a big one alone.
constexpr std::size_t kFileBatchFiles = 32;
constexpr std::uint64_t kFileBatchBytes = 8 * 1024 * 1024;

bool Cancelled(const CheckProgress* progress)
{
    return progress && progress->Cancel.load(std::memory_order_relaxed);
}

std::string_view Trimmed(std::string_view value)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && isBlank(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back()))
        value.remove_suffix(1);
    return value;
}

// What one tic says: its File, Size and Crc lines. A later line replaces an earlier one,
// and a piece that continues a long line is no keyword line, as in ParseTic.
void ReadTicLines(const std::string& bytes, TicCheck& check)
{
    LineReader reader = LineReader::OpenText(bytes, bytes.size());
    std::string value;
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        if (!reader.PieceStartsLine())
            continue;
        if (MatchKeyword(value, line, "File"))
            check.File = value;  // the tic's own bytes until the lookup has used them
        else if (MatchKeyword(value, line, "Size"))
            check.ExpectedSize = CutAtLineEnd(value);
        else if (MatchKeyword(value, line, "Crc"))
            check.ExpectedCrc = CutAtLineEnd(value);
        else if (MatchKeyword(value, line, "Replaces"))
            check.ReplacesMasks.push_back(std::string(Trimmed(CutAtLineEnd(value))));
    }
}

// Reads the tic named check.Tic in the directory open as dirFd: its age and its lines.
// False when it is no longer there.
bool ReadTic(int dirFd, DirectoryId dir, std::time_t now, TicCheck& check)
{
    fs::FileAt file(dirFd, check.Tic);
    if (!file.Found())
        return false;
    check.Seen = fs::SeenFileOf(dir, file.Status());
    check.Age =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(now - file.Status().ModificationTime));
    const auto bytes = file.Read(
        std::min(static_cast<std::uint64_t>(file.Status().Size), LineReader::kMaxFileBytes));
    if (!bytes) {
        check.Outcome = CheckOutcome::Unreadable;
        check.Problem = fs::ReadProblem(dirFd, check.Tic).value_or("cannot be read");
    } else {
        ReadTicLines(*bytes, check);
    }
    return true;
}

// Where the lookup found the file a File value names, and its size.
struct Lookup {
    std::optional<std::string> FoundName;
    std::int64_t Size = 0;
};

std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return folded;
}

// The regular files of the files path by their names with A-Z folded, made once for all the
// lookups of a check, at the first that needs them: a name not there as written is found
// in other letters without reading the whole directory again for each (which, with many
// files missing, cost more than the check itself).
class FoldedNames {
public:
    explicit FoldedNames(int filesFd) : fd_(filesFd) {}

    // The regular files whose name equals name with A-Z folded, in byte order.
    const std::vector<std::string>& Find(const std::string& name)
    {
        std::call_once(made_, [this] {
            std::vector<std::string> names;
            if (fs::ListRegularFiles(fd_, "", names)) {
                for (std::string& n : names)
                    byFolded_[FoldedName(n)].push_back(std::move(n));
                for (auto& [folded, same] : byFolded_)
                    std::sort(same.begin(), same.end());
            }
        });
        const auto it = byFolded_.find(FoldedName(name));
        return it == byFolded_.end() ? none_ : it->second;
    }

private:
    int fd_;
    std::once_flag made_;
    std::unordered_map<std::string, std::vector<std::string>> byFolded_;
    const std::vector<std::string> none_;
};

// FindAnnouncedFile's rule in the files path open as filesFd, with its folded names made
// once: each name as given, then the first in byte order that equals it with A-Z folded.
std::optional<std::string> FindAnnouncedFileIn(int filesFd, const std::string& file,
                                               FoldedNames& folded)
{
    const auto regular = [filesFd](const std::string& name) {
        const auto status = fs::Stat(filesFd, name);
        return status && status->IsRegular;
    };
    for (const std::string& name : AnnouncedFileNames(file)) {
        if (!IsPlainFileName(name))
            continue;
        if (regular(name))
            return name;
        for (const std::string& candidate : folded.Find(name)) {
            if (candidate != name && regular(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}

Lookup LookUp(int dirFd, const std::string& file, FoldedNames& folded)
{
    Lookup lookup;
    lookup.FoundName = FindAnnouncedFileIn(dirFd, file, folded);
    const auto status =
        lookup.FoundName ? fs::Stat(dirFd, *lookup.FoundName) : std::optional<fs::FileStatus>();
    if (status)
        lookup.Size = status->Size;
    else
        lookup.FoundName.reset();
    return lookup;
}

// The outcome before any tic is looked for in the files path; false when it is known.
bool NeedsLookup(const std::optional<std::string>& filesPath, TicCheck& check)
{
    if (check.Outcome == CheckOutcome::Unreadable)
        return false;
    if (!check.File) {
        check.Outcome = CheckOutcome::NoFileLine;
        return false;
    }
    if (!filesPath) {
        check.Outcome = CheckOutcome::NoFilesPath;
        return false;
    }
    return true;
}

// The outcome as far as it is known without reading the announced file; true when the
// file must be read to compare its CRC.
bool JudgeWithoutReading(const Lookup& lookup, TicCheck& check)
{
    if (!lookup.FoundName) {
        check.Outcome = CheckOutcome::FileMissing;
        return false;
    }
    check.FoundName = lookup.FoundName;
    check.RealSize = lookup.Size;
    if (check.ExpectedSize) {
        const auto expected = ParseSizeValue(*check.ExpectedSize);
        if (!expected || *expected != static_cast<std::uint64_t>(lookup.Size)) {
            check.Outcome = CheckOutcome::SizeDiffers;
            return false;
        }
    }
    if (!check.ExpectedCrc) {
        check.Outcome = CheckOutcome::NoCrc;
        return false;
    }
    return true;
}

// A read buffer on a page boundary: the kernel copies into an unaligned one several times
// slower (measured eight times for a file's holes).
class ReadBuffer {
public:
    explicit ReadBuffer(std::size_t size)
        : size_((size + kPage - 1) / kPage * kPage),
          data_(static_cast<unsigned char*>(std::aligned_alloc(kPage, size_)))
    {
    }
    ~ReadBuffer() { std::free(data_); }
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;
    bool Ok() const { return data_ != nullptr; }
    unsigned char* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kPage = 4096;
    std::size_t size_;
    unsigned char* data_;
};

struct FileRead {
    std::string Name;
    std::uint64_t Size = 0;
    std::vector<std::size_t> Tics;
    std::optional<std::uint32_t> Crc;
    std::optional<std::string> Problem;
    std::uint64_t Bytes = 0;
    bool Read = false;
};

// Reads one file in pieces of the buffer's size; false when cancelled.
bool ReadCrc(int dirFd, const std::string& path, ReadBuffer& buffer, FileRead& file,
             CheckProgress* progress)
{
    fs::ChunkedFile in(dirFd, path);
    if (!in.Ok()) {
        file.Problem = in.Problem();
        return true;
    }
    file.Read = true;
    std::uint32_t crc = 0;
    for (;;) {
        if (Cancelled(progress))
            return false;
        const long long n = in.Read(buffer.data(), buffer.size());
        if (n < 0) {
            file.Problem = in.Problem();
            return true;
        }
        if (n == 0)
            break;
        crc = Crc32(crc, buffer.data(), static_cast<std::size_t>(n));
        file.Bytes += static_cast<std::uint64_t>(n);
        if (progress)
            progress->BytesDone.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
    }
    file.Crc = crc;
    return true;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads each of files whole, on the check's workers.
void ReadFiles(const CheckOptions& options, int filesFd, std::vector<FileRead>& files,
               CheckProgress* progress)
{
    WorkQueue queue;
    for (std::size_t start = 0; start < files.size();) {
        std::size_t end = start;
        std::uint64_t bytes = 0;
        while (end < files.size() && end - start < kFileBatchFiles && bytes < kFileBatchBytes)
            bytes += files[end++].Size;
        queue.Add([&, start, end, bytes] {
            // No bigger than the batch's files need, never bigger than a chunk.
            ReadBuffer buffer(static_cast<std::size_t>(std::max<std::uint64_t>(
                1, std::min<std::uint64_t>(options.ChunkBytes, bytes + 1))));
            if (!buffer.Ok()) {
                for (std::size_t i = start; i < end; ++i)
                    files[i].Problem = "out of memory";
                return;
            }
            for (std::size_t i = start; i < end; ++i) {
                if (!ReadCrc(filesFd, files[i].Name, buffer, files[i], progress))
                    return;
            }
        });
        start = end;
    }
    queue.Finish();
}

// Looks up and reads the files of these tics, whose lines have been read: each name
// looked up once and each file read once, however many tics announce it. Their File
// values are in Windows-1251 afterwards. False when cancelled.
bool Judge(const CheckOptions& options, CheckResult& result, const std::vector<std::size_t>& which,
           CheckProgress* progress)
{
    const std::optional<std::string>& filesPath = options.FilesPath;
    // Every file is looked for in, and read from, the files path the check opened.
    const int filesFd = result.FilesDirectory ? result.FilesDirectory->Fd() : -1;
    std::vector<char> needsRead(result.Tics.size(), 0);
    {
        std::unordered_map<std::string, std::size_t> byValue;
        std::vector<const std::string*> values;
        std::vector<std::size_t> valueOf(result.Tics.size(), 0);
        for (std::size_t i : which) {
            TicCheck& check = result.Tics[i];
            if (!NeedsLookup(filesPath, check))
                continue;
            auto [it, added] = byValue.try_emplace(*check.File, values.size());
            if (added)
                values.push_back(&it->first);
            valueOf[i] = it->second + 1;
        }
        std::vector<Lookup> lookups(values.size());
        FoldedNames folded(filesFd);
        {
            WorkQueue queue;
            for (std::size_t start = 0; start < values.size(); start += kTicBatch) {
                const std::size_t end = std::min(values.size(), start + kTicBatch);
                queue.Add([&, start, end] {
                    for (std::size_t v = start; v < end && !Cancelled(progress); ++v)
                        lookups[v] = LookUp(filesFd, *values[v], folded);
                });
            }
            queue.Finish();
        }
        if (Cancelled(progress))
            return false;
        for (std::size_t i : which) {
            if (!valueOf[i])
                continue;
            TicCheck& check = result.Tics[i];
            needsRead[i] = JudgeWithoutReading(lookups[valueOf[i] - 1], check) ? 1 : 0;
            if (check.Outcome != CheckOutcome::FileMissing)
                continue;
            // The name a renamed copy goes back to: the first the lookup would take.
            for (const std::string& name : AnnouncedFileNames(*check.File)) {
                if (IsPlainFileName(name)) {
                    check.AnnouncedName = name;
                    break;
                }
            }
        }
    }
    for (std::size_t i : which) {
        if (result.Tics[i].File)
            result.Tics[i].File = DosToWindows(*result.Tics[i].File);
    }

    // Each file that a Crc must be compared with, once.
    std::vector<FileRead> files;
    {
        std::unordered_map<std::string, std::size_t> byName;
        for (std::size_t i : which) {
            if (!needsRead[i])
                continue;
            const TicCheck& check = result.Tics[i];
            auto [it, added] = byName.try_emplace(*check.FoundName, files.size());
            if (added) {
                files.emplace_back();
                files.back().Name = *check.FoundName;
                files.back().Size = static_cast<std::uint64_t>(*check.RealSize);
            }
            files[it->second].Tics.push_back(i);
        }
    }
    if (progress) {
        std::uint64_t total = 0;
        for (const FileRead& f : files)
            total += f.Size;
        progress->BytesTotal.store(total);
        progress->Stage.store(CheckProgress::ReadingFiles);
    }
    ReadFiles(options, filesFd, files, progress);
    if (Cancelled(progress))
        return false;
    for (const FileRead& f : files) {
        if (f.Read) {
            ++result.FilesRead;
            result.BytesRead += f.Bytes;
        }
        for (std::size_t i : f.Tics) {
            TicCheck& check = result.Tics[i];
            if (!f.Crc) {
                check.Outcome = CheckOutcome::Unreadable;
                check.Problem = f.Problem.value_or("cannot be read");
                continue;
            }
            check.RealCrc = f.Crc;
            const auto expected = ParseCrcValue(*check.ExpectedCrc);
            check.Outcome =
                expected && *expected == *f.Crc ? CheckOutcome::Ok : CheckOutcome::CrcDiffers;
        }
    }

    return true;
}

void MakeGroups(CheckResult& result)
{
    for (TicCheck& check : result.Tics)
        check.Group.reset();
    result.Groups.clear();
    std::unordered_map<std::string, std::vector<std::size_t>> byFile;
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        const TicCheck& check = result.Tics[i];
        if (check.Gone)
            continue;
        if (check.FoundName)
            byFile["found/" + *check.FoundName].push_back(i);
        else if (check.File && check.Outcome == CheckOutcome::FileMissing)
            byFile["missing/" + FoldedAscii(*check.File)].push_back(i);
    }
    for (auto& [key, members] : byFile) {
        if (members.size() < 2)
            continue;
        for (std::size_t i : members)
            result.Tics[i].Group = result.Groups.size();
        result.Groups.push_back(std::move(members));
    }
    // In the order of their first tics, whatever the map's order.
    std::vector<std::size_t> order(result.Groups.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::sort(order.begin(), order.end(), [&result](std::size_t a, std::size_t b) {
        return result.Groups[a].front() < result.Groups[b].front();
    });
    std::vector<std::vector<std::size_t>> sorted;
    sorted.reserve(order.size());
    for (std::size_t g : order) {
        for (std::size_t i : result.Groups[g])
            result.Tics[i].Group = sorted.size();
        sorted.push_back(std::move(result.Groups[g]));
    }
    result.Groups = std::move(sorted);
}

// Whether the settings file lives in the files path, and its name: it and its temporaries
// are no payloads of any tic.
struct SettingsPlace {
    bool Here = false;
    std::string Name;
};

SettingsPlace SettingsPlaceOf(const CheckOptions& options, const CheckResult& result)
{
    SettingsPlace place;
    if (!result.FilesDirectory || options.SettingsFile.empty())
        return place;
    const auto settingsDir =
        fs::IdOfDirectory(options.Directory->Fd(), DirectoryOf(options.SettingsFile));
    const DirectoryId files = result.FilesDirectory->Id();
    place.Here =
        settingsDir && settingsDir->Device == files.Device && settingsDir->Inode == files.Inode;
    place.Name = FileNameOf(options.SettingsFile);
    return place;
}

// The set-aside tics' names when the files path is the checked directory itself: they
// are tics, not payloads.
std::unordered_set<std::string> SetAsideHere(const CheckOptions& options, const CheckResult& result)
{
    std::unordered_set<std::string> names;
    if (!result.FilesDirectory || !options.Directory)
        return names;
    const DirectoryId files = result.FilesDirectory->Id(), checked = options.Directory->Id();
    if (files.Device != checked.Device || files.Inode != checked.Inode)
        return names;
    for (const SetAsideTic& s : result.SetAside) {
        if (!s.Gone)
            names.insert(s.Name);
    }
    return names;
}

// The files of the files path that some tic still there takes as its own: the file it
// announces, or the renamed copy found for it.
std::unordered_set<std::string> TakenFiles(const CheckResult& result)
{
    std::unordered_set<std::string> taken;
    for (const TicCheck& check : result.Tics) {
        if (check.Gone)
            continue;
        if (check.FoundName)
            taken.insert(*check.FoundName);
        if (check.Found)
            taken.insert(*check.Found);
    }
    return taken;
}

// For each tic whose file is missing, a file no tic takes whose size and CRC are the ones
// it announces: only size and CRC decide, never the name. The candidates are read only
// when some tic is missing its file, and only those of a size some such tic announces,
// each once; a copy goes to the first tic in list order. False when cancelled.
bool FindRenamed(const CheckOptions& options, CheckResult& result,
                 const std::vector<std::string>& filesHere, CheckProgress* progress)
{
    if (!result.FilesDirectory)
        return true;
    std::vector<std::size_t> missing;
    std::unordered_set<std::uint64_t> sizes;
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        const TicCheck& check = result.Tics[i];
        if (check.Gone || check.Outcome != CheckOutcome::FileMissing || !check.ExpectedSize ||
            !check.ExpectedCrc || !check.AnnouncedName)
            continue;
        const auto size = ParseSizeValue(*check.ExpectedSize);
        if (!size || !ParseCrcValue(*check.ExpectedCrc))
            continue;
        missing.push_back(i);
        sizes.insert(*size);
    }
    if (missing.empty())
        return true;
    const int filesFd = result.FilesDirectory->Fd();
    const std::unordered_set<std::string> taken = TakenFiles(result);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    std::vector<std::string> names;
    for (const std::string& name : filesHere) {
        if (!taken.count(name) && !setAside.count(name) &&
            !NeverOrphan(name, settings.Here, settings.Name))
            names.push_back(name);
    }
    SortNames(names);
    std::vector<FileRead> files;
    std::vector<fs::SeenFile> seen;
    for (const std::string& name : names) {
        const auto before = fs::SeeFile(filesFd, name);
        if (!before || before->Size < 0 || !sizes.count(static_cast<std::uint64_t>(before->Size)))
            continue;
        files.emplace_back();
        files.back().Name = name;
        files.back().Size = static_cast<std::uint64_t>(before->Size);
        seen.push_back(*before);
    }
    if (files.empty())
        return true;
    if (progress) {
        std::uint64_t total = 0;
        for (const FileRead& f : files)
            total += f.Size;
        progress->BytesTotal.fetch_add(total);
        progress->Stage.store(CheckProgress::ReadingFiles);
    }
    ReadFiles(options, filesFd, files, progress);
    if (Cancelled(progress))
        return false;
    std::vector<char> used(files.size(), 0);
    for (std::size_t f = 0; f < files.size(); ++f) {
        result.CopiesRead += files[f].Read ? 1 : 0;
        // Written while it was read: its CRC says nothing of the file there now.
        if (!files[f].Crc || fs::SeeFile(filesFd, files[f].Name) != seen[f])
            used[f] = 1;
    }
    for (std::size_t i : missing) {
        TicCheck& check = result.Tics[i];
        const std::uint64_t size = *ParseSizeValue(*check.ExpectedSize);
        const std::uint32_t crc = *ParseCrcValue(*check.ExpectedCrc);
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (used[f] || files[f].Size != size || *files[f].Crc != crc)
                continue;
            used[f] = 1;
            check.Outcome = CheckOutcome::Renamed;
            check.Found = files[f].Name;
            check.FoundSeen = seen[f];
            check.RealSize = static_cast<std::int64_t>(size);
            check.RealCrc = crc;
            break;
        }
    }
    return true;
}

// The files each tic's Replaces masks match, the announced file and its renamed copy
// excepted; tics and the settings files are no one's to replace.
void MatchReplaces(const CheckOptions& options, CheckResult& result,
                   const std::vector<std::string>& filesHere)
{
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    for (TicCheck& check : result.Tics) {
        check.Replaces.reset();
        if (check.Gone || check.ReplacesMasks.empty())
            continue;
        std::vector<std::string> matched;
        for (const std::string& name : filesHere) {
            if (name == check.FoundName || name == check.Found || setAside.count(name) ||
                NeverOrphan(name, settings.Here, settings.Name))
                continue;
            for (const std::string& mask : check.ReplacesMasks) {
                if (MatchesMask(mask, name)) {
                    matched.push_back(name);
                    break;
                }
            }
        }
        SortNames(matched);
        check.Replaces = std::move(matched);
    }
}

// The regular files of the files path as they are now; when it cannot be read, the
// orphans known, as far as they still are files.
std::vector<std::string> FilesHereNow(const CheckOptions& options, const CheckResult& result)
{
    std::vector<std::string> filesHere;
    const int filesFd = result.FilesDirectory ? result.FilesDirectory->Fd() : -1;
    if (options.FilesPath && !fs::ListRegularFiles(filesFd, "", filesHere)) {
        filesHere.clear();
        for (const std::string& name : result.Orphans) {
            const auto status = fs::Stat(filesFd, name);
            if (status && status->IsRegular)
                filesHere.push_back(name);
        }
    }
    return filesHere;
}

// Reads a file set aside by a tosser: false when it is gone or reads as no tic (neither a
// File nor an Area line).
bool ReadSetAside(int dirFd, DirectoryId dir, std::time_t now, SetAsideTic& entry)
{
    fs::FileAt file(dirFd, entry.Name);
    if (!file.Found() || !file.Status().IsRegular)
        return false;
    const auto bytes = file.Read(
        std::min(static_cast<std::uint64_t>(file.Status().Size), LineReader::kMaxFileBytes));
    if (!bytes)
        return false;
    entry.Seen = fs::SeenFileOf(dir, file.Status());
    entry.Age =
        std::max<std::int64_t>(0, static_cast<std::int64_t>(now - file.Status().ModificationTime));
    entry.File.reset();
    bool isTic = false;
    LineReader reader = LineReader::OpenText(*bytes, bytes->size());
    std::string value;
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        if (!reader.PieceStartsLine())
            continue;
        if (MatchKeyword(value, line, "File")) {
            entry.File = DosToWindows(CutAtLineEnd(value));
            isTic = true;
        } else if (MatchKeyword(value, line, "Area")) {
            isTic = true;
        }
    }
    return isTic;
}

// The orphans among filesHere, the regular files of the files path: those no tic that
// is still there announces.
void FindOrphans(const CheckOptions& options, CheckResult& result,
                 std::vector<std::string> filesHere)
{
    // A file still an orphan stays the file that was seen as one; a new one is seen now.
    std::unordered_map<std::string, std::optional<fs::SeenFile>> before;
    for (std::size_t i = 0; i < result.Orphans.size() && i < result.OrphanSeen.size(); ++i)
        before.emplace(std::move(result.Orphans[i]), result.OrphanSeen[i]);
    result.Orphans.clear();
    result.OrphanSeen.clear();
    if (!options.FilesPath || !result.FilesDirectory)
        return;
    const std::unordered_set<std::string> announced = TakenFiles(result);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    for (std::string& name : filesHere) {
        if (!announced.count(name) && !setAside.count(name) &&
            !NeverOrphan(name, settings.Here, settings.Name))
            result.Orphans.push_back(std::move(name));
    }
    SortNames(result.Orphans);
    const int filesFd = result.FilesDirectory->Fd();
    for (const std::string& name : result.Orphans) {
        const auto it = before.find(name);
        result.OrphanSeen.push_back(it != before.end() && it->second ? it->second
                                                                   : fs::SeeFile(filesFd, name));
    }
}

}  // namespace

std::string_view OutcomeWord(CheckOutcome outcome)
{
    switch (outcome) {
        case CheckOutcome::CrcDiffers: return "crc-differs";
        case CheckOutcome::SizeDiffers: return "size-differs";
        case CheckOutcome::Unreadable: return "unreadable";
        case CheckOutcome::FileMissing: return "file-missing";
        case CheckOutcome::Renamed: return "renamed";
        case CheckOutcome::NoFileLine: return "no-file-line";
        case CheckOutcome::NoCrc: return "no-crc";
        case CheckOutcome::NoFilesPath: return "no-files-path";
        case CheckOutcome::Ok: return "ok";
    }
    return "ok";
}

std::string_view ReasonWord(SetAsideReason reason)
{
    switch (reason) {
        case SetAsideReason::Bad: return "bad";
        case SetAsideReason::Sec: return "sec";
        case SetAsideReason::Acs: return "acs";
        case SetAsideReason::Ntu: return "ntu";
    }
    return "bad";
}

std::optional<SetAsideReason> SetAsideReasonOf(std::string_view name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4)
        return std::nullopt;
    const std::string ending = FoldedAscii(name.substr(dot + 1));
    static constexpr std::pair<std::string_view, SetAsideReason> kEndings[] = {
        {"bad", SetAsideReason::Bad},
        {"sec", SetAsideReason::Sec},
        {"acs", SetAsideReason::Acs},
        {"ntu", SetAsideReason::Ntu},
    };
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (const auto& [word, reason] : kEndings) {
        // The name taken, a tosser numbers the ending's last two letters in hex.
        if (ending == word || (ending[0] == word[0] && hex(ending[1]) && hex(ending[2])))
            return reason;
    }
    return std::nullopt;
}

std::string TicNameOf(std::string_view setAsideName)
{
    const auto dot = setAsideName.rfind('.');
    return std::string(setAsideName.substr(0, dot)) + ".tic";
}

bool MatchesMask(std::string_view mask, std::string_view name)
{
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The last "*" seen and where the name stood then: a mismatch after it retries there,
    // one byte on; linear in practice, never exponential.
    std::size_t m = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            star = m++;
            resume = n;
        } else if (m < mask.size() && (mask[m] == '?' || fold(mask[m]) == fold(name[n]))) {
            ++m;
            ++n;
        } else if (star != std::string_view::npos) {
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

std::vector<std::size_t> WorstFirst(const std::vector<TicCheck>& tics)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < tics.size(); ++i) {
        if (tics[i].Outcome != CheckOutcome::Ok && !tics[i].Gone)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&tics](std::size_t a, std::size_t b) {
        const TicCheck &x = tics[a], &y = tics[b];
        if (x.Outcome != y.Outcome)
            return x.Outcome < y.Outcome;
        return x.Outcome == CheckOutcome::FileMissing && x.Age > y.Age;
    });
    return order;
}

int CheckProgress::Percent() const
{
    const auto share = [](std::uint64_t done, std::uint64_t total, int span) {
        return total == 0 ? span : static_cast<int>(std::min(done, total) * span / total);
    };
    switch (Stage.load()) {
        case Listing: return 0;
        case ReadingTics: return share(TicsDone.load(), TicsTotal.load(), 30);
        case ReadingFiles: return 30 + share(BytesDone.load(), BytesTotal.load(), 70);
        default: return 100;
    }
}

std::optional<std::uint64_t> ParseSizeValue(std::string_view value)
{
    value = Trimmed(value);
    if (value.empty())
        return std::nullopt;
    // However many digits, leading zeros included: only a value no file can have is refused.
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || __builtin_mul_overflow(n, std::uint64_t{10}, &n) ||
            __builtin_add_overflow(n, static_cast<std::uint64_t>(c - '0'), &n))
            return std::nullopt;
    }
    return n;
}

std::optional<std::uint32_t> ParseCrcValue(std::string_view value)
{
    value = Trimmed(value);
    if (value.empty() || value.size() > 8)
        return std::nullopt;
    std::uint32_t n = 0;
    for (char c : value) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        n = n << 4 | static_cast<std::uint32_t>(digit);
    }
    return n;
}

std::string CrcText(std::uint32_t crc)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(crc));
    return buf;
}

// The one place the check calls the record's lookup of an announced file.
std::optional<std::string> FindAnnouncedFile(int dirFd, const std::string& filesPath,
                                             const std::string& file)
{
    for (const std::string& name : AnnouncedFileNames(file)) {
        if (!IsPlainFileName(name))
            continue;
        if (auto found = fs::FindRegularFileFolded(dirFd, filesPath, name))
            return found;
    }
    return std::nullopt;
}

bool NeverOrphan(const std::string& name, bool settingsHere, std::string_view settingsName)
{
    if (fs::MatchesTicPattern(name))
        return true;
    if (!settingsHere || settingsName.empty())
        return false;
    // The settings store writes its temporaries beside the file.
    return name == settingsName || fs::IsReplaceTemporaryOf(name, settingsName);
}

CheckOptions CheckOptionsNow(const SharedState& shared, std::string settingsFile)
{
    CheckOptions options;
    options.Directory = shared.Directory.Hold();
    options.FilesPath = shared.FilesPath;
    options.SettingsFile = std::move(settingsFile);
    options.Now = std::time(nullptr);
    return options;
}

CheckResult CheckTics(const CheckOptions& options, CheckProgress* progress)
{
    CheckResult result;
    const auto finish = [&]() -> CheckResult {
        // A cancelled check keeps the stage it stopped in, and so its progress.
        if (progress && !result.Cancelled)
            progress->Stage.store(CheckProgress::Done);
        return std::move(result);
    };

    if (!options.Directory) {
        result.Failure = CheckFailure::CurrentDirectory;
        return finish();
    }
    fs::OpenDirectory dir(options.Directory->Fd());
    if (!dir.Ok()) {
        result.Failure = CheckFailure::CurrentDirectory;
        return finish();
    }
    const std::optional<std::string>& filesPath = options.FilesPath;
    std::vector<std::string> filesHere;
    if (filesPath) {
        // Opened once for the whole check, and kept for what is done with its rows.
        const int fd = openat(options.Directory->Fd(), filesPath->c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0)
            result.FilesDirectory = std::make_shared<const HeldDirectory>(fd);
        if (fd < 0 || !fs::ListRegularFiles(fd, "", filesHere)) {
            result.Failure = CheckFailure::FilesPath;
            return finish();
        }
    }

    result.Ran = true;
    if (progress)
        progress->Stage.store(CheckProgress::ReadingTics);

    // The tics, in parallel, while the directory is still being read: their lines. Batches
    // in a deque stay put while more are added.
    struct TicBatch {
        std::vector<TicCheck> Checks;
        std::vector<char> Gone;
    };
    std::deque<TicBatch> batches(1);
    {
        WorkQueue queue;  // after what its batches use, so that it is finished first
        const int fd = dir.Fd();
        const DirectoryId checked = options.Directory->Id();
        const auto submit = [&] {
            TicBatch& b = batches.back();
            b.Gone.assign(b.Checks.size(), 0);
            if (progress)
                progress->TicsTotal.fetch_add(b.Checks.size());
            queue.Add([&, &b = b] {
                for (std::size_t i = 0; i < b.Checks.size(); ++i) {
                    if (Cancelled(progress))
                        return;
                    // Removed since the directory was read: left out.
                    b.Gone[i] = ReadTic(fd, checked, options.Now, b.Checks[i]) ? 0 : 1;
                    if (progress)
                        progress->TicsDone.fetch_add(1, std::memory_order_relaxed);
                }
            });
        };
        fs::FoundEntry e;
        while (dir.Next(e)) {
            if (!e.IsDirectory && !fs::MatchesTicPattern(e.Name) && SetAsideReasonOf(e.Name) &&
                IsPlainFileName(e.Name))
                result.SetAside.emplace_back().Name = e.Name;
            if (e.IsDirectory || !fs::MatchesTicPattern(e.Name))
                continue;
            batches.back().Checks.emplace_back().Tic = e.Name;
            if (batches.back().Checks.size() == kTicBatch) {
                submit();
                batches.emplace_back();
            }
        }
        submit();
        queue.Finish();
    }
    if (Cancelled(progress)) {
        result.Cancelled = true;
        return finish();
    }
    // In list order: the order of SortNames, which keeps the directory's among equals.
    {
        std::size_t count = 0;
        for (const TicBatch& b : batches)
            count += b.Checks.size();
        result.Tics.reserve(count);
        for (TicBatch& b : batches) {
            for (std::size_t i = 0; i < b.Checks.size(); ++i) {
                if (!b.Gone[i])
                    result.Tics.push_back(std::move(b.Checks[i]));
            }
        }
        batches.clear();
        std::stable_sort(result.Tics.begin(), result.Tics.end(),
                         [](const TicCheck& a, const TicCheck& b) {
                             return CompareFoldingAscii(a.Tic, b.Tic) < 0;
                         });
    }
    std::vector<std::size_t> all(result.Tics.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    if (!Judge(options, result, all, progress)) {
        result.Cancelled = true;
        return finish();
    }
    // The tics a tosser set aside, in list order: few, and read only to see they are tics.
    {
        std::vector<SetAsideTic> kept;
        for (SetAsideTic& entry : result.SetAside) {
            entry.Reason = *SetAsideReasonOf(entry.Name);
            if (ReadSetAside(dir.Fd(), options.Directory->Id(), options.Now, entry))
                kept.push_back(std::move(entry));
        }
        std::stable_sort(kept.begin(), kept.end(), [](const SetAsideTic& a, const SetAsideTic& b) {
            return CompareFoldingAscii(a.Name, b.Name) < 0;
        });
        result.SetAside = std::move(kept);
    }
    if (!FindRenamed(options, result, filesHere, progress)) {
        result.Cancelled = true;
        return finish();
    }
    MatchReplaces(options, result, filesHere);
    MakeGroups(result);
    FindOrphans(options, result, std::move(filesHere));
    return finish();
}

void Regroup(const CheckOptions& options, CheckResult& result)
{
    MakeGroups(result);
    if (!options.Directory)
        return;
    std::vector<std::string> filesHere = FilesHereNow(options, result);
    MatchReplaces(options, result, filesHere);
    FindOrphans(options, result, std::move(filesHere));
}

void RecheckTics(const CheckOptions& options, CheckResult& result,
                 const std::vector<std::size_t>& tics)
{
    if (!options.Directory)
        return;
    std::vector<std::size_t> which;
    for (std::size_t i : tics) {
        if (i >= result.Tics.size() || result.Tics[i].Gone)
            continue;
        TicCheck& check = result.Tics[i];
        std::string name = std::move(check.Tic);
        check = TicCheck();
        check.Tic = std::move(name);
        if (ReadTic(options.Directory->Fd(), options.Directory->Id(), options.Now, check))
            which.push_back(i);
        else
            check.Gone = true;
    }
    Judge(options, result, which, nullptr);
    std::vector<std::string> filesHere = FilesHereNow(options, result);
    FindRenamed(options, result, filesHere, nullptr);
    MatchReplaces(options, result, filesHere);
    MakeGroups(result);
    FindOrphans(options, result, std::move(filesHere));
}

void RecheckSetAside(const CheckOptions& options, CheckResult& result, std::size_t which)
{
    if (!options.Directory || which >= result.SetAside.size() || result.SetAside[which].Gone)
        return;
    SetAsideTic& entry = result.SetAside[which];
    if (!ReadSetAside(options.Directory->Fd(), options.Directory->Id(), options.Now, entry))
        entry.Gone = true;
}

std::size_t AddTic(const CheckOptions& options, CheckResult& result, const std::string& name)
{
    const auto at = std::upper_bound(
        result.Tics.begin(), result.Tics.end(), name,
        [](const std::string& n, const TicCheck& t) { return CompareFoldingAscii(n, t.Tic) < 0; });
    const auto pos = static_cast<std::size_t>(at - result.Tics.begin());
    result.Tics.insert(at, TicCheck())->Tic = name;
    RecheckTics(options, result, {pos});
    return pos;
}

std::size_t OthersCount(const CheckResult& result, std::size_t tic)
{
    const auto& group = result.Tics[tic].Group;
    return group ? result.Groups[*group].size() - 1 : 0;
}

std::optional<std::size_t> FirstOther(const CheckResult& result, std::size_t tic)
{
    const auto& group = result.Tics[tic].Group;
    if (!group)
        return std::nullopt;
    const std::vector<std::size_t>& members = result.Groups[*group];
    return members.front() != tic ? members.front() : members[1];
}

}  // namespace brindle

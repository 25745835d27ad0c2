#include "browse/tic_check.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <new>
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

Lookup LookUp(int dirFd, const std::string& filesPath, const std::string& file)
{
    Lookup lookup;
    lookup.FoundName = FindAnnouncedFile(dirFd, filesPath, file);
    const auto status = lookup.FoundName ? fs::Stat(dirFd, filesPath + *lookup.FoundName)
                                         : std::optional<fs::FileStatus>();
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
        {
            WorkQueue queue;
            for (std::size_t start = 0; start < values.size(); start += kTicBatch) {
                const std::size_t end = std::min(values.size(), start + kTicBatch);
                queue.Add([&, start, end] {
                    for (std::size_t v = start; v < end && !Cancelled(progress); ++v)
                        lookups[v] = LookUp(filesFd, "", *values[v]);
                });
            }
            queue.Finish();
        }
        if (Cancelled(progress))
            return false;
        for (std::size_t i : which) {
            if (valueOf[i])
                needsRead[i] = JudgeWithoutReading(lookups[valueOf[i] - 1], result.Tics[i]) ? 1 : 0;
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
    std::unordered_set<std::string> announced;
    for (const TicCheck& check : result.Tics) {
        if (check.FoundName && !check.Gone)
            announced.insert(*check.FoundName);
    }
    const int dirFd = options.Directory->Fd();
    const auto settingsDir = fs::IdOfDirectory(dirFd, DirectoryOf(options.SettingsFile));
    const DirectoryId files = result.FilesDirectory->Id();
    const bool settingsHere = !options.SettingsFile.empty() && settingsDir &&
                              settingsDir->Device == files.Device &&
                              settingsDir->Inode == files.Inode;
    const std::string settingsName = FileNameOf(options.SettingsFile);
    for (std::string& name : filesHere) {
        if (!announced.count(name) && !NeverOrphan(name, settingsHere, settingsName))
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
        case CheckOutcome::NoFileLine: return "no-file-line";
        case CheckOutcome::NoCrc: return "no-crc";
        case CheckOutcome::NoFilesPath: return "no-files-path";
        case CheckOutcome::Ok: return "ok";
    }
    return "ok";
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
    MakeGroups(result);
    FindOrphans(options, result, std::move(filesHere));
    return finish();
}

void Regroup(const CheckOptions& options, CheckResult& result)
{
    MakeGroups(result);
    if (!options.Directory)
        return;
    std::vector<std::string> filesHere;
    const int filesFd = result.FilesDirectory ? result.FilesDirectory->Fd() : -1;
    if (options.FilesPath && !fs::ListRegularFiles(filesFd, "", filesHere)) {
        // The files path cannot be read now: the orphans known, as far as they still
        // are files and not announced.
        for (const std::string& name : result.Orphans) {
            const auto status = fs::Stat(filesFd, name);
            if (status && status->IsRegular)
                filesHere.push_back(name);
        }
    }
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
    Regroup(options, result);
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

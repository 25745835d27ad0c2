#include "browse/tic_check.h"

#include <fcntl.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/cache_lines.h"
#include "base/crc32.h"
#include "base/file_chunks.h"
#include "base/fs.h"
#include "base/work_queue.h"
#include "browse/browser_list.h"
#include "browse/name_buckets.h"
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

// Calls take(line) for each line of data that begins with a byte for which candidate[byte]
// is set, as KeywordLines would hand it out: the piece that starts the line, its line end
// included. The line ends are found sixteen bytes at a time: most lines of a tic are no
// line the check wants, and looking at each byte of them cost more than reading the tic.
template <class Take>
void ForCandidateLines(std::string_view data, const bool (&candidate)[256], const Take& take)
{
    const char* const base = data.data();
    const std::size_t size = data.size();
    std::size_t start = 0;
    const auto line = [&](std::size_t end) {  // end: just after the line feed, or the data's end
        if (start < end && candidate[static_cast<unsigned char>(base[start])])
            take(data.substr(start, std::min(end - start, LineReader::kMaxPiece)));
        start = end;
    };
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; at + 16 <= size; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed)));
        while (mask) {
            line(at + static_cast<std::size_t>(__builtin_ctz(mask)) + 1);
            mask &= mask - 1;
        }
    }
#endif
    for (; at < size; ++at) {
        if (base[at] == '\n')
            line(at + 1);
    }
    line(size);
}

constexpr auto kCheckedKeywordStarts = [] {
    struct Table {
        bool Starts[256] = {};
    } table;
    for (const char c : {'F', 'f', 'S', 's', 'C', 'c', 'R', 'r'})
        table.Starts[static_cast<unsigned char>(c)] = true;
    return table;
}();

// What one tic says: its File, Size and Crc lines, found in the tic's bytes in place. A
// later line replaces an earlier one, and a piece that continues a long line is no keyword
// line, as in ParseTic.
void ReadTicLines(std::string_view bytes, TicCheck& check)
{
    ForCandidateLines(bytes, kCheckedKeywordStarts.Starts, [&check](std::string_view line) {
        // The second letter tells the Seenby lines, most of a tic, from a Size line.
        if (line.size() < 4)
            return;
        const char second = static_cast<char>(line[1] | 0x20);
        switch (line[0] | 0x20) {
            case 'f':
                if (second != 'i')
                    break;
                if (const auto file = KeywordValue(line, "File"))
                    check.File = *file;  // the tic's own bytes until the lookup has used them
                break;
            case 's':
                if (second != 'i')
                    break;
                if (const auto size = KeywordValue(line, "Size"))
                    check.ExpectedSize = *size;
                break;
            case 'c':
                if (second != 'r')
                    break;
                if (const auto crc = KeywordValue(line, "Crc"))
                    check.ExpectedCrc = *crc;
                break;
            default:
                if (second != 'e')
                    break;
                if (const auto replaces = KeywordValue(line, "Replaces"))
                    check.More.Edit().ReplacesMasks.push_back(std::string(Trimmed(*replaces)));
                break;
        }
    });
}

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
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

// The thread's read buffer of a chunk's size, made at its first use and kept for the
// thread's life: a fresh one per file or batch would cost its pages' first touch every
// time. A small file is read into it all the same; the kernel copies only what it holds.
ReadBuffer* ThreadReadBuffer(std::size_t size)
{
    thread_local std::unique_ptr<ReadBuffer> buffer;
    if (!buffer || buffer->size() != (size + 4095) / 4096 * 4096) {
        buffer.reset();
        buffer = std::make_unique<ReadBuffer>(size);
    }
    return buffer->Ok() ? buffer.get() : nullptr;
}

// What reading a file's content gave.
struct Content {
    std::uint64_t Bytes = 0;
    OptionalText Problem;
    std::optional<std::uint32_t> Crc;
    bool Opened = false;  // it could be opened for reading
};

// Reads the open file to its end in pieces of the buffer's size, after the held bytes of
// a first read that the buffer holds already (all of the file when ended); false when
// cancelled.
bool ReadCrc(fs::ChunkedFile& in, ReadBuffer& buffer, Content& content, CheckProgress* progress,
             std::size_t held = 0, bool ended = false)
{
    content.Opened = true;
    std::uint32_t crc = 0;
    const auto take = [&](std::size_t n) {
        crc = Crc32(crc, buffer.data(), n);
        content.Bytes += n;
        if (progress)
            progress->BytesDone.fetch_add(n, std::memory_order_relaxed);
    };
    if (held != 0)
        take(held);
    while (!ended) {
        if (Cancelled(progress))
            return false;
        const long long n = in.Read(buffer.data(), buffer.size());
        if (n < 0) {
            content.Problem = in.Problem();
            return true;
        }
        if (n == 0)
            break;
        take(static_cast<std::size_t>(n));
        // A short read that brings the file to its size at the open is its end: no read
        // more to be told so.
        ended = static_cast<std::size_t>(n) < buffer.size() &&
                content.Bytes == static_cast<std::uint64_t>(in.Status().Size);
    }
    content.Crc = crc;
    return true;
}

struct FileRead {
    std::string Name;
    std::uint64_t Size = 0;
    std::vector<std::size_t> Tics;
    Content Read;
};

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

// Reads each of files whole, on the check's workers, each with a descriptor table of its
// own that holds the files path alone.
void ReadFiles(const CheckOptions& options, int filesFd, std::vector<FileRead>& files,
               CheckProgress* progress)
{
    WorkQueue queue(filesFd);
    for (std::size_t start = 0; start < files.size();) {
        std::size_t end = start;
        std::uint64_t bytes = 0;
        while (end < files.size() && end - start < kFileBatchFiles && bytes < kFileBatchBytes)
            bytes += files[end++].Size;
        queue.Add([&, start, end] {
            ReadBuffer* buffer = ThreadReadBuffer(std::max<std::size_t>(1, options.ChunkBytes));
            for (std::size_t i = start; i < end; ++i) {
                if (!buffer) {
                    files[i].Read.Problem = "out of memory";
                    continue;
                }
                fs::ChunkedFile in(filesFd, files[i].Name);
                if (!in.Ok())
                    files[i].Read.Problem = in.Problem();
                else if (!ReadCrc(in, *buffer, files[i].Read, progress))
                    return;
            }
        });
        start = end;
    }
    queue.Finish();
}

// What the check learns of one file of the files path: written by the first tic that
// needs it (whose claim found it free), read once every tic is in.
struct FileSlot {
    std::int64_t Size = 0;
    Content Read;
    std::atomic<bool> Claimed{false};
    bool Gone = false;     // no longer a regular file there when it was looked at
    bool Tried = false;    // its content was read, or could not be
    bool Counted = false;  // in the check's count of files read
};

// Whether this tic is the first to claim the slot's file, whose first look is then its
// own. Most files that many tics announce are claimed already: a plain read tells so
// without the exchange, which waits for everything this thread wrote before it.
bool FirstToClaim(FileSlot& slot)
{
    return !slot.Claimed.load(std::memory_order_relaxed) &&
           !slot.Claimed.exchange(true, std::memory_order_acq_rel);
}

// No file of the files path: the lookup found none, or none was needed.
constexpr std::uint32_t kNoFile = UINT32_MAX;

// The regular files of the files path as the check listed them, by name, each with its
// slot: a tic's file is looked up here rather than by a status call per name. A listing
// that could not be made leaves the index incomplete: it then looks names up in the
// directory itself, one thread at a time.
class FilesIndex {
public:
    FilesIndex(int filesFd, std::vector<std::string> names, bool complete)
        : fd_(filesFd),
          complete_(complete),
          names_(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())),
          slots_(names_.size()),
          listed_(names_.size())
    {
        Rehash(names_.size());
    }

    // The file the lookup of a File value finds, by the rule of FindAnnouncedFile: each of
    // its names as given, then the first regular file in byte order that equals it with
    // A-Z folded.
    std::uint32_t Find(std::string_view file)
    {
        // Bytes below 128 read the same in every code page: the value is its only name.
        if (IsAscii(file)) {
            if (file.empty() || file == "." || file == ".." ||
                file.find('/') != std::string_view::npos)
                return kNoFile;
            if (const std::uint32_t found = Exact(file); found != kNoFile || !complete_)
                return found != kNoFile ? found : FindApart(std::string(file));
            for (const std::uint32_t candidate : Folded(file)) {
                if (names_[candidate] != file)
                    return candidate;
            }
            return kNoFile;
        }
        for (const std::string& name : AnnouncedFileNames(std::string(file))) {
            if (!IsPlainFileName(name))
                continue;
            if (const std::uint32_t file = Exact(name); file != kNoFile)
                return file;
            if (!complete_) {
                if (const std::uint32_t found = FindApart(name); found != kNoFile)
                    return found;
                continue;
            }
            for (const std::uint32_t candidate : Folded(name)) {
                if (names_[candidate] != name)
                    return candidate;
            }
        }
        return kNoFile;
    }

    const std::string& Name(std::uint32_t file) const { return names_[file]; }
    // The names listed, for what the check does after its lookups; the index is spent.
    std::vector<std::string> TakeNames()
    {
        table_.clear();
        return std::vector<std::string>(std::make_move_iterator(names_.begin()),
                                        std::make_move_iterator(names_.begin() + listed_));
    }
    FileSlot& Slot(std::uint32_t file) { return slots_[file]; }
    // Asks for the cache lines of the file's name and slot, read soon.
    void Prefetch(std::uint32_t file) const
    {
        AskForCacheLines(&names_[file]);
        AskForCacheLines(&slots_[file]);
    }
    // Asks for what the lookup of a name reads, in two steps for many names: its place
    // in the table first, then (that at hand) the name and slot the place holds. Only in
    // a complete index, whose table no lookup changes.
    void PrefetchPlace(std::string_view name) const
    {
        if (complete_)
            AskForCacheLine(&table_[PlaceOf(name)]);
    }
    void PrefetchHeld(std::string_view name) const
    {
        if (!complete_)
            return;
        const std::uint32_t file = table_[PlaceOf(name)];
        if (file != kNoFile)
            Prefetch(file);
    }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(names_.size()); }
    int Fd() const { return fd_; }

private:
    // The files whose names equal name with A-Z folded, in byte order: made once, at the
    // first lookup that needs them.
    const std::vector<std::uint32_t>& Folded(std::string_view name)
    {
        std::call_once(foldedMade_, [this] {
            for (std::uint32_t i = 0; i < names_.size(); ++i)
                byFolded_[FoldedAscii(names_[i])].push_back(i);
            for (auto& [folded, same] : byFolded_) {
                std::sort(same.begin(), same.end(), [this](std::uint32_t a, std::uint32_t b) {
                    return names_[a] < names_[b];
                });
            }
        });
        const auto it = byFolded_.find(FoldedAscii(name));
        return it == byFolded_.end() ? none_ : it->second;
    }

    // The lookup in the directory itself, for an index that is not complete.
    std::uint32_t FindApart(const std::string& name)
    {
        const auto found = fs::FindRegularFileFolded(fd_, "", name);
        return found ? Add(*found) : kNoFile;
    }

    std::uint32_t Add(const std::string& name)
    {
        if (const std::uint32_t file = Exact(name); file != kNoFile)
            return file;
        names_.push_back(name);
        slots_.emplace_back();
        Rehash(names_.size());
        return static_cast<std::uint32_t>(names_.size() - 1);
    }

    // The names by their hash, open addressing over positions in names_: four bytes a
    // place and no node per name.
    void Rehash(std::size_t count)
    {
        std::size_t size = 16;
        while (size < count * 2)
            size *= 2;
        table_.assign(size, kNoFile);
        for (std::uint32_t i = 0; i < names_.size(); ++i) {
            std::size_t at = PlaceOf(names_[i]);
            while (table_[at] != kNoFile)
                at = (at + 1) & (size - 1);
            table_[at] = i;
        }
    }
    // Where a name's search in the table begins.
    std::size_t PlaceOf(std::string_view name) const
    {
        return std::hash<std::string_view>()(name) & (table_.size() - 1);
    }
    std::uint32_t Exact(std::string_view name) const
    {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = PlaceOf(name);; at = (at + 1) & mask) {
            const std::uint32_t file = table_[at];
            if (file == kNoFile || names_[file] == name)
                return file;
        }
    }

    int fd_;
    bool complete_;
    // Deques: a name or a slot stays put while others are added.
    std::deque<std::string> names_;
    std::deque<FileSlot> slots_;
    std::size_t listed_;  // the names the listing gave, before those looked up one by one
    std::vector<std::uint32_t> table_;
    std::once_flag foldedMade_;
    std::unordered_map<std::string, std::vector<std::uint32_t>> byFolded_;
    const std::vector<std::uint32_t> none_;
};

// What the tics of one check share while their reads run on its workers.
struct CheckRun {
    const CheckOptions& Options;
    int TicsFd;
    DirectoryId Tics;
    // The files path's index, once listed (null without a files path, or when it could
    // not be listed); the workers wait for FilesListed before their first lookup.
    const std::unique_ptr<FilesIndex>* Index = nullptr;
    std::latch* FilesListed = nullptr;
    CheckProgress* Progress = nullptr;

    FilesIndex* Files() const { return Index ? Index->get() : nullptr; }
};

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

// Whether a tic with these lines compares a CRC: it has a Crc line, and a Size line that
// gives a number or none.
bool ComparesCrc(const TicCheck& check)
{
    return check.ExpectedCrc && (!check.ExpectedSize || ParseSizeValue(*check.ExpectedSize));
}

// The first look at a file, by the first tic that needs it: its size, and its content
// when that tic compares its CRC and the size is the one it announces. False when
// cancelled.
bool LookAt(CheckRun& run, std::uint32_t file, const TicCheck& check)
{
    FileSlot& slot = run.Files()->Slot(file);
    const int fd = run.Files()->Fd();
    const std::string& name = run.Files()->Name(file);
    const auto statusNow = [&] {
        const auto status = fs::Stat(fd, name);
        if (!status || !status->IsRegular)
            slot.Gone = true;
        else
            slot.Size = status->Size;
        return status && status->IsRegular;
    };
    if (!ComparesCrc(check)) {
        statusNow();
        return true;
    }
    // Listed as a regular file: opened without a status call. A file smaller than a piece
    // is all in its first read, which gives its size; a larger one has its status taken,
    // so that a size other than the announced one is known before the rest is read.
    fs::ChunkedFile in(fd, name, fs::ChunkedFile::Listed{});
    ReadBuffer* buffer =
        in.Ok() ? ThreadReadBuffer(std::max<std::size_t>(1, run.Options.ChunkBytes)) : nullptr;
    const long long first = buffer ? in.Read(buffer->data(), buffer->size()) : -1;
    const bool whole = first >= 0 && static_cast<std::size_t>(first) < buffer->size();
    if (!in.Ok() || (!whole && !in.TakeStatus())) {
        // There without leave to read it, say: found, but unreadable.
        if (statusNow()) {
            slot.Tried = true;
            slot.Read.Problem = in.Problem();
        }
        return true;
    }
    slot.Size = whole ? first : in.Status().Size;
    const auto expected = check.ExpectedSize ? ParseSizeValue(*check.ExpectedSize) : std::nullopt;
    if (expected && *expected != static_cast<std::uint64_t>(slot.Size))
        return true;  // nothing to compare for this tic; another may still ask for a read
    slot.Tried = true;
    if (run.Progress)
        run.Progress->BytesTotal.fetch_add(static_cast<std::uint64_t>(slot.Size));
    if (!buffer) {
        slot.Read.Problem = "out of memory";
        return true;
    }
    if (first < 0) {
        slot.Read.Opened = true;
        slot.Read.Problem = in.Problem();
        return true;
    }
    return ReadCrc(in, *buffer, slot.Read, run.Progress, static_cast<std::size_t>(first), whole);
}

// The check's largest array, made once with room for count tics and never moved; its
// pages made present in one go.
void MakeTics(std::vector<TicCheck>& tics, std::size_t count)
{
    tics.reserve(count);
    fs::PrefaultPages(tics.data(), count * sizeof(TicCheck));
    tics.resize(count);
}

// The tic's age and what a Delete of it may take.
void KeepTicStatus(const CheckRun& run, const fs::FileStatus& status, TicCheck& check)
{
    check.Seen = fs::SeenFileOf(run.Tics, status);
    check.Age = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(run.Options.Now - status.ModificationTime));
}

// The same, taken by the tic's name: for a tic no longer open.
void KeepTicStatusByName(const CheckRun& run, TicCheck& check)
{
    if (const auto status = fs::Stat(run.TicsFd, check.Tic))
        KeepTicStatus(run, *status, check);
}

// Whether a tic's status is taken before it is read: when the options want every tic's,
// and for one that is not a regular file by its entry's type (never read without).
bool StatusFirst(const CheckRun& run, bool regular)
{
    return run.Options.EveryTicStatus || !regular;
}

// What reading a tic on its own left.
enum class TicRead { Gone, Judged, NeedsLookup };

// Reads the tic named check.Tic (a regular file by its entry's type when regular): its
// lines, and its status when StatusFirst. Gone when the tic is no longer there;
// NeedsLookup when its file is still to be looked up (by LookUpFile).
TicRead ReadTicAlone(CheckRun& run, bool regular, TicCheck& check, fs::EntryBuffer& buffer)
{
    fs::EntryFile tic(run.TicsFd, check.Tic, regular);
    if (!tic.Found()) {
        if (run.Progress)
            run.Progress->TicsDone.fetch_add(1, std::memory_order_relaxed);
        return TicRead::Gone;
    }
    std::optional<std::string_view> bytes;
    if (!StatusFirst(run, regular)) {
        bytes = tic.Read(buffer, LineReader::kMaxFileBytes);
    } else if (const fs::FileStatus* status = tic.Status()) {
        KeepTicStatus(run, *status, check);
        bytes = tic.Read(buffer, LineReader::kMaxFileBytes);
    }
    if (!bytes) {
        check.Outcome = CheckOutcome::Unreadable;
        check.More.Edit().Problem =
            fs::ReadProblem(run.TicsFd, check.Tic).value_or("cannot be read");
        if (run.Progress)
            run.Progress->TicsDone.fetch_add(1, std::memory_order_relaxed);
        return TicRead::Judged;
    }
    ReadTicLines(*bytes, check);
    // Counted before its file is read: the file's bytes count on their own.
    if (run.Progress)
        run.Progress->TicsDone.fetch_add(1, std::memory_order_relaxed);
    if (NeedsLookup(run.Options.FilesPath, check))
        return TicRead::NeedsLookup;
    if (check.File && !IsAscii(*check.File))
        check.File = DosToWindows(*check.File);
    return TicRead::Judged;
}

// What follows a tic's lookup, file what it found: the name a missing file's copy goes
// back to, and the first look at a found file by the first tic that needs it. A tic whose
// file is missing has its age taken now (by its name) when its status was not taken
// first: its line gives it.
void AfterLookup(CheckRun& run, TicCheck& check, std::uint32_t file)
{
    if (file == kNoFile) {
        // The name a renamed copy goes back to: the first the lookup would take.
        for (const std::string& name : AnnouncedFileNames(std::string(*check.File))) {
            if (IsPlainFileName(name)) {
                check.More.Edit().AnnouncedName = name;
                break;
            }
        }
        // (A file gone since the files path was listed is found so when the tics are
        // judged, and its tic's age taken then.)
        if (!check.Seen)
            KeepTicStatusByName(run, check);
    } else if (FirstToClaim(run.Files()->Slot(file))) {
        LookAt(run, file, check);
    }
    if (!IsAscii(*check.File))
        check.File = DosToWindows(*check.File);
}

// Looks up the file of a tic that ReadTicAlone left needing it, file receiving what the
// lookup found; then AfterLookup.
void LookUpFile(CheckRun& run, TicCheck& check, std::uint32_t& file)
{
    run.FilesListed->wait();
    file = run.Files() ? run.Files()->Find(*check.File) : kNoFile;
    AfterLookup(run, check, file);
}

// ReadTicAlone and LookUpFile for one tic; false when it is no longer there.
bool ReadTic(CheckRun& run, bool regular, TicCheck& check, std::uint32_t& file,
             fs::EntryBuffer& buffer)
{
    file = kNoFile;
    const TicRead read = ReadTicAlone(run, regular, check, buffer);
    if (read == TicRead::NeedsLookup)
        LookUpFile(run, check, file);
    return read != TicRead::Gone;
}

// The outcomes of these tics, read by ReadTic with files[i] what the lookup of tic i
// found: each file's size as its first look found it, a file whose CRC some tic compares
// read once however many tics announce it (those that no first look read, now). False
// when cancelled.
void JudgeCrc(TicCheck& check, const Content& read)
{
    if (!read.Crc) {
        check.Outcome = CheckOutcome::Unreadable;
        check.More.Edit().Problem = read.Problem.value_or("cannot be read");
        return;
    }
    check.RealCrc = read.Crc;
    const auto expected = ParseCrcValue(*check.ExpectedCrc);
    check.Outcome =
        expected && *expected == *read.Crc ? CheckOutcome::Ok : CheckOutcome::CrcDiffers;
}

// The outcome of one tic from what the first look at its file found; false when its file
// must still be read for its CRC.
bool JudgeByLook(CheckRun& run, TicCheck& check, std::uint32_t file)
{
    if (check.Outcome == CheckOutcome::Unreadable || check.Outcome == CheckOutcome::NoFileLine ||
        check.Outcome == CheckOutcome::NoFilesPath)
        return true;
    FileSlot* slot = file == kNoFile ? nullptr : &run.Files()->Slot(file);
    if (!slot || slot->Gone) {
        check.Outcome = CheckOutcome::FileMissing;
        if (slot && !check.Seen)
            KeepTicStatusByName(run, check);
        if (slot && !check.AnnouncedName())
            check.More.Edit().AnnouncedName = run.Files()->Name(file);
        return true;
    }
    check.FoundName = run.Files()->Name(file);
    check.RealSize = slot->Size;
    if (check.ExpectedSize) {
        const auto expected = ParseSizeValue(*check.ExpectedSize);
        if (!expected || *expected != static_cast<std::uint64_t>(slot->Size)) {
            check.Outcome = CheckOutcome::SizeDiffers;
            return true;
        }
    }
    if (!check.ExpectedCrc) {
        check.Outcome = CheckOutcome::NoCrc;
        return true;
    }
    if (!slot->Tried)
        return false;  // its first look was for a tic that compared no CRC, or another size
    JudgeCrc(check, slot->Read);
    return true;
}

// Tics judged at a time on the check's workers; what a tic's judging reads is asked for
// this many tics ahead.
constexpr std::size_t kJudgeBatch = 4096, kJudgeAhead = 4;

// The outcomes of these tics, read by ReadTic with files[i] what the lookup of tic i
// found: each file's size as its first look found it, a file whose CRC some tic compares
// read once however many tics announce it (those that no first look read, now). False
// when cancelled.
// The tics that what comes after the judging looks at, in list order: those whose file is
// missing (for their renamed copies) and those with Replaces lines.
struct FewTics {
    std::vector<std::size_t> Missing, WithReplaces;
};

bool Conclude(CheckRun& run, CheckResult& result, const std::vector<std::size_t>& which,
              const std::vector<std::uint32_t>& files, FewTics* few = nullptr)
{
    // Each tic on its own, in parallel: they share nothing but the slots they read.
    const std::size_t batches = (which.size() + kJudgeBatch - 1) / kJudgeBatch;
    std::vector<std::vector<std::size_t>> unread(batches);
    std::vector<FewTics> fewOf(few ? batches : 0);
    {
        WorkQueue queue;
        for (std::size_t b = 0; b < unread.size(); ++b) {
            queue.Add([&, b] {
                const std::size_t end = std::min(which.size(), (b + 1) * kJudgeBatch);
                for (std::size_t n = b * kJudgeBatch; n < end; ++n) {
                    if (n + kJudgeAhead < end) {
                        const std::size_t next = which[n + kJudgeAhead];
                        AskForCacheLines(&result.Tics[next]);
                        if (files[next] != kNoFile)
                            run.Files()->Prefetch(files[next]);
                    }
                    const std::size_t i = which[n];
                    TicCheck& check = result.Tics[i];
                    if (!JudgeByLook(run, check, files[i]))
                        unread[b].push_back(i);
                    if (few && check.Outcome == CheckOutcome::FileMissing)
                        fewOf[b].Missing.push_back(i);
                    if (few && !check.ReplacesMasks().empty())
                        fewOf[b].WithReplaces.push_back(i);
                }
            });
        }
        queue.Finish();
    }
    for (const FewTics& part : fewOf) {
        few->Missing.insert(few->Missing.end(), part.Missing.begin(), part.Missing.end());
        few->WithReplaces.insert(few->WithReplaces.end(), part.WithReplaces.begin(),
                                 part.WithReplaces.end());
    }
    std::vector<FileRead> late;
    std::unordered_map<std::uint32_t, std::size_t> lateOf;
    for (const std::vector<std::size_t>& tics : unread) {
        for (const std::size_t i : tics) {
            const std::uint32_t file = files[i];
            auto [it, added] = lateOf.try_emplace(file, late.size());
            if (added) {
                late.emplace_back();
                late.back().Name = run.Files()->Name(file);
                late.back().Size = static_cast<std::uint64_t>(run.Files()->Slot(file).Size);
            }
            late[it->second].Tics.push_back(i);
        }
    }
    const auto count = [&result, &run] {
        if (!run.Files())
            return;
        for (std::uint32_t file = 0; file < run.Files()->Size(); ++file) {
            FileSlot& slot = run.Files()->Slot(file);
            if (slot.Tried && slot.Read.Opened && !std::exchange(slot.Counted, true)) {
                ++result.FilesRead;
                result.BytesRead += slot.Read.Bytes;
            }
        }
    };
    if (late.empty()) {
        count();
        return true;
    }
    if (run.Progress) {
        std::uint64_t total = 0;
        for (const FileRead& f : late)
            total += f.Size;
        run.Progress->BytesTotal.fetch_add(total);
        run.Progress->Stage.store(CheckProgress::ReadingFiles);
    }
    ReadFiles(run.Options, run.Files()->Fd(), late, run.Progress);
    if (Cancelled(run.Progress))
        return false;
    for (const auto& [file, at] : lateOf) {
        FileSlot& slot = run.Files()->Slot(file);
        slot.Tried = true;
        slot.Read = late[at].Read;
        for (const std::size_t i : late[at].Tics)
            JudgeCrc(result.Tics[i], slot.Read);
    }
    count();
    return true;
}

// The number of the file each tic found, where the check knows it (every tic with a
// FoundName has one, below Count): the files found are then told apart by number instead
// of by name.
struct FileNumbers {
    const std::vector<std::uint32_t>* Of = nullptr;
    std::uint32_t Count = 0;
};

// The groups of tics that announce one file.
void MakeGroups(CheckResult& result, const FileNumbers& numbers = {})
{
    const std::vector<std::uint32_t>* fileOf = numbers.Of;
    const std::uint32_t fileCount = numbers.Count;
    result.Groups.clear();
    // Each tic's file as a number: the file found by its name, a missing one by its name
    // with A-Z folded; then the groups in the order of their first tics.
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::unordered_map<std::string_view, std::uint32_t> found;
    std::unordered_map<std::string, std::uint32_t> missing;
    std::vector<std::uint32_t> keyOf(result.Tics.size(), kNone);
    std::vector<std::uint32_t> members(fileOf ? fileCount : 0, 0);
    const auto keyFor = [&members](auto& map, auto&& key) {
        const auto [it, added] = map.try_emplace(std::forward<decltype(key)>(key),
                                                 static_cast<std::uint32_t>(members.size()));
        if (added)
            members.push_back(0);
        ++members[it->second];
        return it->second;
    };
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        TicCheck& check = result.Tics[i];
        check.Group.reset();
        if (check.Gone)
            continue;
        if (check.FoundName && fileOf) {
            keyOf[i] = (*fileOf)[i];
            ++members[keyOf[i]];
        } else if (check.FoundName) {
            keyOf[i] = keyFor(found, *check.FoundName);
        } else if (check.File && check.Outcome == CheckOutcome::FileMissing) {
            keyOf[i] = keyFor(missing, FoldedAscii(*check.File));
        }
    }
    // The groups numbered by their first tics; each group's tics in one array.
    std::vector<std::uint32_t> groupOf(members.size(), kNone);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        const std::uint32_t key = keyOf[i];
        if (key == kNone || members[key] < 2)
            continue;
        if (groupOf[key] == kNone) {
            groupOf[key] = static_cast<std::uint32_t>(sizes.size());
            sizes.push_back(members[key]);
        }
        result.Tics[i].Group = groupOf[key];
    }
    result.Groups.Size(sizes);
    std::fill(sizes.begin(), sizes.end(), 0);
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        const std::uint32_t key = keyOf[i];
        if (key == kNone || members[key] < 2)
            continue;
        const std::uint32_t g = groupOf[key];
        result.Groups.At(g, sizes[g]++) = i;
    }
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
class TakenFiles {
public:
    // With numbers (as for MakeGroups), the files found are told by number: the file
    // numbered k is filesHere[k] of the caller.
    TakenFiles(const CheckResult& result, const FileNumbers& numbers)
    {
        if (numbers.Of)
            byNumber_.assign(numbers.Count, 0);
        for (std::size_t i = 0; i < result.Tics.size(); ++i) {
            const TicCheck& check = result.Tics[i];
            if (check.Gone)
                continue;
            if (check.FoundName && numbers.Of)
                byNumber_[(*numbers.Of)[i]] = 1;
            else if (check.FoundName)
                names_.insert(*check.FoundName);
            if (check.Found())
                names_.insert(*check.Found());
        }
    }
    // Whether filesHere[k], name, is taken.
    bool Has(std::size_t k, std::string_view name) const
    {
        return (k < byNumber_.size() && byNumber_[k]) || names_.count(name) != 0;
    }

private:
    std::vector<char> byNumber_;
    std::unordered_set<std::string_view> names_;
};

// For each tic whose file is missing, a file no tic takes whose size and CRC are the ones
// it announces: only size and CRC decide, never the name. The candidates are read only
// when some tic is missing its file, and only those of a size some such tic announces,
// each once; a copy goes to the first tic in list order. False when cancelled.
bool FindRenamed(const CheckOptions& options, CheckResult& result,
                 const std::vector<std::string>& filesHere, CheckProgress* progress,
                 const FileNumbers& numbers = {}, const std::vector<std::size_t>* only = nullptr)
{
    if (!result.FilesDirectory)
        return true;
    std::vector<std::size_t> missing;
    std::unordered_set<std::uint64_t> sizes;
    // Only those tics, when the caller knows which may be missing their files.
    const std::size_t count = only ? only->size() : result.Tics.size();
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = only ? (*only)[n] : n;
        const TicCheck& check = result.Tics[i];
        if (check.Gone || check.Outcome != CheckOutcome::FileMissing || !check.ExpectedSize ||
            !check.ExpectedCrc || !check.AnnouncedName())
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
    const TakenFiles taken(result, numbers);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < filesHere.size(); ++k) {
        const std::string& name = filesHere[k];
        if (!taken.Has(k, name) && !setAside.count(name) &&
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
        result.CopiesRead += files[f].Read.Opened ? 1 : 0;
        // Written while it was read: its CRC says nothing of the file there now.
        if (!files[f].Read.Crc || fs::SeeFile(filesFd, files[f].Name) != seen[f])
            used[f] = 1;
    }
    for (std::size_t i : missing) {
        TicCheck& check = result.Tics[i];
        const std::uint64_t size = *ParseSizeValue(*check.ExpectedSize);
        const std::uint32_t crc = *ParseCrcValue(*check.ExpectedCrc);
        for (std::size_t f = 0; f < files.size(); ++f) {
            if (used[f] || files[f].Size != size || *files[f].Read.Crc != crc)
                continue;
            used[f] = 1;
            check.Outcome = CheckOutcome::Renamed;
            check.More.Edit().Found = files[f].Name;
            check.More.Edit().FoundSeen = seen[f];
            check.RealSize = static_cast<std::int64_t>(size);
            check.RealCrc = crc;
            break;
        }
    }
    return true;
}

// The files each tic's Replaces masks match, the announced file and its renamed copy
// excepted; tics and the settings files are no one's to replace.
// Only those tics, when the caller knows which have Replaces lines and none has matched
// files yet.
void MatchReplaces(const CheckOptions& options, CheckResult& result,
                   const std::vector<std::string>& filesHere,
                   const std::vector<std::size_t>* only = nullptr)
{
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    const std::size_t count = only ? only->size() : result.Tics.size();
    for (std::size_t n = 0; n < count; ++n) {
        TicCheck& check = result.Tics[only ? (*only)[n] : n];
        if (check.Replaces())
            check.More.Edit().Replaces.reset();
        if (check.Gone || check.ReplacesMasks().empty())
            continue;
        std::vector<std::string> matched;
        for (const std::string& name : filesHere) {
            if (name == check.FoundName || name == check.Found() || setAside.count(name) ||
                NeverOrphan(name, settings.Here, settings.Name))
                continue;
            for (const std::string& mask : check.ReplacesMasks()) {
                if (MatchesMask(mask, name)) {
                    matched.push_back(name);
                    break;
                }
            }
        }
        SortNames(matched);
        check.More.Edit().Replaces = std::move(matched);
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
                 std::vector<std::string> filesHere, const FileNumbers& numbers = {})
{
    // A file still an orphan stays the file that was seen as one; a new one is seen now.
    std::unordered_map<std::string, std::optional<fs::SeenFile>> before;
    for (std::size_t i = 0; i < result.Orphans.size() && i < result.OrphanSeen.size(); ++i)
        before.emplace(std::move(result.Orphans[i]), result.OrphanSeen[i]);
    result.Orphans.clear();
    result.OrphanSeen.clear();
    if (!options.FilesPath || !result.FilesDirectory)
        return;
    const TakenFiles announced(result, numbers);
    const std::unordered_set<std::string> setAside = SetAsideHere(options, result);
    const SettingsPlace settings = SettingsPlaceOf(options, result);
    for (std::size_t k = 0; k < filesHere.size(); ++k) {
        std::string& name = filesHere[k];
        if (!announced.Has(k, name) && !setAside.count(name) &&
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

std::vector<std::size_t> WorstFirst(const std::vector<TicCheck>& tics, std::size_t* soundShared)
{
    std::vector<std::size_t> order;
    std::size_t shared = 0;
    for (std::size_t i = 0; i < tics.size(); ++i) {
        if (tics[i].Outcome != CheckOutcome::Ok) {
            if (!tics[i].Gone)
                order.push_back(i);
        } else if (tics[i].Group) {
            ++shared;
        }
    }
    if (soundShared)
        *soundShared = shared;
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
    int percent = 0;
    switch (Stage.load()) {
        case Listing: break;
        case ReadingTics: {
            // The files are read as their tics come, and their bytes are known only then:
            // their share grows with the tics' own.
            const std::uint64_t tics = TicsDone.load(), ticsTotal = TicsTotal.load();
            const std::uint64_t bytes = BytesDone.load(), bytesTotal = BytesTotal.load();
            if (ticsTotal == 0)
                break;
            percent = share(tics, ticsTotal, 30);
            if (bytesTotal != 0)
                percent += static_cast<int>(share(bytes, bytesTotal, 70) *
                                            std::min(tics, ticsTotal) / ticsTotal);
            break;
        }
        case ReadingFiles: percent = 30 + share(BytesDone.load(), BytesTotal.load(), 70); break;
        default: percent = 100;
    }
    // Never back: a bar that shrinks would tell of work undone.
    int shown = Shown.load();
    while (percent > shown && !Shown.compare_exchange_weak(shown, percent)) {
    }
    return std::max(percent, shown);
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
    if (filesPath) {
        // Opened once for the whole check, and kept for what is done with its rows.
        const int fd = openat(options.Directory->Fd(), filesPath->c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            result.Failure = CheckFailure::FilesPath;
            return finish();
        }
        result.FilesDirectory = std::make_shared<const HeldDirectory>(fd);
    }
    const int filesFd = result.FilesDirectory ? result.FilesDirectory->Fd() : -1;

    if (progress)
        progress->Stage.store(CheckProgress::ReadingTics);
    // The files path is listed beside the reading of the directory and of the tics, which
    // wait for it only at their first lookup.
    std::unique_ptr<FilesIndex> index;
    bool filesListed = !filesPath;
    std::latch listed(1);
    std::jthread lister;
    if (filesPath) {
        lister = std::jthread([&] {
            try {
                std::vector<std::string> names;
                filesListed = fs::ListRegularFiles(filesFd, "", names);
                if (filesListed)
                    index = std::make_unique<FilesIndex>(filesFd, std::move(names), true);
            } catch (const std::bad_alloc&) {
                fs::EndForLackOfMemory();
            }
            listed.count_down();
        });
    } else {
        listed.count_down();
    }
    // The directory first, then its tics in list order (the order of SortNames, which keeps
    // the directory's among equals), each read into its place: the check's largest array
    // is made once, when every name is known, and never moved. regular[i] tells a tic that
    // is a regular file by its entry's type (without, its status shows whether).
    std::vector<char> regular;
    {
        const auto setAsideName = [](std::string_view name) {
            return SetAsideReasonOf(name) && IsPlainFileName(std::string(name));
        };
        // A large indexed directory in ranges, each on a thread of its own; its tics'
        // names are bucketed by each range's reader and put in their places on every
        // core, in the order one pass and SortNames give.
        bool read = false;
        if (const std::size_t ranges = dir.Ranges()) {
            std::vector<BucketedNames> tics(
                ranges, BucketedNames(BucketedNames::BitsFor(dir.EntriesHint() * 2 / 3)));
            std::vector<std::vector<SetAsideTic>> setAside(ranges);
            read = dir.ReadRanges([&](std::size_t range, const fs::RangeEntries& entries) {
                tics[range].Add(entries, [&](const fs::EntryView& e, std::size_t) {
                    if (e.IsDirectory)
                        return false;
                    if (fs::MatchesTicPattern(e.Name))
                        return true;
                    if (setAsideName(e.Name))
                        setAside[range].emplace_back().Name = e.Name;
                    return false;
                });
            });
            if (read) {
                std::size_t count = 0;
                std::vector<BucketedNames*> parts;
                for (std::size_t r = 0; r < ranges; ++r) {
                    count += tics[r].Count();
                    parts.push_back(&tics[r]);
                    std::move(setAside[r].begin(), setAside[r].end(),
                              std::back_inserter(result.SetAside));
                }
                MakeTics(result.Tics, count);
                regular.resize(count);
                PlaceBucketed(parts, dir.Threads(),
                              [&result, &regular](std::size_t at, const BucketedNames::Name* names,
                                                  std::size_t n) {
                                  for (std::size_t k = 0; k < n; ++k) {
                                      result.Tics[at + k].Tic.assign(names[k].Text(),
                                                                     names[k].Length);
                                      regular[at + k] = names[k].Regular ? 1 : 0;
                                  }
                              });
            }
        }
        if (!read) {
            std::vector<std::string> names;
            names.reserve(dir.EntriesHint());
            fs::FoundEntry e;
            while (dir.Next(e)) {
                if (e.IsDirectory)
                    continue;
                if (fs::MatchesTicPattern(e.Name))
                    names.push_back(e.Name);
                else if (setAsideName(e.Name))
                    result.SetAside.emplace_back().Name = e.Name;
            }
            SortNames(names);
            MakeTics(result.Tics, names.size());
            for (std::size_t i = 0; i < names.size(); ++i)
                result.Tics[i].Tic = std::move(names[i]);
        }
    }
    CheckRun run{options, dir.Fd(), options.Directory->Id()};
    run.Index = &index;
    run.FilesListed = &listed;
    run.Progress = progress;
    const std::size_t count = result.Tics.size();
    if (progress)
        progress->TicsTotal.store(count);
    std::vector<std::uint32_t> files(count, kNoFile);
    std::vector<char> gone(count, 0);
    {
        // Its helpers keep only the checked directory and the files path, in descriptor
        // tables of their own.
        WorkQueue queue(dir.Fd(), filesFd);
        for (std::size_t start = 0; start < count; start += kTicBatch) {
            queue.Add([&, start] {
                fs::EntryBuffer buffer;
                const std::size_t end = std::min(count, start + kTicBatch);
                // The batch's tics first, then the lookups of their files: what each
                // lookup reads is asked for before the first of them, rather than
                // waited for between one tic's reading and the next's.
                std::bitset<kTicBatch> lookUp;
                const auto byType = [&regular](std::size_t i) {
                    return i < regular.size() && regular[i];
                };
                for (std::size_t i = start; i < end && !Cancelled(progress); ++i) {
                    if (i + 1 < end)
                        AskForCacheLines(&result.Tics[i + 1]);
                    const TicRead read = ReadTicAlone(run, byType(i), result.Tics[i], buffer);
                    // Removed since the directory was read: left out.
                    gone[i] = read == TicRead::Gone ? 1 : 0;
                    lookUp[i - start] = read == TicRead::NeedsLookup;
                }
                if (buffer.WaitedReads() != 0)
                    queue.ReadsWait();
                if (lookUp.none())
                    return;
                run.FilesListed->wait();
                if (FilesIndex* index = run.Files()) {
                    for (std::size_t i = start; i < end; ++i) {
                        if (lookUp[i - start])
                            index->PrefetchPlace(*result.Tics[i].File);
                    }
                    for (std::size_t i = start; i < end; ++i) {
                        if (lookUp[i - start])
                            index->PrefetchHeld(*result.Tics[i].File);
                    }
                    for (std::size_t i = start; i < end; ++i) {
                        if (lookUp[i - start])
                            files[i] = index->Find(*result.Tics[i].File);
                    }
                }
                for (std::size_t i = start; i < end && !Cancelled(progress); ++i) {
                    if (lookUp[i - start])
                        AfterLookup(run, result.Tics[i], files[i]);
                }
            });
        }
        queue.Finish();
    }
    if (lister.joinable())
        lister.join();
    if (!filesListed) {
        result.Tics.clear();
        result.SetAside.clear();
        result.Failure = CheckFailure::FilesPath;
        return finish();
    }
    result.Ran = true;
    if (Cancelled(progress)) {
        result.Cancelled = true;
        return finish();
    }
    if (std::find(gone.begin(), gone.end(), 1) != gone.end()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (gone[i])
                continue;
            if (kept != i) {
                result.Tics[kept] = std::move(result.Tics[i]);
                files[kept] = files[i];
            }
            ++kept;
        }
        result.Tics.resize(kept);
        files.resize(kept);
    }
    std::vector<std::size_t> all(result.Tics.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    FewTics few;
    if (!Conclude(run, result, all, files, &few)) {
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
    // From here the files found are told by their numbers, filesHere[k] being file k.
    const FileNumbers numbers{&files, index ? index->Size() : 0};
    std::vector<std::string> filesHere = index ? index->TakeNames() : std::vector<std::string>();
    index.reset();
    if (!FindRenamed(options, result, filesHere, progress, numbers, &few.Missing)) {
        result.Cancelled = true;
        return finish();
    }
    // The groups beside the rest: they read what the tics found, which nothing changes
    // from here, and write only the groups.
    {
        std::jthread groups;
        try {
            groups = std::jthread([&result, &numbers] {
                try {
                    MakeGroups(result, numbers);
                } catch (const std::bad_alloc&) {
                    fs::EndForLackOfMemory();
                }
            });
        } catch (const std::system_error&) {
            MakeGroups(result, numbers);
        }
        MatchReplaces(options, result, filesHere, &few.WithReplaces);
        FindOrphans(options, result, std::move(filesHere), numbers);
    }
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
    // The files path as it is now: looked up in, and its orphans made anew from.
    std::unique_ptr<FilesIndex> index;
    std::vector<std::string> filesHere;
    bool listed = false;
    if (options.FilesPath && result.FilesDirectory) {
        const int filesFd = result.FilesDirectory->Fd();
        listed = fs::ListRegularFiles(filesFd, "", filesHere);
        index = std::make_unique<FilesIndex>(
            filesFd, listed ? std::move(filesHere) : std::vector<std::string>(), listed);
    }
    std::latch ready(0);
    CheckRun run{options, options.Directory->Fd(), options.Directory->Id()};
    run.Index = &index;
    run.FilesListed = &ready;
    std::vector<std::uint32_t> files(result.Tics.size(), kNoFile);
    std::vector<std::size_t> which;
    fs::EntryBuffer buffer;
    for (std::size_t i : tics) {
        if (i >= result.Tics.size() || result.Tics[i].Gone)
            continue;
        TicCheck& check = result.Tics[i];
        std::string name = std::move(check.Tic);
        check = TicCheck();
        check.Tic = std::move(name);
        if (ReadTic(run, false, check, files[i], buffer))
            which.push_back(i);
        else
            check.Gone = true;
    }
    Conclude(run, result, which, files);
    filesHere = listed ? index->TakeNames() : FilesHereNow(options, result);
    index.reset();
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
    const std::span<const std::size_t> members = result.Groups[*group];
    return members.front() != tic ? members.front() : members[1];
}

void PrefetchOthersAhead(const CheckResult& result, std::size_t tic)
{
    // Three steps, each on what the one before asked for four tics earlier.
    static constexpr std::size_t kStep = 4;
    const std::size_t count = result.Tics.size();
    if (tic + 3 * kStep < count) {
        if (const auto& group = result.Tics[tic + 3 * kStep].Group)
            result.Groups.PrefetchStart(*group);
    }
    if (tic + 2 * kStep < count) {
        if (const auto& group = result.Tics[tic + 2 * kStep].Group)
            result.Groups.PrefetchTics(*group);
    }
    if (tic + kStep < count) {
        if (const auto first = FirstOther(result, tic + kStep))
            AskForCacheLine(&result.Tics[*first]);
    }
}

}  // namespace brindle

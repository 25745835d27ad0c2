#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache_lines.h"
#include "base/fs.h"
#include "base/optional_text.h"
#include "base/shared_state.h"
#include "base/working_directory.h"

namespace brindle {

// What the check says of one tic, worst first: the order in which problems are listed.
enum class CheckOutcome : std::uint8_t {
    CrcDiffers,   // the file's CRC-32 is not the tic's Crc
    SizeDiffers,  // the file's size is not the tic's Size
    Unreadable,   // the tic, or the file it announces, cannot be read
    FileMissing,  // the announced file is not in the files path
    Renamed,      // it is not, but a file of its size and CRC is there under another name
    NoFileLine,   // the tic announces nothing
    NoCrc,        // no Crc line: the size was checked alone
    NoFilesPath,  // no files path is set, so no file can be looked for
    Ok,
};

// The fixed word of an outcome, as scripts see it: "crc-differs", "ok" and so on.
std::string_view OutcomeWord(CheckOutcome outcome);

// Storage for what few records have: held apart, made only for the record that needs it,
// and copied with it. A record without any costs one pointer.
template <class T>
class Apart {
public:
    Apart() = default;
    Apart(const Apart& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Apart(Apart&&) noexcept = default;
    Apart& operator=(const Apart& other)
    {
        if (this != &other)
            p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Apart& operator=(Apart&&) noexcept = default;

    // The value; an empty one for a record that has none.
    const T& Get() const
    {
        static const T kEmpty{};
        return p_ ? *p_ : kEmpty;
    }
    T& Edit()
    {
        if (!p_)
            p_ = std::make_unique<T>();
        return *p_;
    }

private:
    std::unique_ptr<T> p_;
};

// An optional value in the room of the value alone, for a type one of whose values never
// occurs (Traits::None): kept by the hundred thousand, a flag padded to eight bytes counts.
template <class T, class Traits>
class Packed {
public:
    Packed() : value_(Traits::None()) {}
    Packed(std::nullopt_t) : value_(Traits::None()) {}
    Packed(const T& value) : value_(value) {}
    Packed& operator=(std::nullopt_t)
    {
        value_ = Traits::None();
        return *this;
    }
    Packed& operator=(const T& value)
    {
        value_ = value;
        return *this;
    }

    bool has_value() const { return !(value_ == Traits::None()); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }
    void reset() { value_ = Traits::None(); }
    operator std::optional<T>() const
    {
        return has_value() ? std::optional<T>(value_) : std::nullopt;
    }

    friend bool operator==(const Packed& a, const Packed& b) { return a.value_ == b.value_; }
    friend bool operator==(const Packed& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const Packed& a, const T& b) { return a.has_value() && a.value_ == b; }
    friend bool operator==(const Packed& a, const std::optional<T>& b)
    {
        return b ? a == *b : !a.has_value();
    }
    friend std::ostream& operator<<(std::ostream& out, const Packed& p)
    {
        if (!p)
            return out << "nullopt";
        if constexpr (requires { out << *p; })
            return out << *p;
        else
            return out << "(value)";
    }

private:
    T value_;
};

// No file has a negative size.
struct SizeTraits {
    static std::int64_t None() { return -1; }
};
// No directory of a file seen is on the last device with the last inode.
struct SeenTraits {
    static fs::SeenFile None()
    {
        fs::SeenFile none;
        none.Directory = {UINT64_MAX, UINT64_MAX};
        return none;
    }
};

struct TicCheck {
    std::string Tic;            // its name in the checked directory
    OptionalText File;          // the File value, in Windows-1251 as shown
    OptionalText FoundName;     // the name the lookup found in the files path
    OptionalText ExpectedSize;  // the Size value as written
    OptionalText ExpectedCrc;   // the Crc value as written
    Packed<std::int64_t, SizeTraits> RealSize;
    std::optional<std::uint32_t> RealCrc;
    std::int64_t Age = 0;  // seconds since the tic was written, never negative
    // When other tics announce the same file: the position of their group in
    // CheckResult::Groups. One number a tic, however many share the file.
    std::optional<std::uint32_t> Group;
    // The tic as it was read: what a Delete of it may take.
    Packed<fs::SeenFile, SeenTraits> Seen;
    CheckOutcome Outcome = CheckOutcome::Ok;
    // Deleted, or gone from the directory, since the check: no longer listed, grouped,
    // nor announcing its file.
    bool Gone = false;

    // What only some tics have.
    struct Rarely {
        // A missing file's name as the files path would hold it: what a Rename puts back.
        std::optional<std::string> AnnouncedName;
        // Renamed: the file of the files path whose size and CRC are the announced ones,
        // and that file as it was read: what a Rename of it may take.
        std::optional<std::string> Found;
        std::optional<fs::SeenFile> FoundSeen;
        // The masks of the Replaces lines as written, and the files of the files path they
        // match, the announced file excepted; nullopt without a Replaces line.
        std::vector<std::string> ReplacesMasks;
        std::optional<std::vector<std::string>> Replaces;
        // Why the tic or its file could not be read (the system's words).
        std::optional<std::string> Problem;
    };
    Apart<Rarely> More;

    const std::optional<std::string>& AnnouncedName() const { return More.Get().AnnouncedName; }
    const std::optional<std::string>& Found() const { return More.Get().Found; }
    const std::optional<fs::SeenFile>& FoundSeen() const { return More.Get().FoundSeen; }
    const std::vector<std::string>& ReplacesMasks() const { return More.Get().ReplacesMasks; }
    const std::optional<std::vector<std::string>>& Replaces() const { return More.Get().Replaces; }
    const std::optional<std::string>& Problem() const { return More.Get().Problem; }
};

// Filled in while the check runs, read by another thread; Cancel stops it soon after.
struct CheckProgress {
    enum Stage : int { Listing, ReadingTics, ReadingFiles, Done };
    std::atomic<int> Stage{Listing};
    std::atomic<std::uint64_t> TicsDone{0}, TicsTotal{0};
    std::atomic<std::uint64_t> BytesDone{0}, BytesTotal{0};
    std::atomic<bool> Cancel{false};

    // 0 to 100 over the whole check: the tics make the first 30, the files the rest; never
    // less than an earlier call gave. A cancelled check stays where it stopped.
    int Percent() const;
    mutable std::atomic<int> Shown{0};
};

struct CheckOptions {
    // The directory whose tics are checked, held for the check's threads; the files path
    // and the settings file are relative to it, or absolute.
    std::shared_ptr<const HeldDirectory> Directory;
    std::optional<std::string> FilesPath;
    // The settings file, whose directory may be the files path: it and its temporaries
    // are never orphans.
    std::string SettingsFile;
    std::time_t Now = 0;
    // Files are read in pieces of this size, whatever their size: memory stays bounded.
    std::size_t ChunkBytes = 256 * 1024;
    // Every tic's age and what a Delete of it may take (its status). Without, only the
    // tics whose file is not found have them, which is all a check's lines show: a
    // status call a tic less.
    bool EveryTicStatus = true;
};

// A check, begun now, of the current directory of shared against its files path; the
// settings file is never an orphan.
CheckOptions CheckOptionsNow(const SharedState& shared, std::string settingsFile);

enum class CheckFailure { None, CurrentDirectory, FilesPath };

// Why a tosser set a tic aside, by the ending it gave it.
enum class SetAsideReason {
    Bad,  // .bad: a tic it could not make sense of
    Sec,  // .sec: an unknown link or a wrong password
    Acs,  // .acs: its file could not be opened or moved
    Ntu,  // .ntu: not addressed to this node
};
std::string_view ReasonWord(SetAsideReason reason);
// The reason a name's ending gives: .bad, .sec, .acs, .ntu in either letter case, or the
// ending's first letter and two hex digits (.b01, .s0f), which a tosser uses when the name
// is taken. nullopt for any other name.
std::optional<SetAsideReason> SetAsideReasonOf(std::string_view name);
// The name with its ending replaced by ".tic": what a Rename back gives it.
std::string TicNameOf(std::string_view setAsideName);

// A file of the directory that a tosser renamed rather than took, and that reads as a tic.
struct SetAsideTic {
    std::string Name;
    SetAsideReason Reason = SetAsideReason::Bad;
    std::optional<std::string> File;  // its File value in Windows-1251
    std::int64_t Age = 0;
    std::optional<fs::SeenFile> Seen;  // what a Delete or a Rename back of it may take
    bool Gone = false;
};

// Groups of tics, each a run of positions in one array: Groups[g] are group g's tics.
class TicGroups {
public:
    std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    bool empty() const { return size() == 0; }
    std::span<const std::size_t> operator[](std::size_t g) const
    {
        return {tics_.data() + starts_[g], starts_[g + 1] - starts_[g]};
    }
    void clear()
    {
        tics_.clear();
        starts_.clear();
    }
    // Made from each group's size, in order; then At places each group's tics.
    void Size(const std::vector<std::size_t>& sizes)
    {
        starts_.assign(sizes.size() + 1, 0);
        for (std::size_t g = 0; g < sizes.size(); ++g)
            starts_[g + 1] = starts_[g] + sizes[g];
        tics_.assign(starts_.back(), 0);
    }
    // Place k of group g (as sized).
    std::size_t& At(std::size_t g, std::size_t k) { return tics_[starts_[g] + k]; }
    // Asks for what (*this)[g] reads, a step at a time some calls apart: where the group
    // starts, then (that at hand) its first tics.
    void PrefetchStart(std::size_t g) const { AskForCacheLine(&starts_[g]); }
    void PrefetchTics(std::size_t g) const { AskForCacheLine(&tics_[starts_[g]]); }

private:
    std::vector<std::size_t> tics_;
    std::vector<std::size_t> starts_;
};

struct CheckResult {
    // False when the check could not run at all; Failure says why.
    bool Ran = false;
    bool Cancelled = false;
    CheckFailure Failure = CheckFailure::None;
    std::vector<TicCheck> Tics;         // every tic of the directory, in list order
    std::vector<SetAsideTic> SetAside;  // in list order
    std::vector<std::string> Orphans;   // files of the files path that no tic announces
    // Each orphan as it was when the check (or a later look after a window acted) found it
    // an orphan, by position in Orphans: what a Delete of it may take.
    std::vector<std::optional<fs::SeenFile>> OrphanSeen;
    // The files path as the check opened it: the orphans are files of this directory, and
    // what a window does with them later is done here, wherever the path leads by then.
    std::shared_ptr<const HeldDirectory> FilesDirectory;
    // The tics that announce one file, two or more, as positions in Tics in list order:
    // the file found, or for a missing one its name with A-Z folded.
    TicGroups Groups;
    // How many announced files were read and how many bytes: each file once at most.
    std::uint64_t FilesRead = 0;
    std::uint64_t BytesRead = 0;
    // How many files no tic takes were read in search of a missing file's renamed copy.
    std::uint64_t CopiesRead = 0;
};

// Checks every tic of the current directory against the file it announces. The tics are
// read in parallel, then each announced file that a Crc must be compared with, once,
// however many tics announce it; a tic whose size already differs costs no read.
CheckResult CheckTics(const CheckOptions& options, CheckProgress* progress = nullptr);

// Checks these tics of result again (positions in Tics), as after a window acted on them:
// each is read anew (Gone when it has left the directory) and its file looked up and
// read again; then the groups and the orphans are made anew for the whole result.
void RecheckTics(const CheckOptions& options, CheckResult& result,
                 const std::vector<std::size_t>& tics);

// Makes the groups and the orphans anew after tics were marked Gone: the files path is
// read again, so that a file deleted meanwhile is no orphan and one that only gone tics
// announced is.
void Regroup(const CheckOptions& options, CheckResult& result);

// Reads the set-aside tic at this position of result again: Gone once it has left.
void RecheckSetAside(const CheckOptions& options, CheckResult& result, std::size_t which);

// Takes a tic that has newly come into the directory (a set-aside tic renamed back) into
// result at its place in list order, checked; returns its position.
std::size_t AddTic(const CheckOptions& options, CheckResult& result, const std::string& name);

// True when name matches mask: "*" any run of bytes, "?" any one, A-Z folded.
bool MatchesMask(std::string_view mask, std::string_view name);

// How many other tics announce the file of tic, and the first of them in list order.
std::size_t OthersCount(const CheckResult& result, std::size_t tic);
std::optional<std::size_t> FirstOther(const CheckResult& result, std::size_t tic);
// Asks for what FirstOther and the name of the tic it gives read for the tics a few
// after tic, called for each tic in turn before its own is read: a line for each of many
// tics otherwise waits for memory at every one.
void PrefetchOthersAhead(const CheckResult& result, std::size_t tic);

// The positions of the tics with a problem, worst outcome first; among the tics whose
// file is missing, the one waiting longest first; otherwise in list order. Gone tics are
// left out. With soundShared, the sound tics that share their file are counted there in
// the same pass.
std::vector<std::size_t> WorstFirst(const std::vector<TicCheck>& tics,
                                    std::size_t* soundShared = nullptr);

// A Size value: decimal digits, blanks around them allowed.
std::optional<std::uint64_t> ParseSizeValue(std::string_view value);
// A Crc value: one to eight hex digits in either letter case, blanks around them allowed.
std::optional<std::uint32_t> ParseCrcValue(std::string_view value);
// Eight upper-case hex digits.
std::string CrcText(std::uint32_t crc);

// The lookup of an announced file, by the rule ParseTic follows (AnnouncedFileNames, each
// as given, then with A-Z folded; plain names only). file is the File value in the tic's
// own bytes. The name found, or nullopt.
std::optional<std::string> FindAnnouncedFile(int dirFd, const std::string& filesPath,
                                             const std::string& file);

// True when name, a file of the files path, is one the check never calls an orphan: a
// tic, or the settings file and its temporaries when they live there.
bool NeverOrphan(const std::string& name, bool settingsHere, std::string_view settingsName);

}  // namespace brindle

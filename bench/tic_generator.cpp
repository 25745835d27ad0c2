/*
 * Builds a throwaway directory of generated tics and the files they announce, for benchmarks to
 * read. A tic's text, announced name and announced bytes are worked out from its index alone, so
 * TicText and GenerateTics agree on them without shared state. TicDirectory makes the two
 * subdirectories before it calls GenerateTics, which creates only files, and ok_ records whether
 * every step succeeded. The destructor clears up after a partial failure too.
 */
#include "tic_generator.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/crc32.h"

namespace brindle::bench {
namespace {

// The same small generator everywhere, so that a directory is the same on every run.
unsigned Next(unsigned& seed)
{
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat in short cycles and callers take small remainders,
    // so the lowest eight are dropped; a draw is below 2^24.
    return seed >> 8;
}

constexpr int kTicsPerFile = 3;

// The announced file of tic i: written by the first tic of its group, of a size that
// varies with that tic's number.
std::string AnnouncedBytes(int i)
{
    // Integer division rounds down to the group's first tic: 7 / 3 * 3 is 6, so tics 6, 7 and 8
    // all give 1006 bytes.
    const int first = i / kTicsPerFile * kTicsPerFile;
    return std::string(static_cast<std::size_t>(1000 + first % 512), 'x');
}

bool WriteWhole(const std::string& path, const std::string& bytes, std::time_t mtime)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    // Set after the write, which would itself move the modification time.
    ok = futimens(fd, times) == 0 && ok;
    return close(fd) == 0 && ok;
}

// 1 January 2025, 00:00 UTC, and two years on from there.
constexpr std::time_t kFirstTime = 1735689600;
constexpr std::time_t kTimeSpan = 2 * 365 * 24 * 3600;

}  // namespace

std::vector<std::string> TicNames(int count, unsigned seed)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    // A full-period LCG never repeats within 2^32 draws, so the names are distinct.
    for (int i = 0; i < count; ++i) {
        // The name shows the whole 32-bit state; a draw of Next has only 24 bits and could repeat.
        seed = seed * 1103515245u + 12345u;
        char buf[16];
        std::snprintf(buf, sizeof buf, (seed >> 8) & 1 ? "%08X.TIC" : "%08x.tic", seed);
        names.emplace_back(buf);
    }
    return names;
}

std::string AnnouncedName(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "F%07d.ZIP", i / kTicsPerFile);
    return buf;
}

std::string TicText(int i)
{
    static const char* const areas[] = {"FIDONEWS", "NODELIST", "NODEDIFF", "SOFTDIST",
                                        "FN-ARC",   "NASA",     "PASCAL",   "WINUTIL"};
    unsigned seed = static_cast<unsigned>(i) * 2654435761u + 7u;
    const int lines = 10 + static_cast<int>(Next(seed) % 31);
    std::string t;
    std::string area = areas[Next(seed) % 8];
    t += "Area " + area + "\r\n";
    t += "Areadesc The " + area + " file echo\r\n";
    const std::string origin =
        "2:" + std::to_string(5000 + Next(seed) % 40) + "/" + std::to_string(Next(seed) % 300);
    t += "Origin " + origin + "\r\n";
    t += "From " + origin + "\r\n";
    t += "To Sysop, 2:5020/9999\r\n";
    t += "File " + AnnouncedName(i) + "\r\n";
    t += "Desc A file in the " + area + " echo, number " + std::to_string(i) + "\r\n";
    int written = 7;
    // One tic in eight carries a long description block, the rest one or two lines.
    const int ldesc = Next(seed) % 8 == 0 ? 14 : 1 + static_cast<int>(Next(seed) % 2);
    // Three lines stay free for Size, Crc and Pw: with 20 lines, ten of a block of 14 fit; with 10
    // lines, none.
    for (int k = 0; k < ldesc && written < lines - 3; ++k, ++written) {
        t += "Ldesc \x8F\xA5\xE0\xA2\xA0\xEF \xE1\xE2\xE0\xAE\xAA\xA0 \xAE\xAF\xA8\xE1\xA0\xAD"
             "\xA8\xEF, a line of a long description that goes on for a while: " +
             std::to_string(k) + "\r\n";
    }
    // The true size and CRC, so that a check reads every file.
    const std::string bytes = AnnouncedBytes(i);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", Crc32(0, bytes.data(), bytes.size()));
    t += "Size " + std::to_string(bytes.size()) + "\r\n";
    t += "Crc " + std::string(crc) + "\r\n";
    written += 2;
    for (int k = 0; written < lines - 1; ++k, ++written) {
        if (k % 3 == 0)
            t += "Path " + origin + " 1766400000 Mon Dec 21 12:00:00 2026 UTC\r\n";
        else
            t += "Seenby 2:" + std::to_string(5000 + k) + "/" + std::to_string(Next(seed) % 900) +
                 "\r\n";
    }
    t += "Pw SECRET\r\n";
    return t;
}

bool GenerateTics(const std::string& ticDir, const std::string& filesDir, int count)
{
    const auto names = TicNames(count);
    unsigned seed = 99;
    for (int i = 0; i < count; ++i) {
        // One 24-bit draw falls short of the span's 63,072,000 seconds, so two are joined into 48
        // bits, widened first so that the shift loses nothing.
        const std::uint64_t draw = (std::uint64_t{Next(seed)} << 24) | Next(seed);
        const std::time_t mtime = kFirstTime + static_cast<std::time_t>(draw % kTimeSpan);
        if (!WriteWhole(ticDir + "/" + names[static_cast<std::size_t>(i)], TicText(i), mtime))
            return false;
        if (i % kTicsPerFile == 0 &&
            !WriteWhole(filesDir + "/" + AnnouncedName(i), AnnouncedBytes(i), mtime))
            return false;
    }
    return true;
}

TicDirectory::TicDirectory(int count)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brindle-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    // Set only once mkdtemp has succeeded: Tics() and Files() build on it, and an empty path_
    // tells the destructor that there is nothing to remove.
    path_ = pattern;
    ok_ = mkdir(Tics().c_str(), 0755) == 0 && mkdir(Files().c_str(), 0755) == 0 &&
          GenerateTics(Tics(), Files(), count);
}

namespace {
// A non-zero result ends the nftw walk, so a failed removal leaves the remaining entries in place.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TicDirectory::~TicDirectory()
{
    // FTW_DEPTH visits a directory after its contents, when it can be removed; FTW_PHYS keeps the
    // walk from following symbolic links.
    if (!path_.empty())
        nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace brindle::bench

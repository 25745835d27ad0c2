#include "tic_generator.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace brindle::bench {

std::vector<std::string> TicNames(int count, unsigned seed)
{
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        char buf[16];
        std::snprintf(buf, sizeof buf, (seed >> 8) & 1 ? "%08X.TIC" : "%08x.tic", seed);
        names.emplace_back(buf);
    }
    return names;
}

std::string TicText(int i)
{
    static const char* areas[] = {"FIDONEWS", "NODELIST", "NODEDIFF", "SOFTDIST", "FN-ARC"};
    std::string t;
    t += std::string("Area ") + areas[i % 5] + "\r\n";
    t += "Origin 2:5020/" + std::to_string(i % 97) + "\r\n";
    t += "From 2:5020/1\r\nTo Sysop, 2:5020/9999\r\n";
    t += "File F" + std::to_string(i) + ".ZIP\r\n";
    t += "Desc A file in a file echo, number " + std::to_string(i) + "\r\n";
    t += "Ldesc \x8F\xA5\xE0\xA2\xA0\xEF \xE1\xE2\xE0\xAE\xAA\xA0\r\n";
    t += "Size " + std::to_string(1000 + i) + "\r\nCrc 1A2B3C4D\r\nDate 1766400000\r\n";
    for (int k = 0; k < 4; ++k)
        t += "Path 2:5020/" + std::to_string(k) + " 1766400000 Mon Dec 21 12:00:00 2026 UTC\r\n";
    for (int k = 0; k < 8; ++k)
        t += "Seenby 2:5020/" + std::to_string(100 + k) + "\r\n";
    t += "Pw SECRET\r\n";
    return t;
}

TicDirectory::TicDirectory(int count)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brindle-bench-XXXXXX";
    if (mkdtemp(pattern.data()))
        path_ = pattern;
    const auto names = TicNames(count);
    for (int i = 0; i < count; ++i)
        std::ofstream(path_ + "/" + names[static_cast<std::size_t>(i)], std::ios::binary)
            << TicText(i);
}

namespace {
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
}  // namespace

TicDirectory::~TicDirectory()
{
    if (!path_.empty())
        nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace brindle::bench

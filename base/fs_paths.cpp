/*
 * Handles paths as text and asks the system for a few starting places. Normalising, splitting and
 * suffix matching work on the characters alone, so they neither need the file to exist nor resolve
 * symbolic links. The lookups read the environment, /proc or the password database afresh on each
 * call and keep nothing between calls. Roots ends its entries in a slash, while FullPath leaves
 * none except for "/" itself, so the two forms can't be compared directly.
 */
#include "base/fs.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/fs_internal.h"

namespace brindle::fs {
namespace {

// /proc/mounts escapes blanks and a few other bytes as \ooo.
std::string UnescapeMountPath(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Three characters must remain after the backslash; a shorter tail is copied as it stands.
        // In "a\040b", "040" read in base 8 is 32, a blank, and i skips the three digits.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string oct = s.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(oct, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Compares whole components: the character after dir must be a slash, so "/mnt2/x" is not under
// "/mnt". dir has to come without a trailing slash.
bool IsUnder(const std::string& path, const std::string& dir)
{
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
                           path[dir.size()] == '/');
}

}  // namespace

bool MatchesTicPattern(std::string_view name)
{
    static constexpr std::string_view kSuffix = ".tic";
    if (name.size() < kSuffix.size())
        return false;
    const auto tail = name.substr(name.size() - kSuffix.size());
    // Only the name is folded, so kSuffix must stay in lower case. A name that is just ".TIC"
    // matches too.
    for (std::size_t i = 0; i < kSuffix.size(); ++i) {
        if (FoldAscii(tail[i]) != kSuffix[i])
            return false;
    }
    return true;
}

// An absolute path ignores base. "/a/b" with "../c" joins to "/a/b/../c"; ".." drops "b", giving
// "/a/c". A ".." at the top has nothing to drop and is ignored.
std::string FullPath(const std::string& base, const std::string& path)
{
    std::string joined;
    if (!path.empty() && path[0] == '/') {
        joined = path;
    } else {
        joined = base.empty() ? std::string("/") : base;
        joined += '/';
        joined += path;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= joined.size()) {
        std::size_t j = joined.find('/', i);
        if (j == std::string::npos)
            j = joined.size();
        const std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

// Directory keeps its slash and Extension its dot, so the three parts joined give the input back.
// The dot is sought after the last slash only: "/a.d/b" has no extension, and "/.rc" has an empty
// BaseName.
PathParts SplitPath(const std::string& fullPath)
{
    PathParts parts;
    const auto slash = fullPath.rfind('/');
    std::string name;
    if (slash == std::string::npos) {
        name = fullPath;
    } else {
        parts.Directory = fullPath.substr(0, slash + 1);
        name = fullPath.substr(slash + 1);
    }
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) {
        parts.BaseName = name;
    } else {
        parts.BaseName = name.substr(0, dot);
        parts.Extension = name.substr(dot);
    }
    return parts;
}

std::string TimeText(std::time_t time)
{
    // Arrays of characters, not of pointers: read-only data that needs no relocation.
    static constexpr char kDays[][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr char kMonths[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm tm {};
    if (localtime_r(&time, &tm) == nullptr)
        return "??? ??? ?? ??:??:?? ????";
    char buf[64];
    // tm_year may be close to INT_MAX for absurd times; the year is formed wide.
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %lld", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(tm.tm_year) + 1900);
    return buf;
}

std::vector<std::string> Roots()
{
    std::vector<std::string> roots{"/"};
    // Brings each spelling to one form before looking for duplicates: "/home/u//" is stripped to
    // "/home/u", then stored as "/home/u/". Relative paths are dropped.
    auto add = [&roots](std::string path) {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path.empty() || path[0] != '/')
            return;
        if (path != "/")
            path += '/';
        for (const auto& r : roots) {
            if (r == path)
                return;
        }
        roots.push_back(path);
    };
    if (const char* home = std::getenv("HOME"); home && *home)
        add(home);
    std::ifstream mounts("/proc/self/mounts");
    std::string device, mountPoint, rest;
    // getline takes the rest of the entry, so the next round starts at a device name again.
    while (mounts >> device >> mountPoint && std::getline(mounts, rest)) {
        const std::string point = UnescapeMountPath(mountPoint);
        if (IsUnder(point, "/media") || IsUnder(point, "/mnt") || IsUnder(point, "/run/media"))
            add(point);
    }
    return roots;
}

std::string ExecutablePath()
{
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    // readlink writes no terminator; its count is the only length.
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // getpwuid may reuse its storage, so the name is returned as a copy.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

}  // namespace brindle::fs

#include "windows/readme_file.h"

#include <cstdlib>

#include "base/fs.h"
#include "tic/keyword_line.h"

#ifndef BRINDLE_INSTALL_BINDIR
#define BRINDLE_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace brindle {
namespace {

std::string WithSlash(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir != "/")
        dir += '/';
    return dir;
}

}  // namespace

std::string ReadmeBytes(std::string_view helpText)
{
    std::string bytes = WrapText(80, helpText);
    bytes += "\r\n";
    return bytes;
}

std::vector<std::string> InstalledProgramDirectories()
{
    // The prefix this build installs into, and the system's own program directories
    // in case the package went elsewhere.
    return {WithSlash(BRINDLE_INSTALL_BINDIR), "/usr/bin/", "/usr/local/bin/", "/bin/"};
}

std::string ReadmeFallbackDirectory()
{
    std::string dataHome;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        dataHome = xdg;
    else if (const std::string home = fs::HomeDirectory(); !home.empty())
        dataHome = home + "/.local/share";
    else
        return {};
    return WithSlash(dataHome) + "Quarrow/Brindle/";
}

std::string ReadmeDirectory(const std::string& executablePath,
                            const std::vector<std::string>& installedDirs)
{
    std::string dir;
    if (!executablePath.empty())
        dir = fs::SplitPath(fs::FullPath(fs::ProcessDirectory().value_or("/"), executablePath))
                  .Directory;
    bool installed = false;
    for (const std::string& d : installedDirs) {
        if (WithSlash(d) == dir)
            installed = true;
    }
    if (dir.empty() || installed || !fs::IsWritableDirectory(dir))
        return ReadmeFallbackDirectory();
    return dir;
}

bool SaveReadme(std::string_view helpText, const std::string& executablePath,
                const std::vector<std::string>& installedDirs)
{
    const std::string dir = ReadmeDirectory(executablePath, installedDirs);
    if (dir.empty())
        return false;
    // Only the fallback can be missing; the executable's directory was found writable.
    if (!fs::IsWritableDirectory(dir) && !fs::MakeDirectories(dir, 0700))
        return false;
    // Replaced whole: a link standing there is replaced, not written through, and a full
    // disk leaves the old file as it was.
    return fs::ReplaceFile(dir + "readme.txt", ReadmeBytes(helpText), 0666);
}

}  // namespace brindle

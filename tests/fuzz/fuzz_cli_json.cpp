// brindle-cli's JSON documents: show, same, list and check over a directory whose tic
// and announced file have any name and any bytes. Each prints one valid JSON value, as
// a strict reader sees it, that names the tic as its sanitized UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fuzzer/FuzzedDataProvider.h>
#include <sstream>

#include "base/code_page.h"
#include "base/fs.h"
#include "cli/cli.h"
#include "fuzz_support.h"
#include "json_reader.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

struct Place {
    std::string Tics, Files, Config;
};

// The static local is filled on the first call and reused for every later input. The order inside
// matters: top must exist before its two subdirectories, and WriteScratch opens a file without
// creating directories. An mkdir that fails, even because the directory exists, ends the run.
const Place& CliPlace()
{
    static const Place place = [] {
        Place p;
        const std::string top = ScratchDir() + "/cli";
        p.Tics = top + "/tics";
        p.Files = top + "/files";
        p.Config = top + "/brindle.reg";
        if (mkdir(top.c_str(), 0700) != 0 || mkdir(p.Tics.c_str(), 0700) != 0 ||
            mkdir(p.Files.c_str(), 0700) != 0)
            std::abort();
        // The path goes between the quotes unescaped; a scratch path has no backslash or quote
        // that the format would need escaped.
        WriteScratch("cli/brindle.reg",
                     "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
                     "\"FilePath\"=\"" +
                         p.Files + "/\"\r\n");
        return p;
    }();
    return place;
}

// Accepts a name that can stand as one entry directly inside a scratch directory. twin.tic is
// refused because the second tic is written under that name and would overwrite the input's own.
// The set of refused bytes is given with its length, 2, since its zero byte would otherwise end
// the literal after the slash.
bool Writable(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name != "twin.tic" &&
           name.size() < 200 && name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Runs brindle-cli and reads what it printed; the strings it holds.
std::vector<std::string> RunJson(const std::vector<std::string>& arguments,
                                 std::initializer_list<int> statuses)
{
    std::ostringstream out, err;
    const int status = RunCli(arguments, out, err);
    // An unexpected status prints the command's error text first, because Check aborts and only
    // names the property.
    if (std::find(statuses.begin(), statuses.end(), status) == statuses.end()) {
        std::fprintf(stderr, "%s: status %d: %s\n", arguments[0].c_str(), status,
                     err.str().c_str());
        Check(false, "the command runs");
    }
    const std::string text = out.str();
    Check(!text.empty() && text.back() == '\n', "one line end after the document");
    const JsonReader reader(text);
    if (!reader.Ok())
        std::fprintf(stderr, "%s: not JSON: %s\n", arguments[0].c_str(), reader.Why());
    Check(reader.Ok(), "valid JSON out");
    return reader.Strings();
}

// Compares whole decoded strings, so a name that is merely part of a longer string does not count.
bool Holds(const std::vector<std::string>& strings, const std::string& s)
{
    return std::find(strings.begin(), strings.end(), s) != strings.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const Place& place = CliPlace();
    FuzzedDataProvider in(bytes, size);
    // The draws are made in a fixed order, and changing it gives saved inputs another meaning.
    // Strings come from the front of the data, the two flags from its end.
    const bool ticSuffix = in.ConsumeBool();
    const bool withFile = in.ConsumeBool();
    std::string ticName = in.ConsumeRandomLengthString(40);
    const std::string fileName = in.ConsumeRandomLengthString(40);
    const std::string content = in.ConsumeRandomLengthString(100);
    const std::string before = in.ConsumeRandomLengthString(200);
    const std::string after = in.ConsumeRemainingBytesAsString();
    if (ticSuffix)
        ticName += ".tic";
    // Leaves before anything is touched, so the previous input's files and the list of them stay
    // until an input with a usable name arrives.
    if (!Writable(ticName))
        return 0;

    // The directories hold this input's files alone, and a tic that shares the file.
    static std::vector<std::string> last;
    // Cleaning happens at the start of the next run, not at the end of this one. twin.tic is not
    // in the list, as each accepted input overwrites it.
    for (const std::string& path : last)
        unlink(path.c_str());
    last.clear();
    const std::string ticPath = place.Tics + "/" + ticName;
    // The leading line end closes whatever line the text before left open, so that File starts a
    // line. Both surrounding texts may hold File lines of their own.
    WriteScratch("cli/tics/" + ticName, before + "\r\nFile " + fileName + "\r\n" + after);
    last.push_back(ticPath);
    WriteScratch("cli/tics/twin.tic", "File " + fileName + "\r\nDesc twin\r\n");
    if (withFile && Writable(fileName)) {
        WriteScratch("cli/files/" + fileName, content);
        last.push_back(place.Files + "/" + fileName);
    }

    const std::string shownPath = SanitizeUtf8(ticPath);
    const std::string shownName = SanitizeUtf8(ticName);
    // A tic whose name is outside the pattern can still be given to show and same by path, but a
    // directory scan need not offer it, so list and check are held to the name only when it
    // matches.
    const bool listed = fs::MatchesTicPattern(ticName);
    Check(Holds(RunJson({"show", "--json", "--config", place.Config, ticPath}, {0}), shownPath),
          "show names the tic");
    Check(Holds(RunJson({"same", "--json", "--config", place.Config, ticPath}, {0}), shownPath),
          "same names the tic");
    const auto list = RunJson({"list", "--json", "--config", place.Config, place.Tics}, {0});
    Check(Holds(list, "twin.tic") && (!listed || Holds(list, shownName)), "list lists the tics");
    // Of the four commands check alone may end with status 3 as well as 0, and its document must
    // be valid either way.
    const auto check = RunJson({"check", "--json", "--config", place.Config, place.Tics}, {0, 3});
    Check(Holds(check, "twin.tic") && (!listed || Holds(check, shownName)), "check names the tics");
    return 0;
}

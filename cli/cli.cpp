/*
 * Reads a command line, refuses option mixes that make no sense, and runs one of five commands:
 * show, list and same are carried out here, check and delete are handed on. RunCliOnDescriptors
 * puts streams over two descriptors and calls RunCli, which parses into an Options, checks it, and
 * then sets up a Session. The settings are loaded into the session's Shared before show, list,
 * same or delete runs, while check loads them itself. List and Same may move Shared.Directory, so
 * relative paths are resolved before that. Status 0 is success, 1 a failure, 2 a usage error, and
 * check adds 3.
 */
#include "cli/cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <streambuf>

#include "app/application.h"
#include "base/code_page.h"
#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/same_file_search.h"
#include "browse/session.h"
#include "cli/check_command.h"
#include "cli/delete_command.h"
#include "cli/filter_options.h"
#include "cli/json_text.h"
#include "cli/terminal_text.h"
#include "settings/settings_store.h"
#include "tic/tic_record.h"

#ifndef BRINDLE_VERSION
// Must stay a string literal: RunCli joins it to the text around it at compile time. A build that
// defines it beforehand overrides this value.
#define BRINDLE_VERSION "1.0"
#endif

namespace brindle {
namespace {

// Goes to the error stream after a usage error, and to the output after kHelp when --help comes
// without a command. A new option has to be added here, in kHelp and in the command's entry of
// kCommands, as the three texts are kept separately.
constexpr const char* kUsage =
    "usage: brindle-cli show [--json] [--config FILE] TIC...\n"
    "       brindle-cli list [--json | -0] [FILTER...] [--config FILE] [DIR]\n"
    "       brindle-cli same [--json | -0] [--config FILE] TIC\n"
    "       brindle-cli check [--json | -0] [--older-than DURATION] [--rename [--yes]]\n"
    "                         [--config FILE] [DIR]\n"
    "       brindle-cli delete [--with-file] [FILTER...] [--yes] [--config FILE] [TIC... | -]\n"
    "       brindle-cli [COMMAND] --help\n"
    "       brindle-cli --version\n";

constexpr const char* kHelp =
    "brindle-cli: look at TIC files from a terminal, with the settings of Brindle.\n"
    "\n"
    "Commands:\n"
    "  show TIC...   print each tic field by field, as the TIC window shows it, with\n"
    "                the size and time of the announced file\n"
    "  list [DIR]    print one listing of DIR (default: the current directory) as the\n"
    "                main list holds it, with the stored filter\n"
    "  same TIC      print what the same-file window lists for TIC: its title, every\n"
    "                tic in the directory of TIC for the same file, and their number\n"
    "  check [DIR]   check every tic of DIR against the file it announces (CRC, size,\n"
    "                missing files) and list the files no tic announces\n"
    "  delete [TIC... | -]\n"
    "                delete tics of the current directory (those named, those named\n"
    "                on standard input, or those the filter lists), with --yes only\n"
    "\n"
    "Options (before or after the command; -- ends them):\n"
    "  --json          print JSON instead of text\n"
    "  -0, --null      list, same: print only the tic names, byte for byte, each\n"
    "                  ended by a NUL byte (for xargs -0); check: those of the\n"
    "                  tics with problems\n"
    "  --config FILE   read the settings from FILE instead of the default file\n"
    "\n"
    "Filter (list, delete; any of them replaces the stored filter):\n"
    "  --area VALUE            tics whose Area lines all carry VALUE\n"
    "  --key KEYWORD=VALUE     tics whose KEYWORD lines all carry VALUE\n"
    "  --exclude KEYWORD=VALUE tics with a KEYWORD line carrying another value\n"
    "                          (values compared whole, A to Z in either case; two of\n"
    "                          --area, --key, --exclude at most)\n"
    "  --after TIME, --before TIME\n"
    "                          tics modified after or before TIME: ISO 8601\n"
    "                          (2026-12-21, 2026-12-21T08:05Z) or a time ago (90m, 2d)\n"
    "  --no-filter             every tic, whatever filter is stored\n"
    "  --outcome WORD[,WORD]   delete: the tics the check finds so (file-missing, ...)\n"
    "  --older-than DURATION  check: only the problems older than DURATION (90m,\n"
    "                  6h, 2d, or seconds) by the tic's own time\n"
    "  --rename [--yes]  check: print how each renamed copy would go back under the\n"
    "                  name its tic announces; with --yes rename them\n"
    "  -h, --help      print this text, or with a command that command's help\n"
    "  --version       print the version\n"
    "\n"
    "Exit status: 0 done, 1 a tic, a directory or the output failed (delete: something\n"
    "was kept), 2 usage error; check: 3 when it found problems.\n";

// Name is both what the user types and what RunCli compares when it picks the code to run; Text is
// the whole answer to COMMAND --help.
struct CommandHelp {
    const char* Name;
    const char* Text;
};

// Decides which commands exist: FindCommand accepts these names and NearestCommand suggests from
// them. An entry added here also needs its own branch in RunCli, because a known name that no
// branch takes ends up in List.
constexpr CommandHelp kCommands[] = {
    {"show",
     "usage: brindle-cli show [--json] [--config FILE] TIC...\n"
     "\n"
     "Print each TIC field by field, as the TIC window shows it, with the size and time\n"
     "of the announced file, looked up in the stored files path. Several tics are\n"
     "printed in the order given, separated by an empty line. With --json they are\n"
     "one object, {\"schema\": 1, \"tics\": [...]}, with an object for each tic that\n"
     "could be read. A tic that cannot be read is named on standard error, the others are\n"
     "still printed, and the exit status is 1.\n"},
    {"list",
     "usage: brindle-cli list [--json | -0] [FILTER...] [--config FILE] [DIR]\n"
     "\n"
     "Print one listing of DIR (default: the current directory) as the main list holds\n"
     "it, with the stored filter or the one given (--area, --key, --exclude, --after,\n"
     "--before, --no-filter; see brindle-cli --help): the sub-directories, the tics,\n"
     "the roots, and the\n"
     "number of tics listed. With -0 only the tic names are printed, byte for byte,\n"
     "each ended by a NUL byte.\n"},
    {"same",
     "usage: brindle-cli same [--json | -0] [--config FILE] TIC\n"
     "\n"
     "Print what the same-file window lists for TIC: its title, every tic in the\n"
     "directory of TIC that announces the same file, in list order, and their number.\n"
     "With -0 only the tic names are printed, byte for byte, each ended by a NUL byte.\n"},
    {"check",
     "usage: brindle-cli check [--json | -0] [--older-than DURATION] [--rename [--yes]]\n"
     "                         [--config FILE] [DIR]\n"
     "\n"
     "Check every tic of DIR (default: the current directory) against the file it\n"
     "announces in the stored files path: its CRC and size, whether it is there at all,\n"
     "how long a tic has waited for it; a file of its size and CRC under another name\n"
     "(renamed); the tics a tosser set aside (*.bad, *.sec, *.acs, *.ntu); then the\n"
     "files that no tic announces. One line a problem, then a summary (with -0 only\n"
     "the names of the tics with problems, each ended by a NUL byte). --older-than\n"
     "DURATION (90m, 6h, 2d, or seconds) reports only the problems older than that.\n"
     "--rename prints \"rename FOUND -> FILE\" for each renamed copy; --yes renames\n"
     "it, inside the files path and never over a file. Exit status 0 when all is\n"
     "sound, 3 when problems were found, 1 when the check could not run.\n"},
    {"delete",
     "usage: brindle-cli delete [--with-file] [FILTER...] [--yes] [--config FILE] [TIC... | -]\n"
     "\n"
     "Delete the named tics of the current directory, those named on standard input\n"
     "(with -, each ended by a NUL byte, as list -0 writes them), or, with filter\n"
     "options and no names, every tic the filter lists. Without --yes nothing is\n"
     "deleted: it prints what would be, one line each (\"tic NAME\", \"file NAME\").\n"
     "With --with-file the file each tic announces goes too, unless a tic that stays\n"
     "announces it. As in the windows: names inside the directory only, each bound to\n"
     "the file it named when it was read, write-protected files kept. Exit status 0\n"
     "when everything asked for was deleted (or would be), 1 when something was kept,\n"
     "the reason on standard error. --outcome WORD (several, or joined by commas)\n"
     "takes only the tics that brindle-cli check finds so, such as file-missing.\n"},
};

// Exact and case-sensitive, so "Show" is not found and goes on to NearestCommand. The pointer is
// into the constant table and stays valid for the life of the program.
const CommandHelp* FindCommand(const std::string& name)
{
    for (const CommandHelp& c : kCommands) {
        if (name == c.Name)
            return &c;
    }
    return nullptr;
}

// The command a mistyped one most likely meant: within two edits, and nearer than the
// word is long, so that a name of something else suggests nothing.
const char* NearestCommand(const std::string& typed)
{
    // Edit distance (insert, delete, replace) kept in a single row per command. "shwo" is 2 edits
    // from "show", which is below 3 and below its own length 4, so show is suggested. "ls" is 2
    // edits from "list", but 2 is not below its length 2, so nothing is.
    const char* best = nullptr;
    // One more than the largest distance accepted. The comparison below is strict, so of two
    // commands equally near the one earlier in the table wins.
    std::size_t bestDistance = 3;
    for (const CommandHelp& c : kCommands) {
        const std::string name = c.Name;
        std::vector<std::size_t> row(name.size() + 1);
        // Row 0 of the table: turning an empty word into the first j letters of the name takes j
        // insertions.
        for (std::size_t j = 0; j <= name.size(); ++j)
            row[j] = j;
        for (std::size_t i = 1; i <= typed.size(); ++i) {
            // diagonal carries the previous row's value at j - 1, which the single row has already
            // overwritten by the time it is needed.
            std::size_t diagonal = row[0];
            row[0] = i;
            for (std::size_t j = 1; j <= name.size(); ++j) {
                const std::size_t above = row[j];
                // Setting bit 0x20 turns A to Z into a to z, and the command names are lower case,
                // so "SHOW" is at distance 0 and still gets its suggestion.
                const bool same = (typed[i - 1] | 0x20) == name[j - 1];
                // Before the assignment row[j] is the previous row's value (drop a typed letter),
                // row[j - 1] is already this row's (add a letter of the name), and diagonal stands
                // for keeping or replacing the letter.
                row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
                diagonal = above;
            }
        }
        if (row[name.size()] < bestDistance && row[name.size()] < typed.size()) {
            bestDistance = row[name.size()];
            best = c.Name;
        }
    }
    return best;
}

// Picks the converter IndentLines uses for a value: bytes of Windows-1251 text, or a file name.
enum class Encoding { Cp1251, FileName };

// One labelled line of show's text form. Value points into a TicTexts owned by the caller, so a
// Field must not outlive it.
struct Field {
    const char* Name;
    const std::optional<std::string>* Value;
    Encoding Kind;
};

// The twelve fields in the record's order; TicPath is a file name as given.
std::vector<Field> Fields(const TicTexts& r)
{
    // The pointers go into r: hand in a named object that lives as long as the vector, as Show
    // does. With a temporary they would dangle once the statement that made it ends.
    return {
        {"Origin", &r.Origin, Encoding::Cp1251},
        {"AreaDesc", &r.AreaDesc, Encoding::Cp1251},
        {"TicPath", &r.TicPath, Encoding::FileName},
        {"File", &r.File, Encoding::Cp1251},
        {"Area", &r.Area, Encoding::Cp1251},
        {"Desc", &r.Desc, Encoding::Cp1251},
        {"Destination", &r.Destination, Encoding::Cp1251},
        {"Ldesc", &r.Ldesc, Encoding::Cp1251},
        {"FileTime", &r.FileTime, Encoding::Cp1251},
        {"TicTime", &r.TicTime, Encoding::Cp1251},
        {"Size", &r.Size, Encoding::Cp1251},
        {"Replaces", &r.Replaces, Encoding::Cp1251},
    };
}

// A size line is a number when it holds one; anything else is kept as the text it is.
void AppendJsonSize(std::string& out, const std::string& value)
{
    // At most 18 digits keeps std::stoll in range, since 999999999999999999 is below the largest
    // 64-bit value, which has 19 digits. The round trip through a number drops leading zeros,
    // which JSON does not allow: "007" becomes 7. An empty value, a sign or a blank makes it a
    // string instead.
    const bool digits = !value.empty() && value.size() <= 18 &&
                        value.find_first_not_of("0123456789") == std::string::npos;
    if (digits)
        out += std::to_string(std::stoll(value));
    else
        AppendJsonString(out, Cp1251ToUtf8(value));
}

// These words are part of the JSON that scripts read, so changing one breaks them. The switch has
// no default, which lets a compiler warn when an enumerator is added without a word.
const char* LookupWord(AnnouncedLookup lookup)
{
    switch (lookup) {
        case AnnouncedLookup::Found: return "found";
        case AnnouncedLookup::NotInFilesPath: return "missing";
        case AnnouncedLookup::NoFilesPath: return "no-files-path";
    }
    return "missing";
}

void AppendJsonAnnounced(std::string& out, const std::optional<AnnouncedFile>& announced)
{
    // Both show --json and same --json write this object, so a change to its keys shows in both. A
    // tic with no announced file gives a plain null in place of the object.
    if (!announced) {
        out += "null";
        return;
    }
    const AnnouncedFile& a = *announced;
    out += "{\"name\": ";
    // The announced name is text from the tic in code page 866 and is converted, while the found
    // name is a file name and goes through AppendJsonName, which writes its own key.
    AppendJsonString(out, Cp866ToUtf8(a.Name));
    out += ", ";
    if (a.FoundName)
        AppendJsonName(out, "found_name", *a.FoundName);
    else
        out += "\"found_name\": null";
    out += ", \"lookup\": \"";
    out += LookupWord(a.Lookup);
    out += "\", \"size\": ";
    out += a.Size ? std::to_string(*a.Size) : std::string("null");
    out += ", ";
    AppendJsonTime(out, "time", a.Time);
    out += '}';
}

// The tic as data, the same whatever the interface language: every line of each keyword
// in file order (null when there is none), the tic's own code pages turned into UTF-8.
std::string TicJson(const TicRecord& r)
{
    // How the values of a keyword become JSON: converted from one of two code pages, or written as
    // a number where AppendJsonSize finds one.
    enum class Kind { Cp1251, Cp866, Size };
    // The order here is the order of the keys in the output. The table holds pointers into r and
    // is used up within this call.
    const std::pair<const char*, std::pair<const std::vector<std::string>*, Kind>> keywords[] = {
        {"area", {&r.Area, Kind::Cp1251}},         {"destination", {&r.Destination, Kind::Cp1251}},
        {"replaces", {&r.Replaces, Kind::Cp1251}}, {"file", {&r.File, Kind::Cp866}},
        {"desc", {&r.Desc, Kind::Cp866}},          {"size", {&r.Size, Kind::Size}},
        {"area_desc", {&r.AreaDesc, Kind::Cp866}}, {"origin", {&r.Origin, Kind::Cp1251}},
        {"ldesc", {&r.Ldesc, Kind::Cp866}},
    };
    std::string text = "{";
    if (r.TicPath)
        AppendJsonName(text, "tic_path", *r.TicPath);
    else
        text += "\"tic_path\": null";
    text += ", ";
    AppendJsonTime(text, "tic_time", r.TicTime);
    for (const auto& [name, field] : keywords) {
        const auto& [values, kind] = field;
        text += ", ";
        AppendJsonString(text, name);
        text += ": ";
        // A keyword with lines gives an array even when there is just one, so a reader meets
        // either null or an array: one Area line X gives "area": ["X"], none gives "area": null.
        if (values->empty()) {
            text += "null";
            continue;
        }
        text += '[';
        for (std::size_t i = 0; i < values->size(); ++i) {
            text += i ? ", " : "";
            const std::string& v = (*values)[i];
            switch (kind) {
                case Kind::Cp1251: AppendJsonString(text, Cp1251ToUtf8(v)); break;
                case Kind::Cp866: AppendJsonString(text, Cp866ToUtf8(v)); break;
                case Kind::Size: AppendJsonSize(text, v); break;
            }
        }
        text += ']';
    }
    text += ", \"announced\": ";
    AppendJsonAnnounced(text, r.Announced);
    text += '}';
    return text;
}

// Multi-line values continue on lines indented by two blanks; each line is made safe
// for the terminal on its own, so that only these breaks reach it.
std::string IndentLines(const std::string& value, Encoding kind)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        // Breaks at \r\n, a lone \n or a lone \r. With "a\r\nb" the break is found at 1, start
        // moves to 2 and then past the \n to 3, giving "a", a newline, two blanks and "b". A value
        // ending in a break gives a last line of two blanks.
        const std::size_t end = value.find_first_of("\r\n", start);
        const std::string_view line = std::string_view(value).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        out += kind == Encoding::Cp1251 ? TerminalCp1251(line) : TerminalFileName(line);
        if (end == std::string::npos)
            return out;
        // end is below the size, so start is at most the size: taking the rest from there yields
        // an empty line at worst and cannot throw. The bounds test below keeps the look at the
        // next byte inside the value.
        start = end + 1;
        if (value[end] == '\r' && start < value.size() && value[start] == '\n')
            ++start;
        out += "\n  ";
    }
}

// Parses the tic, or says on err why it cannot be shown: an empty record would look like
// a tic without lines.
bool ReadTic(const SharedState& shared, TicRecord& record, const std::string& path,
             std::ostream& err)
{
    // Two separate questions: whether the tic could be parsed at all, and then whether its file
    // can be read. The second is asked even after ParseTic returned true, so that true alone does
    // not let a record through. The path is taken relative to shared.Directory in both.
    if (!ParseTic(record, shared, path)) {
        err << "brindle-cli: " << TerminalFileName(path) << ": no such tic\n";
        return false;
    }
    if (const auto problem = fs::ReadProblem(shared.Directory.Fd(), path)) {
        err << "brindle-cli: " << TerminalFileName(path) << ": cannot read this tic: " << *problem
            << '\n';
        return false;
    }
    return true;
}

// Writes to out in one go at the very end, so on status 1 nothing has reached out and only err has
// a message. ShowAll relies on that to leave a tic out without a trace. In either form the text
// ends in a newline.
int Show(const SharedState& shared, const std::string& path, bool json, std::ostream& out,
         std::ostream& err)
{
    TicRecord record;
    if (!ReadTic(shared, record, path, err))
        return 1;
    std::string text;
    if (json) {
        text = TicJson(record) + '\n';
    } else {
        const TicTexts texts = TicTextsOf(record, Texts(shared));
        for (const auto& f : Fields(texts)) {
            text += f.Name;
            text += ':';
            // A field that is absent or empty prints its label and colon with no blank after it,
            // so the line still stands and the set of lines is the same for every tic.
            if (*f.Value && !(*f.Value)->empty())
                text += ' ' + IndentLines(**f.Value, f.Kind);
            text += '\n';
        }
    }
    out << text;
    return 0;
}

// What List prints; RunCli derives it from -0 and --json, which it does not accept together.
enum class ListForm { Text, Json, Names };

// Names: the tic names alone, byte for byte, each ended by NUL, as find -print0 ends
// its names, so that none of them needs quoting and none comes back altered.
void AppendNames(std::string& text, const std::vector<std::string>& names)
{
    // The NUL is appended as a single char: as the string literal "\0" it would count as empty and
    // add nothing. Streaming a std::string writes its full size, so the NULs inside do not cut the
    // output short.
    for (const std::string& name : names) {
        text += name;
        text += '\0';
    }
}

// The directory as a path ending with "/", as the listing's entries end theirs.
std::string DirectoryPathOf(const SharedState& shared)
{
    // The root is the one path that already ends in "/", hence the test: "/in" gives "/in/", "/"
    // stays "/", and an unknown path gives "./".
    const std::string path = shared.Directory.Path().value_or(".");
    return path == "/" ? path : path + "/";
}

// list --json: the data of the listing, none of its window furniture (no "../", no
// separators, no roots), each tic with the size and time of its file.
std::string ListJson(const SharedState& shared, const std::vector<std::string>& entries)
{
    // One pass fills both arrays as separate strings, as tics and directories can come mixed in
    // entries while the output keeps them apart. Entries of other kinds are passed over.
    std::string tics, directories;
    std::size_t count = 0;
    for (const std::string& e : entries) {
        const EntryKind kind = ClassifyEntry(e);
        if (kind == EntryKind::Directory && e != "../") {
            directories += directories.empty() ? "{" : ", {";
            // Directory entries carry a trailing "/" that is not part of the name, so "sub/" is
            // written as "sub".
            AppendJsonName(directories, "name", std::string_view(e).substr(0, e.size() - 1));
            directories += '}';
        } else if (kind == EntryKind::Tic) {
            ++count;
            // A tic that has gone since the listing was made has no status: it stays in the output
            // and in the count, with null for size and time.
            const auto status = fs::Stat(shared.Directory.Fd(), e);
            tics += tics.empty() ? "{" : ", {";
            AppendJsonName(tics, "name", e);
            tics += ", \"size\": ";
            tics += status ? std::to_string(status->Size) : std::string("null");
            tics += ", ";
            AppendJsonTime(tics, "time",
                           status ? std::optional(status->ModificationTime) : std::nullopt);
            tics += '}';
        }
    }
    std::string text = "{\"schema\": " + std::to_string(kJsonSchemaVersion) + ", ";
    AppendJsonName(text, "directory", DirectoryPathOf(shared));
    text += ", \"tics\": [" + tics + "], \"directories\": [" + directories +
            "], \"count\": " + std::to_string(count) + "}\n";
    return text;
}

// The order matters: enter the directory, make sure it can be read, put the filter in place, and
// then list. Both failures to read return before anything is written to out, so a script never
// takes a partial listing for a whole one.
int List(SharedState& shared, const std::optional<std::string>& dir, const FilterOptions& filter,
         ListForm form, std::ostream& out, std::ostream& err)
{
    if (dir && !shared.Directory.Enter(*dir)) {
        err << "brindle-cli: " << TerminalFileName(*dir) << ": cannot enter this directory\n";
        return 1;
    }
    // A directory that may be entered but not read would list as one without tics.
    if (const auto problem = fs::DirectoryReadProblem(shared.Directory.Fd())) {
        err << "brindle-cli: " << TerminalFileName(dir ? *dir : std::string("."))
            << ": cannot read this directory: " << *problem << '\n';
        return 1;
    }
    // A filter from the command line replaces the stored one as a whole, nothing is merged. It has
    // to be in shared before the BrowserList is made and asked for its entries.
    if (filter.Given)
        shared.FilterSettings = filter.Items;
    BrowserList list(shared);
    std::vector<std::string> entries = list.ListDirectory();
    // A reading that failed part way would pass for a directory with fewer tics.
    if (list.ReadError != 0) {
        err << "brindle-cli: " << TerminalFileName(dir ? *dir : std::string("."))
            << ": cannot read this directory: " << std::strerror(list.ReadError) << '\n';
        return 1;
    }
    // The times are compared whole, beside the list's own filter.
    if (filter.After || filter.Before) {
        const int fd = shared.Directory.Fd();
        // Applies to tics alone; directories and the other entries stay whatever their time. Since
        // the predicate runs once for each entry, lowering the count inside it is exact.
        std::erase_if(entries, [&](const std::string& e) {
            if (ClassifyEntry(e) != EntryKind::Tic)
                return false;
            const auto status = fs::Stat(fd, e);
            // A tic whose status cannot be had has no time to compare and is dropped, as if it had
            // failed the test.
            if (status && filter.PassesTime(status->ModificationTime))
                return false;
            // Keeps the "Tics in list" line of the text form in step with the entries left. The
            // JSON form counts the entries again on its own.
            --list.TicCount;
            return true;
        });
    }
    std::string text;
    if (form == ListForm::Names) {
        std::vector<std::string> tics;
        for (const std::string& e : entries) {
            if (ClassifyEntry(e) == EntryKind::Tic)
                tics.push_back(e);
        }
        AppendNames(text, tics);
    } else if (form == ListForm::Json) {
        text = ListJson(shared, entries);
    } else {
        // An estimate that saves regrowing the string: 32 bytes for the closing line, and a name
        // plus its newline for each entry. Names that grow when made printable merely cost a
        // reallocation.
        std::size_t bytes = 32;
        for (const auto& e : entries)
            bytes += e.size() + 1;
        text.reserve(bytes);
        for (const auto& e : entries) {
            AppendTerminalFileName(text, e);
            text += '\n';
        }
        text += "Tics in list: " + std::to_string(list.TicCount) + '\n';
    }
    out << text;
    return 0;
}

// The same-file window searches the directory that lists the tic: goes there, as the
// main window would have, and gives the tic's name in it; nullopt, said on err, when
// path names no directory to go to.
std::optional<std::string> EnterTicDirectory(SharedState& shared, const std::string& path,
                                             std::ostream& err)
{
    // "a.tic" comes back as it is and no directory is entered; "in/a.tic" enters "in" and gives
    // "a.tic"; "/a.tic" enters "/"; "in/" has no name after the slash and is refused.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    std::string name = path.substr(slash + 1);
    // The empty name is tested first, so such a path leaves the directory unchanged. After a
    // successful Enter the original path no longer resolves from shared.Directory, and callers
    // must go on with the returned name.
    if (name.empty() || !shared.Directory.Enter(dir)) {
        err << "brindle-cli: " << TerminalFileName(path) << ": no such tic\n";
        return std::nullopt;
    }
    return name;
}

// The steps build on each other: EnterTicDirectory moves to the tic's directory, ReadTic reads the
// tic by its bare name there, and the search runs over that same directory.
int Same(SharedState& shared, const std::string& path, bool json, std::ostream& out,
         std::ostream& err)
{
    const std::optional<std::string> entered = EnterTicDirectory(shared, path, err);
    if (!entered)
        return 1;
    const std::string& name = *entered;
    TicRecord record;
    if (!ReadTic(shared, record, name, err))
        return 1;
    const SameFileSubject subject = SameFileSubjectOf(record, Texts(shared));
    // A tic that gives no name to search for is not an error: the directory is not searched, the
    // list is empty, the count is 0 and the status is still 0.
    const std::vector<std::string> tics =
        subject.SearchName ? FindSameFileTics(shared.Directory.Fd(), *subject.SearchName)
                           : std::vector<std::string>();
    std::string text;
    if (json) {
        text = "{\"schema\": " + std::to_string(kJsonSchemaVersion) + ", ";
        // The path as the user gave it, not the bare name, so that a script can match the answer
        // to its question.
        AppendJsonName(text, "tic_path", path);
        text += ", \"announced\": ";
        AppendJsonAnnounced(text, record.Announced);
        text += ", \"tics\": [";
        for (std::size_t i = 0; i < tics.size(); ++i) {
            text += i ? ", {" : "{";
            AppendJsonName(text, "name", tics[i]);
            text += '}';
        }
        text += "], \"count\": " + std::to_string(tics.size()) + "}\n";
    } else {
        text += TerminalCp1251(subject.Title) + '\n';
        for (const std::string& tic : tics) {
            AppendTerminalFileName(text, tic);
            text += '\n';
        }
        text += "Tics in list: " + std::to_string(tics.size()) + '\n';
    }
    out << text;
    return 0;
}

// same -0: the names Same lists, and nothing else.
int SameNames(SharedState& shared, const std::string& path, std::ostream& out, std::ostream& err)
{
    const std::optional<std::string> entered = EnterTicDirectory(shared, path, err);
    if (!entered)
        return 1;
    TicRecord record;
    if (!ReadTic(shared, record, *entered, err))
        return 1;
    // Made for its SearchName; the title is left out here. Without a search name the output is
    // empty and the status 0, so xargs -0 gets no names rather than a message.
    const SameFileSubject subject = SameFileSubjectOf(record, Texts(shared));
    std::string text;
    if (subject.SearchName)
        AppendNames(text, FindSameFileTics(shared.Directory.Fd(), *subject.SearchName));
    out << text;
    return 0;
}

// show of several tics: each as Show prints it alone, an empty line between two in text
// (no field line is ever empty), with --json the objects in the "tics" of one object,
// however many there are, so that a script reads one shape. A tic that cannot
// be read is said on err and left out; the rest are still shown.
int ShowAll(const SharedState& shared, const std::vector<std::string>& paths, bool json,
            std::ostream& out, std::ostream& err)
{
    int status = 0;
    bool first = true;
    // Goes out before the first tic is read, so even when none can be shown the result is a
    // complete object with an empty "tics" array, and status 1 tells of the failure.
    if (json)
        out << "{\"schema\": " << kJsonSchemaVersion << ", \"tics\": [\n";
    for (const std::string& path : paths) {
        // Show writes into a string first, because whether a separator is due is known only once
        // the tic has been read.
        std::ostringstream one;
        if (Show(shared, path, json, one, err) != 0) {
            status = 1;
            continue;
        }
        std::string text = std::move(one).str();
        // Takes off the newline Show ends with, so that the comma follows the object directly. Two
        // tics A and B give "[", A, ",", B and "]}" with a line break between the lines and none
        // before the comma.
        if (json && !text.empty() && text.back() == '\n')
            text.pop_back();
        // The separator goes before a tic and depends on first, not on the index: with the first
        // of three unreadable, the second still starts without one. In text the previous tic
        // already ended its line, so a single newline makes the empty line.
        if (!first)
            out << (json ? ",\n" : "\n");
        first = false;
        out << text;
        if (!out)
            break;  // the output failed: the caller says so, nothing more can go out
    }
    // The newline stripped from the last object is put back here; with no object the line break
    // after "[" already serves.
    if (json)
        out << (first ? "]}\n" : "\n]}\n");
    return status;
}

// What the command line said, before it is known whether it fits the command. ParseOptions accepts
// an option of one command with another, and RunCli refuses the mismatch afterwards, because the
// command may come after the option.
struct Options {
    bool Json = false;
    bool WithFile = false;
    bool Yes = false;
    FilterOptions Filter;
    bool Null = false;
    bool Help = false;
    bool Version = false;
    std::optional<std::string> ConfigFile;
    // check's own options, handed on as given.
    std::vector<std::string> CheckOptions;
    // The first argument that is not an option; the ones after it become Operands. Without a value
    // RunCli prints the usage, unless help or the version was asked for.
    std::optional<std::string> Command;
    std::vector<std::string> Operands;
};

// Options go before or after the command, as the user likes; "--" ends them. Returns
// false, said on err, for an option that is not known or lacks its value.
bool ParseOptions(std::vector<std::string> arguments, Options& options, std::ostream& err)
{
    // arguments is a copy on purpose: TakeConfigOption removes what it takes from it. The loop
    // therefore steps i by hand and compares it with the current size each time round.
    bool optionsEnded = false;
    std::size_t i = 0;
    while (i < arguments.size()) {
        const std::string& a = arguments[i];
        // A lone "-" is too short to be an option and becomes an operand, which delete reads as
        // "names from standard input". After "--" nothing is an option, so a second "--" is an
        // operand too.
        const bool option = !optionsEnded && a.size() > 1 && a[0] == '-';
        if (option) {
            std::string error;
            // The filter options are tried first, for list and delete alike. If one is taken, i
            // has already moved on, so the loop must continue without the step at its end.
            const TakeOption taken =
                TakeFilterOption(arguments, i, options.Filter, std::time(nullptr), error);
            if (taken == TakeOption::Wrong) {
                err << "brindle-cli: " << TerminalFileName(error) << '\n' << kUsage;
                return false;
            }
            if (taken == TakeOption::Taken)
                continue;  // i is past the option and its value
        }
        if (!option) {
            if (!options.Command)
                options.Command = a;
            else
                options.Operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json") {
            options.Json = true;
        } else if (a == "-0" || a == "--null") {
            options.Null = true;
        } else if (a == "-h" || a == "--help") {
            options.Help = true;
        } else if (a == "--version" || a == "-V") {
            options.Version = true;
        } else if (a == "--with-file") {
            options.WithFile = true;
        } else if (a == "--yes") {
            options.Yes = true;
        } else if (a == "--rename" || a.rfind("--older-than=", 0) == 0) {
            // Kept as text for check's own parser, which also judges the duration. --yes is not
            // among them: delete uses it too, so it is a flag that RunCli hands on.
            options.CheckOptions.push_back(a);
        } else if (a == "--older-than") {
            if (i + 1 == arguments.size()) {
                err << "brindle-cli: option --older-than needs a duration\n" << kUsage;
                return false;
            }
            // Joined into one argument, so both spellings reach check alike: "--older-than 2d"
            // becomes "--older-than=2d". The value is taken whatever it looks like, even with a
            // leading "-".
            options.CheckOptions.push_back(a + "=" + arguments[++i]);
        } else if (auto file = TakeConfigOption(arguments, i)) {
            if (file->empty()) {
                err << "brindle-cli: option --config needs a file name\n" << kUsage;
                return false;
            }
            // The option has been removed from arguments, so i already stands at the next one, and
            // a refers to a changed element and must not be used any more. When --config is given
            // twice, the later file wins.
            options.ConfigFile = std::move(*file);
            continue;  // the option and its value are out of arguments now
        } else {
            err << "brindle-cli: unknown option " << TerminalFileName(a) << '\n' << kUsage;
            return false;
        }
        ++i;
    }
    return true;
}

// Returns the status 2 so that callers can return it directly. message is printed as it is: text
// typed by the user has to go through a Terminal function first, as RunCli does for an unknown
// command.
int UsageError(const std::string& message, std::ostream& err)
{
    err << "brindle-cli: " << message << '\n' << kUsage;
    return 2;
}

// Standard output or error as a stream over a descriptor, which keeps the first write
// error (as errno) instead of losing it in a stream state.
class DescriptorBuffer final : public std::streambuf {
public:
    // The whole array is the put area, so characters collect in it until it is full or a flush is
    // asked for. The descriptor is borrowed and is not closed here.
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    // Writes what is still pending, but an error at this point can no longer be asked for. Whoever
    // needs it must flush the stream first and then call Error.
    ~DescriptorBuffer() override { sync(); }
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    int Error() const { return error_; }

protected:
    // Called when the buffer is full. sync writes it out and makes it empty again, so there is
    // room for c at its start; returning eof on a failed write is what puts the stream into its
    // error state.
    int_type overflow(int_type c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        // c may be eof, which asks for the flush alone and must not be stored. not_eof then gives
        // a value that counts as success.
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        // pending is taken before setp resets the pointers. setp leaves the bytes in place, so the
        // view stays good for the write that follows.
        const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        setp(buffer_, buffer_ + sizeof buffer_);
        // After the first error nothing more is written and later output is dropped. That keeps
        // the first errno, and the -1 returned on each later sync keeps the stream failed, which
        // ShowAll notices and stops at.
        if (error_ == 0 && !pending.empty())
            error_ = fs::WriteAll(fd_, pending);
        return error_ == 0 ? 0 : -1;
    }

private:
    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

}  // namespace

// Escapes what JSON demands (quote, backslash, bytes below 0x20) and also DEL and the controls
// U+0080 to U+009F, which a terminal may act on when the output is shown there. Other bytes pass
// through unchanged, so the input has to be UTF-8 already.
void AppendJsonString(std::string& out, const std::string& utf8)
{
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                // Above any value escaped below (0x9F at most), so it can mean that nothing needs
                // escaping.
                unsigned control = 0x100;  // none
                if (b < 0x20 || b == 0x7F) {
                    control = b;
                } else if (b == 0xC2 && i + 1 < utf8.size()) {
                    const auto next = static_cast<unsigned char>(utf8[i + 1]);
                    if (next >= 0x80 && next <= 0x9F) {
                        control = next;
                        ++i;
                    }
                }
                if (control < 0x100) {
                    // Six characters and the closing NUL take 7 of the 8 bytes; four hex digits
                    // are enough as control is below 0x100 here.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", control);
                    out += buf;
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
}

// Works in stages: parse, answer --version and --help, refuse what does not fit the command, and
// only then make a Session and run. A usage error therefore returns 2 before a directory is
// entered or the settings are read. A null in stands for standard input.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
           const std::string& startDirectory, std::istream* in)
{
    Options options;
    if (!ParseOptions(arguments, options, err))
        return 2;
    if (options.Version) {
        out << "brindle-cli " BRINDLE_VERSION "\n";
        return 0;
    }
    // Stays null both when no command was given and when it is unknown. The test below separates
    // the two, so that an unknown command is an error even together with --help.
    const CommandHelp* command = options.Command ? FindCommand(*options.Command) : nullptr;
    if (options.Command && !command) {
        std::string message = "unknown command " + TerminalFileName(*options.Command);
        if (const char* nearest = NearestCommand(*options.Command))
            message += std::string(" (did you mean ") + nearest + "?)";
        return UsageError(message, err);
    }
    // Comes before the checks on option mixes, so "show -0 --help" prints the help of show instead
    // of an error.
    if (options.Help) {
        if (command)
            out << command->Text;
        else
            out << kHelp << '\n' << kUsage;
        return 0;
    }
    if (!command) {
        err << kUsage;
        return 2;
    }
    const std::string name = command->Name;
    const std::vector<std::string>& operands = options.Operands;
    if (options.Null && name == "show")
        return UsageError("option -0 is for list and same, not for show", err);
    if (options.Null && options.Json)
        return UsageError("options -0 and --json exclude each other", err);
    if (name == "show" && operands.empty())
        return UsageError("show needs a TIC", err);
    if (name == "same" && operands.size() != 1)
        return UsageError("same takes one TIC", err);
    if (name == "list" && operands.size() > 1)
        return UsageError("list takes at most one DIR", err);

    if (name == "check" && operands.size() > 1)
        return UsageError("check takes at most one DIR", err);
    if (!options.Filter.Outcomes.empty() && name != "delete")
        return UsageError("option --outcome is for delete, not for " + name, err);
    if (options.Filter.Given && name != "list" && name != "delete")
        return UsageError("the filter options are for list and delete, not for " + name, err);
    if (options.WithFile && name != "delete")
        return UsageError("option --with-file is for delete, not for " + name, err);
    if (options.Yes && name != "delete" && name != "check")
        return UsageError("option --yes is for delete, not for " + name, err);
    if (name == "delete" && (options.Json || options.Null))
        return UsageError("options --json and -0 are not for delete", err);
    // A bare delete is refused rather than read as "all tics"; to mean that, the user has to say
    // --no-filter.
    if (name == "delete" && operands.empty() && !options.Filter.Given)
        return UsageError("delete needs TIC names, - or a filter option (--no-filter for all)",
                          err);
    // Looks for "-" among all operands so that "a.tic -" is refused by the next check instead of
    // treating "-" as a tic's name.
    const bool namesFromInput =
        name == "delete" && std::find(operands.begin(), operands.end(), "-") != operands.end();
    if (namesFromInput && operands.size() != 1)
        return UsageError("delete takes - alone, not with names", err);
    if (name != "check" && !options.CheckOptions.empty())
        return UsageError("options --older-than, --rename and --yes are for check", err);

    Session session;
    // "." is where the session starts already, so there is nothing to enter.
    if (startDirectory != "." && !session.Shared.Directory.Enter(startDirectory)) {
        err << "brindle-cli: " << TerminalFileName(startDirectory)
            << ": cannot enter this directory\n";
        return 1;
    }
    // Has to come after startDirectory is entered and before a command enters its DIR, because the
    // directory's path at this moment is handed over along with the file name. It also has to come
    // before Load, which reads from the store in place by then.
    if (options.ConfigFile)
        session.Settings = SettingsStore(
            SettingsFileFromOption(*options.ConfigFile, session.Shared.Directory.Path()));
    // check loads the settings itself, so it branches off before the Load below. Its command line
    // is put together again from the parsed options, in a form its own parser accepts.
    if (name == "check") {
        std::vector<std::string> checkArguments;
        if (options.Json)
            checkArguments.push_back("--json");
        if (options.Null)
            checkArguments.push_back("-0");
        checkArguments.insert(checkArguments.end(), options.CheckOptions.begin(),
                              options.CheckOptions.end());
        if (options.Yes)
            checkArguments.push_back("--yes");
        // Ends the options for check's parser, so a DIR that begins with "-" stays an operand:
        // "check -- -in" is handed on as "--" and "-in".
        checkArguments.push_back("--");
        checkArguments.insert(checkArguments.end(), operands.begin(), operands.end());
        return RunCheckCommand(session, checkArguments, out, err);
    }
    SharedState& shared = session.Shared;
    // Before the command runs, so that a filter given as an option can replace the stored one in
    // List. A problem with the settings is a warning alone: the command still runs and its status
    // does not show it.
    session.Settings.Load(shared);
    const std::string& settingsFile = session.Settings.Path();
    if (const auto problem = session.Settings.LoadProblem()) {
        err << "brindle-cli: warning: " << TerminalFileName(settingsFile) << ": " << *problem
            << "; going on without the stored settings\n";
    } else if (options.ConfigFile && !fs::Exists(shared.Directory.Fd(), settingsFile)) {
        // The default file is missing on a first run; a file named on purpose is not.
        err << "brindle-cli: warning: " << TerminalFileName(settingsFile)
            << ": no such file; going on without stored settings\n";
    }
    if (name == "show")
        return ShowAll(shared, operands, options.Json, out, err);
    if (name == "delete") {
        DeleteRequest request;
        request.WithFile = options.WithFile;
        request.Yes = options.Yes;
        request.Filter = options.Filter;
        request.NamesFromInput = namesFromInput;
        // Names stays empty when they come from standard input, so the operand "-" is not handed
        // on as the name of a tic.
        if (!namesFromInput)
            request.Names = operands;
        return RunDeleteCommand(session, request, in ? *in : std::cin, out, err);
    }
    if (name == "same")
        return options.Null ? SameNames(shared, operands[0], out, err)
                            : Same(shared, operands[0], options.Json, out, err);
    const ListForm form = options.Null   ? ListForm::Names
                          : options.Json ? ListForm::Json
                                         : ListForm::Text;
    // Reached by whatever command had no branch above, which is list alone as kCommands stands.
    return List(shared, operands.empty() ? std::nullopt : std::optional(operands[0]),
                options.Filter, form, out, err);
}

// Gives the descriptors the error reporting that plain streams lack: the command runs without
// looking at errno, and a failed write on the output is reported here once, after it. Errors on
// errFd itself are not reported.
int RunCliOnDescriptors(const std::vector<std::string>& arguments, int outFd, int errFd)
{
    // Declared before the streams that use them, so the buffers are destroyed after the streams,
    // and their destructors write what is left.
    DescriptorBuffer outBuffer(outFd);
    DescriptorBuffer errBuffer(errFd);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    err << std::unitbuf;  // messages go out as they are made, as stderr's do
    int status = RunCli(arguments, out, err);
    // Brings out the last part, up to 64 KiB, while its error can still be seen. Left to the
    // destructor, a full disk would go unnoticed and the status would remain 0.
    out.flush();
    // A closed pipe ends the process by SIGPIPE on the write, as it ends cat or ls; only
    // where SIGPIPE is ignored does EPIPE come back here, and is reported like any other.
    if (const int error = outBuffer.Error()) {
        err << "brindle-cli: write error: " << std::strerror(error) << '\n';
        // Replaces whatever the command returned, even check's 3: output that did not arrive whole
        // must not be taken for a finished answer.
        status = 1;
    }
    return status;
}

}  // namespace brindle

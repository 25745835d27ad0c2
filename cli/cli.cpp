#include "cli/cli.h"

#include <cstdio>
#include <optional>

#include "app/code_page.h"
#include "app/fs.h"
#include "app/shared_state.h"
#include "browse/browser_list.h"
#include "browse/same_file_search.h"
#include "cli/terminal_text.h"
#include "settings/settings_store.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

constexpr const char* kUsage =
    "usage: brindle-cli show [--json] TIC\n"
    "       brindle-cli list [--json] [DIR]\n"
    "       brindle-cli same [--json] TIC\n"
    "       brindle-cli --help\n";

constexpr const char* kHelp =
    "brindle-cli: look at TIC files from a terminal, with the settings of Brindle.\n"
    "\n"
    "Commands:\n"
    "  show [--json] TIC   print the tic field by field, as the TIC window shows it,\n"
    "                      with the size and time of the announced file\n"
    "  list [--json] [DIR] print one listing of DIR (default: the current directory)\n"
    "                      as the main list holds it, with the stored filter\n"
    "  same [--json] TIC   print what the same-file window lists for TIC: its title,\n"
    "                      every tic in the directory of TIC for the same file, and\n"
    "                      their number\n"
    "  --help              print this text\n";

enum class Encoding { Cp1251, FileName };

struct Field {
    const char* Name;
    const std::optional<std::string>* Value;
    Encoding Kind;
};

std::string ToUtf8(const std::string& text, Encoding kind)
{
    return kind == Encoding::Cp1251 ? Cp1251ToUtf8(text) : SanitizeUtf8(text);
}

void AppendJsonString(std::string& out, const std::string& utf8)
{
    out += '"';
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", b);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// The twelve fields in the record's order; TicPath is a file name as given.
std::vector<Field> Fields(const TicRecord& r)
{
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

// Multi-line values continue on lines indented by two blanks; each line is made safe
// for the terminal on its own, so that only these breaks reach it.
std::string IndentLines(const std::string& value, Encoding kind)
{
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = value.find_first_of("\r\n", start);
        const std::string_view line = std::string_view(value).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        out += kind == Encoding::Cp1251 ? TerminalCp1251(line) : TerminalFileName(line);
        if (end == std::string::npos)
            return out;
        start = end + 1;
        if (value[end] == '\r' && start < value.size() && value[start] == '\n')
            ++start;
        out += "\n  ";
    }
}

// Parses the tic, or says on err why it cannot be shown: an empty record would look like
// a tic without lines.
bool ReadTic(TicRecord& record, const std::string& path, std::ostream& err)
{
    if (!ParseTic(record, path)) {
        err << "brindle-cli: " << TerminalFileName(path) << ": no such tic\n";
        return false;
    }
    if (const auto problem = fs::ReadProblem(path)) {
        err << "brindle-cli: " << TerminalFileName(path) << ": cannot read this tic: " << *problem
            << '\n';
        return false;
    }
    return true;
}

int Show(const std::string& path, bool json, std::ostream& out, std::ostream& err)
{
    TicRecord record;
    if (!ReadTic(record, path, err))
        return 1;
    std::string text;
    if (json) {
        text = "{";
        bool first = true;
        for (const auto& f : Fields(record)) {
            text += first ? "" : ", ";
            first = false;
            AppendJsonString(text, f.Name);
            text += ": ";
            if (*f.Value)
                AppendJsonString(text, ToUtf8(**f.Value, f.Kind));
            else
                text += "null";
        }
        text += "}\n";
    } else {
        for (const auto& f : Fields(record)) {
            text += f.Name;
            text += ':';
            if (*f.Value && !(*f.Value)->empty())
                text += ' ' + IndentLines(**f.Value, f.Kind);
            text += '\n';
        }
    }
    out << text;
    return 0;
}

const char* KindName(EntryKind kind)
{
    switch (kind) {
        case EntryKind::Directory: return "directory";
        case EntryKind::Drive: return "drive";
        case EntryKind::Separator: return "separator";
        case EntryKind::Tic: return "tic";
    }
    return "tic";
}

int List(const std::optional<std::string>& dir, bool json, std::ostream& out, std::ostream& err)
{
    if (dir && !fs::ChangeDirectory(*dir)) {
        err << "brindle-cli: " << TerminalFileName(*dir) << ": cannot enter this directory\n";
        return 1;
    }
    BrowserList list;
    const std::vector<std::string> entries = list.ListDirectory();
    std::string text;
    if (json) {
        text = "{\"entries\": [";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            text += i ? ", {\"text\": " : "{\"text\": ";
            AppendJsonString(text, SanitizeUtf8(entries[i]));
            text += ", \"kind\": \"";
            text += KindName(ClassifyEntry(entries[i]));
            text += "\"}";
        }
        text += "], \"tics\": " + std::to_string(list.TicCount) + "}\n";
    } else {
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

int Same(const std::string& path, bool json, std::ostream& out, std::ostream& err)
{
    // The window searches the directory that lists the tic: go there, as the main window
    // would have, and open the tic by its name.
    const std::size_t slash = path.rfind('/');
    std::string name = path;
    if (slash != std::string::npos) {
        const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
        if (name.empty() || !fs::ChangeDirectory(dir)) {
            err << "brindle-cli: " << TerminalFileName(path) << ": no such tic\n";
            return 1;
        }
    }
    TicRecord record;
    if (!ReadTic(record, name, err))
        return 1;
    const SameFileSubject subject = SameFileSubjectOf(record);
    const std::vector<std::string> tics =
        subject.SearchName ? FindSameFileTics(*subject.SearchName) : std::vector<std::string>();
    std::string text;
    if (json) {
        const auto appendOptional = [&text](const std::optional<std::string>& value) {
            if (value)
                AppendJsonString(text, Cp1251ToUtf8(*value));
            else
                text += "null";
        };
        text = "{\"title\": ";
        AppendJsonString(text, Cp1251ToUtf8(subject.Title));
        text += ", \"size\": ";
        appendOptional(record.Size);
        text += ", \"time\": ";
        appendOptional(record.FileTime);
        text += ", \"tics\": [";
        for (std::size_t i = 0; i < tics.size(); ++i) {
            text += i ? ", " : "";
            AppendJsonString(text, SanitizeUtf8(tics[i]));
        }
        text += "]}\n";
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

}  // namespace

int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        out << kHelp << '\n' << kUsage;
        return 0;
    }
    if (arguments.empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& command = arguments[0];
    bool json = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (!optionsEnded && a == "--json") {
            json = true;
        } else if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            err << "brindle-cli: unknown option " << TerminalText(a) << '\n' << kUsage;
            return 2;
        } else {
            operands.push_back(a);
        }
    }
    LoadSettings();
    if (const auto problem = SettingsLoadProblem()) {
        err << "brindle-cli: warning: " << TerminalFileName(SettingsFilePath()) << ": " << *problem
            << "; going on without the stored settings\n";
    }
    if (command == "show" && operands.size() == 1)
        return Show(operands[0], json, out, err);
    if (command == "same" && operands.size() == 1)
        return Same(operands[0], json, out, err);
    if (command == "list" && operands.size() <= 1)
        return List(operands.empty() ? std::nullopt : std::optional(operands[0]), json, out, err);
    err << kUsage;
    return 2;
}

}  // namespace brindle

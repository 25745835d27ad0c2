#include "cli/check_command.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "base/code_page.h"
#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/session.h"
#include "browse/tic_check.h"
#include "cli/json_text.h"
#include "cli/terminal_text.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

constexpr const char* kCheckUsage = "usage: brindle-cli check [--json | -0] [DIR]\n";

// "3d 4h", "5h 12m", "7m": how long a tic has been waiting.
std::string AgeWords(std::int64_t seconds)
{
    const std::int64_t days = seconds / 86400, hours = seconds / 3600 % 24,
                       minutes = seconds / 60 % 60;
    if (days > 0)
        return std::to_string(days) + "d " + std::to_string(hours) + "h";
    if (hours > 0)
        return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
    return std::to_string(minutes) + "m";
}

std::string ExpectedCrc(const TicCheck& check)
{
    const auto parsed = ParseCrcValue(*check.ExpectedCrc);
    return parsed ? CrcText(*parsed) : TerminalCp1251(*check.ExpectedCrc);
}

std::string ProblemLine(const CheckResult& result, std::size_t tic)
{
    const TicCheck& check = result.Tics[tic];
    std::string line(check.Outcome == CheckOutcome::Ok ? "same-file" : OutcomeWord(check.Outcome));
    line += "  " + TerminalFileName(check.Tic) + "  " +
            (check.File ? TerminalCp1251(*check.File) : std::string("-"));
    const auto size = [&check] {
        return "  size expected " + TerminalCp1251(*check.ExpectedSize) + " real " +
               std::to_string(*check.RealSize);
    };
    switch (check.Outcome) {
        case CheckOutcome::CrcDiffers:
            line += "  crc expected " + ExpectedCrc(check) + " real " + CrcText(*check.RealCrc);
            break;
        case CheckOutcome::SizeDiffers: line += size(); break;
        case CheckOutcome::NoCrc:
            if (check.ExpectedSize)
                line += size();
            break;
        case CheckOutcome::Unreadable:
            line += "  " + TerminalText(check.Problem.value_or("cannot be read"));
            break;
        case CheckOutcome::FileMissing: line += "  age " + AgeWords(check.Age); break;
        default: break;
    }
    // The first other tic for the same file and how many more: a line stays short
    // however many tics share the file.
    if (const auto first = FirstOther(result, tic)) {
        line += "  also " + TerminalFileName(result.Tics[*first].Tic);
        if (const std::size_t more = OthersCount(result, tic) - 1)
            line += " and " + std::to_string(more) + " more";
    }
    return line + '\n';
}

std::string Json(const CheckResult& result, const std::string& directory)
{
    std::string text = "{\"schema\": " + std::to_string(kJsonSchemaVersion) + ", \"tics\": [";
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        const TicCheck& t = result.Tics[i];
        text += i ? ", {" : "{";
        AppendJsonName(text, "tic", t.Tic);
        text += ", \"outcome\": \"" + std::string(OutcomeWord(t.Outcome)) + "\", \"file\": ";
        if (t.File)
            AppendJsonString(text, Cp1251ToUtf8(*t.File));
        else
            text += "null";
        text += ", \"size\": {\"expected\": ";
        if (!t.ExpectedSize)
            text += "null";
        else if (const auto n = ParseSizeValue(*t.ExpectedSize))
            text += std::to_string(*n);
        else
            AppendJsonString(text, Cp1251ToUtf8(*t.ExpectedSize));  // not a number: as written
        text += ", \"real\": ";
        text += t.RealSize ? std::to_string(*t.RealSize) : std::string("null");
        text += "}, \"crc\": {\"expected\": ";
        if (!t.ExpectedCrc)
            text += "null";
        else if (const auto c = ParseCrcValue(*t.ExpectedCrc)) {
            text += '"';
            text += CrcText(*c);
            text += '"';
        } else
            AppendJsonString(text, Cp1251ToUtf8(*t.ExpectedCrc));
        text += ", \"real\": ";
        if (t.RealCrc) {
            text += '"';
            text += CrcText(*t.RealCrc);
            text += '"';
        } else {
            text += "null";
        }
        text += "}, \"age\": " + std::to_string(t.Age) + ", \"same_file\": ";
        if (const auto first = FirstOther(result, i)) {
            text += "{\"others\": " + std::to_string(OthersCount(result, i)) + ", ";
            AppendJsonName(text, "first", result.Tics[*first].Tic);
            text += "}}";
        } else {
            text += "null}";
        }
    }
    text += "], \"orphans\": [";
    for (std::size_t i = 0; i < result.Orphans.size(); ++i) {
        text += i ? ", {" : "{";
        AppendJsonName(text, "name", result.Orphans[i]);
        text += '}';
    }
    // Whose tics the files were compared with: an orphan is a file no tic of this
    // directory announces.
    text += "], ";
    AppendJsonName(text, "directory", directory);
    return text + "}\n";
}

}  // namespace

int RunCheckCommand(Session& session, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err)
{
    bool json = false;
    bool names = false;  // -0: the names of the tics with problems, NUL-ended
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (const std::string& a : arguments) {
        if (!optionsEnded && a == "--json") {
            json = true;
        } else if (!optionsEnded && (a == "-0" || a == "--null")) {
            names = true;
        } else if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            err << "brindle-cli: unknown option " << TerminalText(a) << '\n' << kCheckUsage;
            return 2;
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() > 1) {
        err << kCheckUsage;
        return 2;
    }
    SharedState& state = session.Shared;
    session.Settings.Load(state);
    if (const auto problem = session.Settings.LoadProblem()) {
        err << "brindle-cli: warning: " << TerminalFileName(session.Settings.Path()) << ": "
            << *problem << "; going on without the stored settings\n";
    }
    if (!operands.empty() && !state.Directory.Enter(operands[0])) {
        err << "brindle-cli: " << TerminalFileName(operands[0])
            << ": cannot enter this directory\n";
        return 1;
    }
    CheckOptions options;
    options.Directory = state.Directory.Hold();
    options.FilesPath = state.FilesPath;
    options.SettingsFile = session.Settings.Path();
    options.Now = std::time(nullptr);
    const CheckResult result = CheckTics(options);
    const std::string directory = [&state] {
        const std::string path = state.Directory.Path().value_or(".");
        return path == "/" ? path : path + "/";
    }();
    if (!result.Ran) {
        if (result.Failure == CheckFailure::FilesPath)
            err << "brindle-cli: " << TerminalFileName(*state.FilesPath)
                << ": cannot read the files path\n";
        else
            err << "brindle-cli: cannot read the directory\n";
        return 1;
    }

    std::size_t problems = 0;
    std::string text, problemNames;
    for (std::size_t i : WorstFirst(result.Tics)) {
        ++problems;
        text += ProblemLine(result, i);
        problemNames += result.Tics[i].Tic;
        problemNames += '\0';
    }
    // Sound tics that share their file with others: shown as such, after the problems.
    std::size_t shared = 0;
    for (std::size_t i = 0; i < result.Tics.size(); ++i) {
        if (result.Tics[i].Outcome == CheckOutcome::Ok && result.Tics[i].Group) {
            ++shared;
            text += ProblemLine(result, i);
        }
    }
    for (const std::string& orphan : result.Orphans)
        text += "orphan  " + TerminalFileName(orphan) + '\n';
    text += "Checked " + std::to_string(result.Tics.size()) + " tics of " +
            TerminalFileName(directory) + ": " + std::to_string(problems) +
            " with problems, " + std::to_string(shared) + " sharing a file, " +
            std::to_string(result.Orphans.size()) + " orphan files\n";
    out << (json ? Json(result, directory) : names ? problemNames : text);
    return problems + shared + result.Orphans.size() > 0 ? 3 : 0;
}

}  // namespace brindle

#include "cli/check_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "base/code_page.h"
#include "base/fs.h"
#include "base/shared_state.h"
#include "base/work_queue.h"
#include "browse/session.h"
#include "browse/tic_check.h"
#include "cli/cli.h"
#include "cli/json_text.h"
#include "cli/terminal_text.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

constexpr const char* kCheckUsage =
    "usage: brindle-cli check [--json | -0] [--older-than DURATION] [--rename [--yes]] [DIR]\n";

// "90m", "6h", "2d", or seconds alone; nullopt for anything else.
std::optional<std::int64_t> ParseDuration(const std::string& text)
{
    std::size_t digits = 0;
    std::int64_t n = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        if (n > INT64_MAX / 10 / 86400)
            return std::nullopt;
        n = n * 10 + (text[digits++] - '0');
    }
    if (digits == 0 || text.size() - digits > 1)
        return std::nullopt;
    if (digits == text.size())
        return n;
    switch (text.back()) {
        case 's': return n;
        case 'm': return n * 60;
        case 'h': return n * 3600;
        case 'd': return n * 86400;
        default: return std::nullopt;
    }
}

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

// A tic's line, appended to text: made in place, as most of a large check's output is
// these lines.
void AppendProblemLine(std::string& line, const CheckResult& result, std::size_t tic)
{
    const TicCheck& check = result.Tics[tic];
    const auto cp1251 = [&line](std::string_view bytes) {
        // ASCII reads the same in Windows-1251 and in UTF-8.
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
            line += bytes;
        else
            line += TerminalCp1251(bytes);
    };
    line += check.Outcome == CheckOutcome::Ok ? "same-file" : OutcomeWord(check.Outcome);
    line += "  ";
    AppendTerminalFileName(line, check.Tic);
    line += "  ";
    if (check.File)
        cp1251(*check.File);
    else
        line += '-';
    const auto size = [&] {
        line += "  size expected ";
        cp1251(*check.ExpectedSize);
        line += " real ";
        line += std::to_string(*check.RealSize);
    };
    switch (check.Outcome) {
        case CheckOutcome::CrcDiffers:
            line += "  crc expected " + ExpectedCrc(check) + " real " + CrcText(*check.RealCrc);
            break;
        case CheckOutcome::SizeDiffers: size(); break;
        case CheckOutcome::NoCrc:
            if (check.ExpectedSize)
                size();
            break;
        case CheckOutcome::Unreadable:
            line += "  " + TerminalText(check.Problem().value_or("cannot be read"));
            break;
        case CheckOutcome::FileMissing: line += "  age " + AgeWords(check.Age); break;
        case CheckOutcome::Renamed:
            line += "  found " + TerminalFileName(*check.Found()) + "  age " + AgeWords(check.Age);
            break;
        default: break;
    }
    // The first other tic for the same file and how many more: a line stays short
    // however many tics share the file.
    if (const auto first = FirstOther(result, tic)) {
        line += "  also ";
        AppendTerminalFileName(line, result.Tics[*first].Tic);
        if (const std::size_t more = OthersCount(result, tic) - 1) {
            line += " and ";
            line += std::to_string(more);
            line += " more";
        }
    }
    line += '\n';
}

// Output written as it is made, a piece at a time: the whole of a large check's output
// (tens of megabytes for some hundred thousand tics) is never held at once.
class Pieces {
public:
    explicit Pieces(std::ostream& out) : out_(out) {}
    ~Pieces() { Flush(); }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // The piece to append to; what came before goes out once it is large.
    std::string& Text()
    {
        if (text_.size() >= kPiece)
            Flush();
        return text_;
    }
    void Flush()
    {
        out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;
    std::ostream& out_;
    std::string text_;
};

// Appends make(text, i) for i from 0 to count to pieces, in that order. The text is made on
// several threads a window at a time, the next window's while this one's is written: a
// large output is neither made on one thread nor held whole.
template <class Make>
void InOrder(Pieces& pieces, std::size_t count, const Make& make)
{
    static constexpr std::size_t kBatch = 1024, kWindow = 32 * kBatch;
    WorkQueue queue;
    std::vector<std::string> parts[2];
    const auto begin = [&](std::size_t start, std::vector<std::string>& into) {
        const std::size_t end = std::min(count, start + kWindow);
        into.assign((end - start + kBatch - 1) / kBatch, std::string());
        for (std::size_t p = 0; p < into.size(); ++p) {
            queue.Add([&make, &into, start, end, p] {
                const std::size_t first = start + p * kBatch;
                for (std::size_t i = first; i < std::min(end, first + kBatch); ++i)
                    make(into[p], i);
            });
        }
    };
    if (count == 0)
        return;
    begin(0, parts[0]);
    queue.Finish();
    for (std::size_t start = 0, w = 0; start < count; start += kWindow, w ^= 1) {
        if (start + kWindow < count)
            begin(start + kWindow, parts[w ^ 1]);
        for (const std::string& part : parts[w])
            pieces.Text() += part;
        queue.Finish();
    }
}

// One tic's object of the JSON output.
void AppendJsonTic(std::string& text, const CheckResult& result, std::size_t i)
{
    const TicCheck& t = result.Tics[i];
    text += '{';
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
    text += "}, \"age\": " + std::to_string(t.Age) + ", ";
    if (t.Found())
        AppendJsonName(text, "found", *t.Found());
    else
        text += "\"found\": null";
    text += ", \"replaces\": ";
    if (t.Replaces()) {
        text += '[';
        for (std::size_t n = 0; n < t.Replaces()->size(); ++n) {
            text += n ? ", {" : "{";
            AppendJsonName(text, "name", (*t.Replaces())[n]);
            text += '}';
        }
        text += ']';
    } else {
        text += "null";
    }
    text += ", \"same_file\": ";
    if (const auto first = FirstOther(result, i)) {
        text += "{\"others\": " + std::to_string(OthersCount(result, i)) + ", ";
        AppendJsonName(text, "first", result.Tics[*first].Tic);
        text += "}}";
    } else {
        text += "null}";
    }
}

void AppendJsonSetAside(std::string& text, const SetAsideTic& s)
{
    text += '{';
    AppendJsonName(text, "name", s.Name);
    text += ", \"reason\": \"" + std::string(ReasonWord(s.Reason)) + "\", \"file\": ";
    if (s.File)
        AppendJsonString(text, Cp1251ToUtf8(*s.File));
    else
        text += "null";
    text += ", \"age\": " + std::to_string(s.Age) + "}";
}

std::string SetAsideLine(const SetAsideTic& s)
{
    return "set-aside  " + TerminalFileName(s.Name) + "  " + std::string(ReasonWord(s.Reason)) +
           "  age " + AgeWords(s.Age) + '\n';
}

bool g_leaveResultsToProcessEnd = false;
// What a process that ends after its command keeps to its end: still referenced, so no
// leak checker takes it for a leak.
const CheckResult* g_keptToProcessEnd = nullptr;

// Frees the check's result on return, or keeps it to the end of the process.
struct ResultKeeper {
    std::unique_ptr<const CheckResult>& Made;
    ~ResultKeeper()
    {
        if (g_leaveResultsToProcessEnd) {
            delete g_keptToProcessEnd;
            g_keptToProcessEnd = Made.release();
        }
    }
};

}  // namespace

void LeaveResultsToProcessEnd() { g_leaveResultsToProcessEnd = true; }

int RunCheckCommand(Session& session, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err)
{
    bool json = false, rename = false, yes = false;
    bool names = false;  // -0: the names of the tics with problems, NUL-ended
    std::optional<std::int64_t> olderThan;
    bool optionsEnded = false;
    std::vector<std::string> operands;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& a = arguments[n];
        if (!optionsEnded && a == "--json") {
            json = true;
        } else if (!optionsEnded && (a == "-0" || a == "--null")) {
            names = true;
        } else if (!optionsEnded && a == "--rename") {
            rename = true;
        } else if (!optionsEnded && a == "--yes") {
            yes = true;
        } else if (!optionsEnded && (a == "--older-than" || a.rfind("--older-than=", 0) == 0)) {
            const bool joined = a != "--older-than";
            if (!joined && n + 1 == arguments.size()) {
                err << "brindle-cli: --older-than needs a duration\n" << kCheckUsage;
                return 2;
            }
            const std::string value = joined ? a.substr(a.find('=') + 1) : arguments[++n];
            olderThan = ParseDuration(value);
            if (!olderThan) {
                err << "brindle-cli: bad duration " << TerminalText(value)
                    << " (90m, 6h, 2d or seconds)\n"
                    << kCheckUsage;
                return 2;
            }
        } else if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            err << "brindle-cli: unknown option " << TerminalText(a) << '\n' << kCheckUsage;
            return 2;
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() > 1 || (yes && !rename) || (rename && json)) {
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
    CheckOptions options = CheckOptionsNow(state, session.Settings.Path());
    // The lines give the age of a tic whose file is missing alone; the JSON and
    // --older-than every tic's.
    options.EveryTicStatus = json || olderThan.has_value();
    auto made = std::make_unique<const CheckResult>(CheckTics(options));
    const CheckResult& result = *made;
    const ResultKeeper keeper{made};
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

    // With --older-than, only the problems that have stood that long by the tic's own time:
    // what still sits there after the tosser and the mailer had their turn.
    const auto old = [&olderThan](std::int64_t age) { return !olderThan || age > *olderThan; };
    if (rename) {
        // Each renamed copy back under the name its tic announces, in list order; only
        // with --yes, and never over a file that has taken that name since.
        int status = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < result.Tics.size(); ++i) {
            const TicCheck& t = result.Tics[i];
            if (t.Outcome != CheckOutcome::Renamed || !old(t.Age))
                continue;
            ++count;
            out << "rename " << TerminalFileName(*t.Found()) << " -> "
                << TerminalFileName(*t.AnnouncedName()) << '\n';
            if (!yes)
                continue;
            const fs::RenameOutcome done = fs::RenameSeenFile(
                result.FilesDirectory->Fd(), *t.Found(), *t.FoundSeen(), *t.AnnouncedName());
            if (done == fs::RenameOutcome::Renamed)
                continue;
            status = 1;
            err << "brindle-cli: " << TerminalFileName(*t.Found()) << ": not renamed: "
                << (done == fs::RenameOutcome::Taken
                        ? TerminalFileName(*t.AnnouncedName()) + " is there already"
                    : done == fs::RenameOutcome::Gone ? std::string("it is gone")
                    : done == fs::RenameOutcome::Changed
                        ? std::string("it has changed since the check")
                        : std::string(std::strerror(errno)))
                << '\n';
        }
        return yes ? status : count > 0 ? 3 : 0;
    }

    // The problems, worst first, then the tics a tosser set aside (problems too, after
    // the others); then, but with --older-than, the sound tics that share their file with
    // others and the orphans. The JSON has every tic, sound ones included, in list order
    // (with --older-than only the problems that old).
    std::size_t shared = 0;
    const std::vector<std::size_t> worst = WorstFirst(result.Tics, &shared);
    if (olderThan)
        shared = 0;
    std::size_t problems = 0;
    for (std::size_t i : worst)
        problems += old(result.Tics[i].Age) ? 1 : 0;
    for (const SetAsideTic& s : result.SetAside)
        problems += old(s.Age) ? 1 : 0;
    const std::size_t orphans = olderThan ? 0 : result.Orphans.size();
    const int status = problems + shared + orphans > 0 ? 3 : 0;

    Pieces pieces(out);
    if (names) {
        for (std::size_t i : worst) {
            if (old(result.Tics[i].Age))
                (pieces.Text() += result.Tics[i].Tic) += '\0';
        }
        for (const SetAsideTic& s : result.SetAside) {
            if (old(s.Age))
                (pieces.Text() += s.Name) += '\0';
        }
        return status;
    }
    if (json) {
        pieces.Text() = "{\"schema\": " + std::to_string(kJsonSchemaVersion) + ", \"tics\": [";
        std::vector<std::size_t> tics;
        if (olderThan) {
            for (std::size_t i : worst) {
                if (old(result.Tics[i].Age))
                    tics.push_back(i);
            }
        }
        const std::size_t count = olderThan ? tics.size() : result.Tics.size();
        InOrder(pieces, count, [&](std::string& text, std::size_t n) {
            if (n)
                text += ", ";
            AppendJsonTic(text, result, olderThan ? tics[n] : n);
        });
        pieces.Text() += "], \"set_aside\": [";
        bool first = true;
        for (const SetAsideTic& s : result.SetAside) {
            if (!old(s.Age))
                continue;
            std::string& text = pieces.Text();
            if (!std::exchange(first, false))
                text += ", ";
            AppendJsonSetAside(text, s);
        }
        pieces.Text() += "], \"orphans\": [";
        for (std::size_t i = 0; i < orphans; ++i) {
            std::string& text = pieces.Text();
            text += i ? ", {" : "{";
            AppendJsonName(text, "name", result.Orphans[i]);
            text += '}';
        }
        // Whose tics the files were compared with: an orphan is a file no tic of this
        // directory announces.
        std::string& text = pieces.Text();
        text += "], ";
        AppendJsonName(text, "directory", directory);
        text += "}\n";
        return status;
    }
    InOrder(pieces, worst.size(), [&](std::string& text, std::size_t n) {
        if (old(result.Tics[worst[n]].Age))
            AppendProblemLine(text, result, worst[n]);
    });
    for (const SetAsideTic& s : result.SetAside) {
        if (old(s.Age))
            pieces.Text() += SetAsideLine(s);
    }
    if (!olderThan) {
        InOrder(pieces, result.Tics.size(), [&result](std::string& text, std::size_t i) {
            PrefetchOthersAhead(result, i);
            if (result.Tics[i].Outcome == CheckOutcome::Ok && result.Tics[i].Group)
                AppendProblemLine(text, result, i);
        });
    }
    for (std::size_t i = 0; i < orphans; ++i)
        pieces.Text() += "orphan  " + TerminalFileName(result.Orphans[i]) + '\n';
    pieces.Text() += "Checked " + std::to_string(result.Tics.size()) + " tics of " +
                     TerminalFileName(directory) + ": " + std::to_string(problems) +
                     " with problems, " + std::to_string(shared) + " sharing a file, " +
                     std::to_string(orphans) + " orphan files\n";
    return status;
}

}  // namespace brindle

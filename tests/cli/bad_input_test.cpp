// Whatever other programs, broken transfers and disks leave among the tics: the core and
// brindle-cli neither abort, nor hang, nor use memory in proportion to a file's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "base/shared_state.h"
#include "cli/cli.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "settings/tic_filter.h"
#include "tic/line_reader.h"
#include "tic/tic_record.h"

namespace brindle {
namespace {

namespace M = FilterMode;

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// brindle-cli started in the directory from, as a shell there would start it.
CliResult RunTool(std::vector<std::string> args, const std::string& from)
{
    std::ostringstream out, err;
    const int status = RunCli(args, out, err, from);
    return {status, out.str(), err.str()};
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Terminal output may hold line feeds of its own and nothing else below a blank, no DEL
// and no C1 control (U+0080..U+009F).
::testing::AssertionResult SafeForATerminal(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const bool c1 =
            b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if ((b < 0x20 && b != '\n') || b == 0x7F || c1)
            return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

std::string Filler(std::size_t bytes)
{
    std::string text;
    const std::string line = "; not a keyword line of any kind, only filler\r\n";
    while (text.size() + line.size() <= bytes)
        text += line;
    return text;
}

class BadInputTest : public testing::BrindleTest {
protected:
    // Include on Area REAL, stored, so that brindle-cli lists with it too.
    void StoreAreaFilter(bool include)
    {
        Shared.FilterSettings.FilterKey = "Area";
        Shared.FilterSettings.FilterVal = "REAL";
        Shared.FilterSettings.FilterMode = M::Key1Enabled | (include ? M::Key1Include : 0);
        SaveSettings();
        ResetSharedState();
    }

    bool Accepts(const std::string& name, bool include)
    {
        Shared.FilterSettings.FilterKey = "Area";
        Shared.FilterSettings.FilterVal = "REAL";
        Shared.FilterSettings.FilterMode = M::Key1Enabled | (include ? M::Key1Include : 0);
        return AcceptTic(name);
    }
};

struct BadTic {
    const char* what;
    std::function<void(const testing::TempDir&)> make;  // makes x.tic
    int showStatus;
    const char* showError;            // part of the message on standard error
    std::optional<std::string> area;  // what the record shows
    const char* listed;               // the entry of x.tic in the main list
};

std::vector<BadTic> BadTics()
{
    auto sparse = [](const testing::TempDir& d) {
        const std::string p = d.Write("x.tic", "Area REAL\r\n");
        ASSERT_EQ(truncate(p.c_str(), off_t{1} << 40), 0) << "sparse 1 TB file";
    };
    auto big = [](const testing::TempDir& d) {
        // The bound comes first: what lies beyond it is as if the tic ended there.
        d.Write("x.tic", "Area REAL\r\n" + Filler(50 << 20) + "Area LATE\r\n");
    };
    auto longLine = [](const testing::TempDir& d) {
        std::string desc = "Desc " + std::string(LineReader::kMaxPiece - 5, 'x');
        desc += "Area INJECTED" + std::string(1 << 20, 'y') + "\r\n";
        d.Write("x.tic", "Area REAL\r\n" + desc + "File x\r\n");
    };
    auto nul = [](const testing::TempDir& d) {
        d.Write("x.tic", std::string("Area REAL\0Area NUL\r\n\0\0\0File \0x\r\n", 32));
    };
    auto binary = [](const testing::TempDir& d) {
        std::minstd_rand random(13);
        std::string bytes = "Area REAL\n";
        for (int i = 0; i < 1 << 16; ++i)
            bytes += static_cast<char>(random() & 0xFF);
        d.Write("x.tic", bytes);
    };
    auto fifo = [](const testing::TempDir& d) {
        ASSERT_EQ(mkfifo(d.Path("x.tic").c_str(), 0644), 0);
    };
    auto directory = [](const testing::TempDir& d) { d.MakeDir("x.tic"); };
    return {
        {"sparse 1 TB", sparse, 0, "", "REAL", "x.tic"},
        {"50 MB", big, 0, "", "REAL", "x.tic"},
        {"1 MB line with Area at 8191", longLine, 0, "", "REAL", "x.tic"},
        {"NUL bytes", nul, 0, "", "REAL", "x.tic"},
        {"binary", binary, 0, "", "REAL", "x.tic"},
        {"FIFO", fifo, 1, "x.tic: cannot read this tic: not a regular file", std::nullopt, "x.tic"},
        {"directory", directory, 1, "x.tic: cannot read this tic: Is a directory", std::nullopt,
         "x.tic/"},
    };
}

TEST_F(BadInputTest, NeitherAbortNorHangNorGrowWithTheFile)
{
    // Each case reads its tic five times. Read whole, the 50 MB one raises the peak by
    // 50 MB at least, and under AddressSanitizer, which holds freed memory back, by five
    // times that; read through the bound, by a few MiB (the sanitizer's share aside).
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kBoundKiB = 128 * 1024;
#else
    constexpr long kBoundKiB = 24 * 1024;
#endif
    for (const BadTic& c : BadTics()) {
        SCOPED_TRACE(c.what);
        testing::TempDir d;
        c.make(d);
        const long before = PeakKiB();

        StoreAreaFilter(true);
        Enter(d.Path());
        const CliResult shown = RunTool({"show", "x.tic"}, d.Path());
        EXPECT_EQ(shown.status, c.showStatus);
        EXPECT_NE(shown.err.find(c.showError), std::string::npos) << shown.err;
        EXPECT_TRUE(SafeForATerminal(shown.out));
        if (c.showStatus == 0)
            EXPECT_NE(shown.out.find("Area: " + *c.area + "\n"), std::string::npos);
        else
            EXPECT_EQ(shown.out, "");

        const CliResult listed = RunTool({"list"}, d.Path());
        EXPECT_EQ(listed.status, 0);
        EXPECT_NE(listed.out.find(std::string("\n") + c.listed + "\n"), std::string::npos)
            << listed.out;

        TicRecord record;
        EXPECT_TRUE(ParseTic(record, "x.tic"));
        EXPECT_EQ(TicTextsOf(record).Area, c.area);
        // Include and Exclude split every tic between them, also one without lines.
        EXPECT_TRUE(Accepts("x.tic", true));
        EXPECT_FALSE(Accepts("x.tic", false));

        EXPECT_LT(PeakKiB() - before, kBoundKiB);
    }
}

TEST_F(BadInputTest, LongLineInjectsNothingIntoTheFilterEither)
{
    // The Desc runs on past the piece with an Area of its own; only the real one counts.
    std::string tic = "Area REAL\r\nDesc " + std::string(LineReader::kMaxPiece - 5, 'x');
    tic += "Area INJECTED\r\n";
    dir_.Write("x.tic", tic);
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterVal = "INJECTED";
    Shared.FilterSettings.FilterMode = M::Key1Enabled;  // exclude: wants a differing line
    EXPECT_TRUE(AcceptTic("x.tic"));
    Shared.FilterSettings.FilterMode = M::Key1Enabled | M::Key1Include;
    EXPECT_FALSE(AcceptTic("x.tic"));
    TicRecord record;
    ASSERT_TRUE(ParseTic(record, "x.tic"));
    EXPECT_EQ(TicTextsOf(record).Area, "REAL");
    EXPECT_EQ(TicTextsOf(record).Desc->substr(0, 3), "xxx");  // the line's first piece is its own
}

TEST_F(BadInputTest, UnreadableTicAsAnotherUser)
{
    dir_.Write("x.tic", "Area REAL\r\n");
    ASSERT_EQ(chmod(dir_.Path("x.tic").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(config_.Path().c_str(), 0755), 0);  // no settings file, and none needed
    const testing::Unprivileged r = testing::RunUnprivileged([this] {
        const CliResult shown = RunTool({"show", "x.tic"}, dir_.Path());
        TicRecord record;
        ParseTic(record, "x.tic");
        return std::to_string(shown.status) + "|" + shown.out + "|" + shown.err + "|" +
               (record.Area.empty() ? "no area" : "area") + "|" +
               (AcceptTic("x.tic") ? "in" : "out");
    });
    if (!r.Ran)
        GTEST_SKIP() << r.Reason;
    EXPECT_EQ(r.Output,
              "1||brindle-cli: x.tic: cannot read this tic: Permission denied\n|no area|in");
}

TEST_F(BadInputTest, ControlBytesInEveryPrintedField)
{
    // ESC and BEL make a title sequence, 0x98 is Windows-1251's unassigned byte (U+0098,
    // a C1 control), 0x9B is CSI in ISO 8859 (\xE2\x80\xBA in Windows-1251).
    const std::string evil = "a\x1b]0;owned\x07z\x98\x7f\x9b";
    const std::string name = "\x1b[31m.tic";
    dir_.Write(name, testing::Tic({"Origin " + evil, "AreaDesc " + evil, "File " + evil,
                                   "Area " + evil, "Desc " + evil, "Destination " + evil,
                                   "Ldesc " + evil, "Size " + evil, "Replaces " + evil}));
    const CliResult shown = RunTool({"show", name}, dir_.Path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(SafeForATerminal(shown.out));
    EXPECT_NE(shown.out.find("TicPath: ^[[31m.tic\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Area: a^[]0;owned^Gz\xEF\xBF\xBD^?\xE2\x80\xBA\n"), std::string::npos)
        << shown.out;
    // Nothing is left out: every field with the text shows it.
    std::size_t count = 0;
    for (std::size_t at = 0; (at = shown.out.find("^[]0;owned^G", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 9u);

    const CliResult json = RunTool({"show", "--json", name}, dir_.Path());
    EXPECT_NE(json.out.find("\\u001b[31m.tic"), std::string::npos);
}

TEST_F(BadInputTest, JsonEscapesEveryControlCharacter)
{
    // DEL and U+0080..U+009F are controls as much as ESC: from a tic (0x98 is U+0098 in
    // Windows-1251) and from a file name (UTF-8 \xC2\x80 and \xC2\x9F). U+00A0 is not.
    const std::string name = "n\x7f\xC2\x80\xC2\x9F\xC2\xA0.tic";
    dir_.Write(name, testing::Tic({"Area a\x7f\x98z"}));
    const CliResult shown = RunTool({"show", "--json", name}, dir_.Path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(SafeForATerminal(shown.out)) << shown.out;
    EXPECT_NE(shown.out.find("\"a\\u007f\\u0098z\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"n\\u007f\\u0080\\u009f\xC2\xA0.tic\""), std::string::npos)
        << shown.out;
    const CliResult listed = RunTool({"list", "--json"}, dir_.Path());
    EXPECT_TRUE(SafeForATerminal(listed.out));
    EXPECT_NE(listed.out.find("\"n\\u007f\\u0080\\u009f\xC2\xA0.tic\""), std::string::npos)
        << listed.out;
    const CliResult checked = RunTool({"check", "--json"}, dir_.Path());
    EXPECT_TRUE(SafeForATerminal(checked.out)) << checked.out;
    EXPECT_NE(checked.out.find("\"n\\u007f\\u0080\\u009f\xC2\xA0.tic\""), std::string::npos)
        << checked.out;
}

TEST_F(BadInputTest, DirectoryThatCanBeEnteredButNotRead)
{
    dir_.MakeDir("locked");
    dir_.Write("locked/a.tic", "Area REAL\r\n");
    ASSERT_EQ(chmod(dir_.Path("locked").c_str(), 0711), 0);
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(config_.Path().c_str(), 0755), 0);
    const testing::Unprivileged r = testing::RunUnprivileged([this] {
        const CliResult named = RunTool({"list", "locked"}, dir_.Path());
        const CliResult current = RunTool({"list"}, dir_.Path("locked"));  // started in locked/
        // The tic itself can still be read by its name.
        const CliResult shown = RunTool({"show", "a.tic"}, dir_.Path("locked"));
        return std::to_string(named.status) + "|" + named.out + "|" + named.err + "|" +
               std::to_string(current.status) + "|" + current.out + "|" + current.err + "|" +
               std::to_string(shown.status);
    });
    ASSERT_EQ(chmod(dir_.Path("locked").c_str(), 0755), 0);
    if (!r.Ran)
        GTEST_SKIP() << r.Reason;
    EXPECT_EQ(r.Output,
              "1||brindle-cli: locked: cannot read this directory: Permission denied\n|"
              "1||brindle-cli: .: cannot read this directory: Permission denied\n|0");
}

// brindle-cli as the program runs it, on descriptors; what it said on error comes back.
struct DescriptorRun {
    int status;
    std::string err;
};

DescriptorRun RunOnDescriptors(const std::vector<std::string>& args, int outFd,
                               const testing::TempDir& dir)
{
    const std::string errPath = dir.Path("stderr");
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int status = RunCliOnDescriptors(args, outFd, errFd);
    close(errFd);
    std::ifstream in(errPath, std::ios::binary);
    return {status, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST_F(BadInputTest, OutputThatCannotBeWritten)
{
    dir_.Write("a.tic", "Area REAL\r\n");
    testing::TempDir errors;
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    // The program starts in the process's own directory: the test's names are absolute.
    const std::string tic = dir_.Path("a.tic");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"list", dir_.Path()}, {"show", tic, tic}, {"--help"}}) {
        const DescriptorRun r = RunOnDescriptors(args, full, errors);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "brindle-cli: write error: No space left on device\n");
    }
    close(full);

    // A closed descriptor is refused like a full disk.
    const DescriptorRun closed = RunOnDescriptors({"list", dir_.Path()}, 1000, errors);
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "brindle-cli: write error: Bad file descriptor\n");

    // Written whole, the same output is no error.
    const int file = open(dir_.Path("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const DescriptorRun fine = RunOnDescriptors({"show", tic}, file, errors);
    close(file);
    EXPECT_EQ(fine.status, 0);
    EXPECT_EQ(fine.err, "");
}

TEST_F(BadInputTest, PipeClosedByTheReader)
{
    // As with cat or ls: SIGPIPE ends the process quietly (status 128 + 13 in a shell);
    // where the caller ignores SIGPIPE, EPIPE is a write error like any other.
    dir_.Write("a.tic", "Area REAL\r\n");
    testing::TempDir errors;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
            const DescriptorRun r = RunOnDescriptors({"list", dir_.Path()}, fds[1], errors);
            _exit(r.status == 1 && r.err == "brindle-cli: write error: Broken pipe\n" ? 42 : 3);
        }
        close(fds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 42);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
            std::ifstream in(errors.Path("stderr"), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
        }
    }
}

TEST_F(BadInputTest, FileNamesInTextOutputAreUtf8)
{
    dir_.Write("caf\xE9.tic", "Area X\r\n");
    dir_.Write("\x1b[2J.tic", "Area X\r\n");
    dir_.MakeDir("new\nline");
    const CliResult listed = RunTool({"list"}, dir_.Path());
    ASSERT_EQ(listed.status, 0);
    EXPECT_TRUE(SafeForATerminal(listed.out));
    EXPECT_NE(listed.out.find("\ncaf\xEF\xBF\xBD.tic\n"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("\n^[[2J.tic\n"), std::string::npos);
    EXPECT_NE(listed.out.find("new^Jline/\n"), std::string::npos);

    const CliResult shown = RunTool({"show", "caf\xE9.tic"}, dir_.Path());
    EXPECT_NE(shown.out.find("TicPath: caf\xEF\xBF\xBD.tic\n"), std::string::npos);
    const CliResult missing = RunTool({"show", "\x1b]2;x\x07.tic"}, dir_.Path());
    EXPECT_EQ(missing.err, "brindle-cli: ^[]2;x^G.tic: no such tic\n");
}

}  // namespace
}  // namespace brindle

// How brindle-cli takes its command line: options on either side of the command, help
// for each command, several tics for show, names ended by NUL, a settings file of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/shared_state.h"
#include "cli/cli.h"
#include "fixture.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

using testing::Tic;

class CliOptionsTest : public testing::BrindleTest {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
        bool operator==(const Result&) const = default;
        friend void PrintTo(const Result& r, std::ostream* os)
        {
            *os << r.status << " out " << ::testing::PrintToString(r.out) << " err "
                << ::testing::PrintToString(r.err);
        }
    };

    Result Run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        // Each run starts where the test is.
        const int status = RunCli(args, out, err, dir_.Path());
        return {status, out.str(), err.str()};
    }

    // A settings file in a place of its own, with an include filter on Area value.
    std::string WriteProfile(const std::string& name, const std::string& value)
    {
        return dir_.Write(name,
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
                          "\"FilterKey\"=\"Area\"\r\n\"FilterVal\"=\"" +
                              value + "\"\r\n\"FilterMode\"=dword:00000009\r\n");
    }
};

TEST_F(CliOptionsTest, OptionsGoBeforeOrAfterTheCommand)
{
    dir_.Write("a.tic", Tic({"Area A", "File A.ZIP"}));
    dir_.Write("-dash.tic", Tic({"Area D"}));
    const Result json = Run({"list", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(json.out.rfind("{\"schema\": 1, \"directory\": ", 0), 0u);
    EXPECT_EQ(Run({"--json", "list"}), json);
    EXPECT_EQ(Run({"--json", "list", "."}), json);
    EXPECT_EQ(Run({"list", ".", "--json"}), json);
    EXPECT_EQ(Run({"show", "a.tic", "--json"}), Run({"--json", "show", "a.tic"}));
    // After "--" everything is an operand, the command too.
    const Result dash = Run({"show", "--", "-dash.tic"});
    EXPECT_EQ(dash.status, 0);
    EXPECT_NE(dash.out.find("TicPath: -dash.tic\n"), std::string::npos) << dash.out;
    EXPECT_EQ(Run({"--", "show", "-dash.tic"}), dash);
}

TEST_F(CliOptionsTest, UsageErrorsNameWhatWasWrong)
{
    struct Case {
        std::vector<std::string> args;
        const char* err;  // the first line
    };
    const Case cases[] = {
        {{"frobnicate"}, "brindle-cli: unknown command frobnicate\n"},
        {{"--json", "frobnicate", "x"}, "brindle-cli: unknown command frobnicate\n"},
        {{"frobnicate", "--help"}, "brindle-cli: unknown command frobnicate\n"},
        {{"--xml", "list"}, "brindle-cli: unknown option --xml\n"},
        {{"list", "-x"}, "brindle-cli: unknown option -x\n"},
        {{"list", "--json=1"}, "brindle-cli: unknown option --json=1\n"},
        {{"list", "--\x1b[2J"}, "brindle-cli: unknown option --^[[2J\n"},
        {{"show", "-0", "a.tic"}, "brindle-cli: option -0 is for list and same, not for show\n"},
        {{"list", "-0", "--json"}, "brindle-cli: options -0 and --json exclude each other\n"},
        {{"list", "--config"}, "brindle-cli: option --config needs a file name\n"},
        {{"list", "--config="}, "brindle-cli: option --config needs a file name\n"},
        {{"list", "a", "b"}, "brindle-cli: list takes at most one DIR\n"},
        {{"--json"}, "usage: brindle-cli show"},
        // The nearest command for a mistyped one, none for a word far from all.
        {{"chek"}, "brindle-cli: unknown command chek (did you mean check?)\n"},
        {{"lsit", "-0"}, "brindle-cli: unknown command lsit (did you mean list?)\n"},
        {{"SHOW", "a.tic"}, "brindle-cli: unknown command SHOW (did you mean show?)\n"},
        {{"dlete"}, "brindle-cli: unknown command dlete (did you mean delete?)\n"},
        {{"x"}, "brindle-cli: unknown command x\n"},
        {{"show", "--area", "A", "a.tic"},
         "brindle-cli: the filter options are for list and delete, not for show\n"},
        {{"list", "--yes"}, "brindle-cli: option --yes is for delete, not for list\n"},
        {{"delete"},
         "brindle-cli: delete needs TIC names, - or a filter option (--no-filter for all)\n"},
        {{"delete", "-", "a.tic"}, "brindle-cli: delete takes - alone, not with names\n"},
        {{"delete", "--json", "a.tic"}, "brindle-cli: options --json and -0 are not for delete\n"},
        {{"list", "--after", "soon"},
         "brindle-cli: option --after takes an ISO 8601 time or a duration such as 2d, not soon\n"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("usage: brindle-cli show"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliOptionsTest, VersionAndHelpForEachCommand)
{
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("brindle-cli ", 0), 0u);
    EXPECT_EQ(version.out.find('\n'), version.out.size() - 1);
    EXPECT_EQ(Run({"list", "--version"}), version);
    EXPECT_EQ(Run({"-V"}), version);

    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"show", "list", "same", "delete"}) {
        SCOPED_TRACE(command);
        const Result r = Run({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind(std::string("usage: brindle-cli ") + command + " ", 0), 0u) << r.out;
        EXPECT_NE(r.out, help.out);
        EXPECT_EQ(Run({"-h", command}), r);
        // Help asks for nothing more: operands that name nothing are not looked at.
        EXPECT_EQ(Run({command, "missing.tic", "-h"}), r);
    }
}

TEST_F(CliOptionsTest, ShowOfSeveralTics)
{
    dir_.Write("a.tic", Tic({"Area A", "Ldesc one", "Ldesc two"}));
    dir_.Write("b.tic", Tic({"Area B"}));
    const Result a = Run({"show", "a.tic"});
    const Result b = Run({"show", "b.tic"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // Text: each as it is alone, one empty line between them.
    EXPECT_EQ(Run({"show", "a.tic", "b.tic"}), (Result{0, a.out + "\n" + b.out, ""}));

    // JSON: one object however many tics, theirs in its "tics" in the order given.
    const Result ja = Run({"show", "--json", "a.tic"});
    const Result jb = Run({"show", "--json", "b.tic"});
    const std::string head = "{\"schema\": 1, \"tics\": [\n", tail = "\n]}\n";
    const auto object = [&](const Result& r) {
        EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
        EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
        return r.out.substr(head.size(), r.out.size() - head.size() - tail.size());
    };
    EXPECT_EQ(Run({"show", "--json", "b.tic", "a.tic", "b.tic"}).out,
              head + object(jb) + ",\n" + object(ja) + ",\n" + object(jb) + tail);

    // A tic that cannot be read is named and left out; the others are still shown.
    const Result mixed = Run({"show", "a.tic", "missing.tic", "b.tic"});
    EXPECT_EQ(mixed, (Result{1, a.out + "\n" + b.out, "brindle-cli: missing.tic: no such tic\n"}));
    const Result jmixed = Run({"show", "--json", "missing.tic", "a.tic"});
    EXPECT_EQ(jmixed, (Result{1, ja.out, "brindle-cli: missing.tic: no such tic\n"}));
    EXPECT_EQ(Run({"show", "--json", "x.tic", "y.tic"}).out, "{\"schema\": 1, \"tics\": [\n]}\n");
}

TEST_F(CliOptionsTest, NullEndedNamesAreTheBytesOfTheTics)
{
    // A Latin-1 name, one with a line feed and one with a blank: none is UTF-8 text a
    // script could take back, all must come out as they are on disk.
    const std::vector<std::string> names = {"caf\xE9.tic", "new\nline.tic", "with blank.tic"};
    dir_.MakeDir("in");
    dir_.Write("in/other.tic", Tic({"Area OTHER", "File SAME.ZIP"}));
    for (const std::string& name : names)
        dir_.Write("in/" + name, Tic({"Area REAL", "File SAME.ZIP"}));
    WriteProfile("profile.reg", "REAL");

    std::string expected;
    for (const std::string& name : names)
        expected += name + '\0';
    // The stored filter holds: other.tic is no part of the list, nor is the directory.
    const Result listed = Run({"list", "-0", "--config", "profile.reg", "in"});
    EXPECT_EQ(listed, (Result{0, expected, ""}));
    EXPECT_EQ(Run({"--null", "list", "in", "--config=" + dir_.Path("profile.reg")}), listed);

    // same: every tic of the directory for the file, filter or not, in list order.
    const Result same = Run({"same", "--null", dir_.Path("in/with blank.tic")});
    std::string all = "caf\xE9.tic";
    all += '\0';
    all += "new\nline.tic";
    all += '\0';
    all += "other.tic";
    all += '\0';
    all += "with blank.tic";
    all += '\0';
    EXPECT_EQ(same, (Result{0, all, ""}));
    dir_.Write("in/none.tic", Tic({"Area X"}));
    EXPECT_EQ(Run({"same", "-0", dir_.Path("in/none.tic")}), (Result{0, "", ""}));
}

TEST_F(CliOptionsTest, ConfigFileInPlaceOfTheDefault)
{
    dir_.Write("real.tic", Tic({"Area REAL"}));
    dir_.Write("other.tic", Tic({"Area OTHER"}));
    WriteProfile("default-filter.reg", "OTHER");
    // The default file filters one way, the named one the other.
    config_.MakeDir("Quarrow");
    std::ifstream in(dir_.Path("default-filter.reg"), std::ios::binary);
    config_.Write("Quarrow/Brindle.reg", std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string profile = WriteProfile("second profile.reg", "REAL");

    const Result byDefault = Run({"list"});
    EXPECT_NE(byDefault.out.find("\nother.tic\n"), std::string::npos);
    EXPECT_EQ(byDefault.out.find("\nreal.tic\n"), std::string::npos);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--config", profile, "list"},
                                               {"list", "--config", "second profile.reg"},
                                               {"list", "--config=second profile.reg"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("\nreal.tic\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("\nother.tic\n"), std::string::npos) << r.out;
    }
    // The run's file does not outlive the run.
    EXPECT_EQ(SettingsFilePath(), config_.Path() + "/Quarrow/Brindle.reg");
    EXPECT_EQ(Run({"list"}), byDefault);

    // A relative name counts from where the program was started, not from DIR.
    dir_.MakeDir("in");
    dir_.Write("in/real.tic", Tic({"Area REAL"}));
    dir_.Write("in/other.tic", Tic({"Area OTHER"}));
    const Result inDir = Run({"list", "in", "--config", "second profile.reg"});
    EXPECT_EQ(inDir.err, "");
    EXPECT_NE(inDir.out.find("\nreal.tic\n"), std::string::npos) << inDir.out;
}

TEST_F(CliOptionsTest, ConfigFileThatIsNotThereIsNamedAndNothingIsWritten)
{
    dir_.Write("a.tic", Tic({"Area A"}));
    const Result r = Run({"list", "--config", "typo.reg"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "brindle-cli: warning: " + dir_.Path("typo.reg") +
                         ": no such file; going on without stored settings\n");
    EXPECT_NE(r.out.find("\na.tic\n"), std::string::npos);
    EXPECT_FALSE(std::ifstream(dir_.Path("typo.reg")).good());
    // One that cannot be used is named as the default one is.
    dir_.MakeDir("dir.reg");
    const Result bad = Run({"list", "--config", "dir.reg"});
    EXPECT_EQ(bad.err, "brindle-cli: warning: " + dir_.Path("dir.reg") +
                           ": Is a directory; going on without the stored settings\n");
}

// check -0: the names of the tics with problems, worst first, for a script to act on;
// sound tics, those that only share a file, and orphans are not named.
TEST_F(CliOptionsTest, CheckNamesTheTicsWithProblems)
{
    dir_.MakeDir("files");
    dir_.Write("files/GOOD.ZIP", "hello");
    dir_.Write("files/ORPHAN.ZIP", "x");
    dir_.Write("good.tic", Tic({"File GOOD.ZIP", "Size 5", "Crc 3610A686"}));
    dir_.Write("also.tic", Tic({"File GOOD.ZIP", "Size 5", "Crc 3610a686"}));
    dir_.Write("short.tic", Tic({"File GOOD.ZIP", "Size 4"}));
    dir_.Write("gone\n.tic", Tic({"File GONE.ZIP"}));
    Shared.FilesPath = dir_.Path("files") + "/";
    SaveSettings();
    const Result r = Run({"check", "-0"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("short.tic") + '\0' + "gone\n.tic" + '\0');
    EXPECT_EQ(Run({"check", "--null"}), r);
    std::remove(dir_.Path("short.tic").c_str());
    std::remove(dir_.Path("gone\n.tic").c_str());
    EXPECT_EQ(Run({"check", "-0"}), (Result{3, "", ""}));  // sharing a file, an orphan
}

}  // namespace
}  // namespace brindle

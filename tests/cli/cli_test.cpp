/*
 * Runs the show, list and same commands in-process and compares exit status, output and error text
 * with what is expected. Tests write tics and announced files through the fixture's directory and
 * then call Run, which gathers what RunCli wrote. Settings reach a command through the settings
 * file: a test changes Shared, calls SaveSettings and then ResetSharedState, so the values have to
 * be loaded again. File times are set by hand where the output shows them, as a freshly written
 * file would carry the time of the run.
 */
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/shared_state.h"
#include "fixture.h"
#include "settings/settings_store.h"

namespace brindle {
namespace {

using testing::Tic;

class CliTest : public testing::BrindleTest {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    // No new process is started, so the command and the test share the same Shared object. The two
    // streams are caught apart, which lets a test demand that one of them stays empty. args holds
    // the words after the program's name, the command first.
    Result Run(std::vector<std::string> args)
    {
        std::ostringstream out, err;
        // Started where the session is, as from a shell there.
        const int status = RunCli(args, out, err, Shared.Directory.Path().value());
        return {status, out.str(), err.str()};
    }

    void WriteSampleTic()
    {
        dir_.MakeDir("files");
        dir_.Write("files/FNEWS652.ZIP", "12345");
        // LocalTime goes through the test's time zone: the text output shows 08:05:09 again, while
        // JSON gives 07:05:09Z for the same moment. It is set after the write because writing
        // moves the modification time.
        dir_.SetTime("files/FNEWS652.ZIP", testing::LocalTime(2026, 12, 21, 8, 5, 9));
        dir_.Write("fn.tic",
                   Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Desc \x8D\xAE\xA2\xAE\xE1\xE2\xA8",
                        "Ldesc one", "Ldesc \"two\"", "Size 5"}));
        dir_.SetTime("fn.tic", testing::LocalTime(1998, 10, 5, 9, 7, 3));
        Shared.FilesPath = dir_.Path("files") + "/";
        SaveSettings();
        // This has to follow SaveSettings: the other way round, the files path would be reset
        // before it was stored.
        ResetSharedState();
    }
};

TEST_F(CliTest, ShowPrintsTheTwelveFieldsWithTheStoredFilesPath)
{
    WriteSampleTic();
    const Result r = Run({"show", "fn.tic"});
    EXPECT_EQ(r.status, 0);
    // The whole text is compared, so order and spacing count too. A keyword the tic lacks leaves a
    // bare label, except Replaces, which prints N/A. The second Ldesc line goes below the first,
    // indented by two spaces.
    EXPECT_EQ(r.out,
              "Origin:\n"
              "AreaDesc:\n"
              "TicPath: fn.tic\n"
              "File: FNEWS652.ZIP\n"
              "Area: FIDONEWS\n"
              "Desc: Новости\n"
              "Destination:\n"
              "Ldesc: one\n"
              "  \"two\"\n"
              "FileTime: Mon Dec 21 08:05:09 2026\n"
              "TicTime: Mon Oct 05 09:07:03 1998\n"
              "Size: 5/5\n"
              "Replaces: N/A\n");
    EXPECT_EQ(r.err, "");
}

// The JSON is the tic's data, whatever the interface language: every line of each
// keyword, the tic's code pages in UTF-8, the announced file as the lookup found it, sizes
// as numbers, times with their offset, null for what is not there.
TEST_F(CliTest, JsonIsDataInEveryLanguage)
{
    dir_.MakeDir("files");
    dir_.Write("files/FNEWS652.ZIP", "12345");
    dir_.SetTime("files/FNEWS652.ZIP", testing::LocalTime(2026, 12, 21, 8, 5, 9));
    dir_.Write("files/\xD4\xC0\xC9\xCB.ZIP", "abc");  // "ФАЙЛ.ZIP" in Windows-1251
    // The test's zone is two hours ahead of UTC in July and one in December: 12:00:00 here is
    // expected as 10:00:00Z, but 08:05:09 above as 07:05:09Z. A fixed offset would fail one of
    // them.
    dir_.SetTime("files/\xD4\xC0\xC9\xCB.ZIP", testing::LocalTime(2026, 7, 1, 12, 0, 0));
    // show, announced and tics are JSON fragments that the loop joins with the parts common to all
    // cases. announced serves twice, because show and same must describe the file alike.
    struct Case {
        const char* name;
        std::string tic;
        bool filesPath;
        const char* show;  // after the tic's path and time
        const char* announced;
        // What same lists: the tics whose first File line names the file.
        const char* tics;
        int count;
    };
    const Case cases[] = {
        {"found",
         Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Desc \x8D\xAE\xA2\xAE\xE1\xE2\xA8",
              "Ldesc one", "Ldesc \"two\"", "Size 5", "Origin 2:2/0"}),
         true,
         R"("area": ["FIDONEWS"], "destination": null, "replaces": null, )"
         R"("file": ["FNEWS652.ZIP"], "desc": ["Новости"], "size": [5], "area_desc": null, )"
         R"("origin": ["2:2/0"], "ldesc": ["one", "\"two\""], )",
         R"({"name": "FNEWS652.ZIP", "found_name": "FNEWS652.ZIP", "lookup": "found", )"
         R"("size": 5, "time": "2026-12-21T07:05:09Z", "time_epoch": 1797836709})",
         R"({"name": "same.tic"}, {"name": "t.tic"})", 2},
        {"missing", Tic({"File GONE.ZIP", "Size 1024"}), true,
         R"("area": null, "destination": null, "replaces": null, "file": ["GONE.ZIP"], )"
         R"("desc": null, "size": [1024], "area_desc": null, "origin": null, "ldesc": null, )",
         R"({"name": "GONE.ZIP", "found_name": null, "lookup": "missing", "size": null, )"
         R"("time": null, "time_epoch": null})",
         R"({"name": "t.tic"})", 1},
        {"no files path", Tic({"File FNEWS652.ZIP", "Size 12 kB"}), false,
         R"("area": null, "destination": null, "replaces": null, "file": ["FNEWS652.ZIP"], )"
         R"("desc": null, "size": ["12 kB"], "area_desc": null, "origin": null, "ldesc": null, )",
         R"({"name": "FNEWS652.ZIP", "found_name": null, "lookup": "no-files-path", )"
         R"("size": null, "time": null, "time_epoch": null})",
         R"({"name": "same.tic"}, {"name": "t.tic"})", 2},
        // Only the first File line counts for same; the last is the one looked up.
        {"repeated lines",
         Tic({"Area A", "Desc first", "Area B", "Desc second", "File OLD.ZIP", "File fnews652.zip",
              "Ldesc 1", "Ldesc ", "Ldesc 3", "Replaces R1", "Replaces R2", "Size 1", "Size 5"}),
         true,
         R"("area": ["A", "B"], "destination": null, "replaces": ["R1", "R2"], )"
         R"("file": ["OLD.ZIP", "fnews652.zip"], "desc": ["first", "second"], "size": [1, 5], )"
         R"("area_desc": null, "origin": null, "ldesc": ["1", "", "3"], )",
         R"({"name": "fnews652.zip", "found_name": "FNEWS652.ZIP", "lookup": "found", )"
         R"("size": 5, "time": "2026-12-21T07:05:09Z", "time_epoch": 1797836709})",
         R"({"name": "same.tic"})", 1},
        // Code page 866 where the tic holds it so, box drawing kept; Windows-1251 elsewhere.
        {"code page 866",
         Tic({"File \x94\x80\x89\x8B.ZIP", "Desc \x8F\xE0\xA8\xA2\xA5\xE2 \xC4\xB3\xB0",
              "AreaDesc \x8D\xAE\xA2\xAE\xE1\xE2\xA8", "Ldesc \xE0\xA0\xA7", "Area \xCF",
              "Destination 2:5020/1\t\x01"}),
         true,
         R"("area": ["П"], "destination": ["2:5020/1\t\u0001"], "replaces": null, )"
         R"("file": ["ФАЙЛ.ZIP"], "desc": ["Привет ─│░"], "size": null, )"
         R"("area_desc": ["Новости"], "origin": null, "ldesc": ["раз"], )",
         R"({"name": "ФАЙЛ.ZIP", "found_name": "����.ZIP", "found_name_bytes": "1MDJyy5aSVA=", )"
         R"("lookup": "found", "size": 3, "time": "2026-07-01T10:00:00Z", "time_epoch": 1782900000})",
         R"({"name": "t.tic"})", 1},
        {"absent fields", Tic({"Crc 1234"}), true,
         R"("area": null, "destination": null, "replaces": null, "file": null, "desc": null, )"
         R"("size": null, "area_desc": null, "origin": null, "ldesc": null, )",
         "null", "", 0},
    };
    dir_.Write("same.tic", Tic({"File FNEWS652.ZIP"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write("t.tic", c.tic);
        dir_.SetTime("t.tic", testing::LocalTime(1998, 10, 5, 9, 7, 3));
        std::string shown[2], same[2];
        // The loop variable is both the setting and the index of the result; 1 is the Russian
        // interface.
        for (int language : {0, 1}) {
            Shared.Language = language;
            // Assigned in both branches because the settings of the case before are still stored:
            // otherwise the case without a files path would inherit one and its lookup would
            // succeed.
            Shared.FilesPath =
                c.filesPath ? std::optional<std::string>(dir_.Path("files") + "/") : std::nullopt;
            SaveSettings();
            ResetSharedState();
            const Result show = Run({"show", "--json", "t.tic"});
            EXPECT_EQ(show.status, 0);
            EXPECT_EQ(show.err, "");
            shown[language] = show.out;
            same[language] = Run({"same", "--json", "t.tic"}).out;
        }
        EXPECT_EQ(shown[0],
                  std::string(R"({"schema": 1, "tics": [)"
                              "\n"
                              R"({"tic_path": "t.tic", "tic_time": )"
                              R"("1998-10-05T07:07:03Z", "tic_time_epoch": 907571223, )") +
                      c.show + R"("announced": )" + c.announced + "}\n]}\n");
        EXPECT_EQ(shown[1], shown[0]);
        EXPECT_EQ(same[0], std::string(R"({"schema": 1, "tic_path": "t.tic", "announced": )") +
                               c.announced + R"(, "tics": [)" + c.tics + R"(], "count": )" +
                               std::to_string(c.count) + "}\n");
        EXPECT_EQ(same[1], same[0]);
    }
}

// Without a files path the File line carries the path error beside the name. Both texts must come
// in the stored language.
TEST_F(CliTest, ShowInRussianWithoutFilesPath)
{
    Shared.Language = 1;
    SaveSettings();
    ResetSharedState();
    dir_.Write("a.tic", Tic({"File X.ZIP"}));
    const Result r = Run({"show", "a.tic"});
    EXPECT_NE(r.out.find("File: Ошибка в пути к X.ZIP\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ldesc: Отсутствует\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, ListPrintsTheMainListWithTheStoredFilter)
{
    dir_.MakeDir("in");
    dir_.MakeDir("in/sub");
    dir_.Write("in/a.tic", Tic({"Area FIDONEWS"}));
    dir_.Write("in/b.tic", Tic({"Area OTHER"}));
    // The stored value is in lower case and the tic's Area in upper case, yet they match. Only
    // b.tic, of area OTHER, is dropped, so the count at the end is 1.
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterVal = "fidonews";
    Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    SaveSettings();
    ResetSharedState();

    const Result r = Run({"list", "in"});
    EXPECT_EQ(r.status, 0);
    const std::string sep(69, '-');
    // Cuts the output before the line that is just "/", where the roots begin; the + 1 keeps the
    // newline that ends the separator.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n/\n") + 1),
              "../\nsub/\n" + sep + "\na.tic\n" + sep + "\n");
    // The last line is 15 characters and a newline, hence 16. The size is tested first because
    // size() - 16 would wrap round on a shorter output and make substr throw.
    EXPECT_TRUE(r.out.size() > 16 && r.out.substr(r.out.size() - 16) == "Tics in list: 1\n")
        << r.out;

    Enter(dir_.Path("in"));  // started there: "." is in/
    dir_.SetTime("in/a.tic", 907571223);
    const Result j = Run({"list", "--json", "."});
    // Data only: no "../", no separators, no roots; the tics with their files' sizes.
    EXPECT_EQ(j.out, R"({"schema": 1, "directory": ")" + dir_.Path("in") +
                         R"(/", "tics": [{"name": "a.tic", "size": )" +
                         std::to_string(Tic({"Area FIDONEWS"}).size()) +
                         R"(, "time": "1998-10-05T07:07:03Z", "time_epoch": 907571223)"
                         R"(}], "directories": [{"name": "sub"}], "count": 1})"
                         "\n");
}

TEST_F(CliTest, ListOfTheCurrentDirectoryByDefault)
{
    // An empty file is listed too: with no filter stored, a tic needs no keyword line to appear.
    dir_.Write("x.tic", "");
    const Result r = Run({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nx.tic\n"), std::string::npos);
}

TEST_F(CliTest, ErrorsAndUsage)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    };
    // Status 1 means a path that could not be used, 2 a wrong command line. show goes on after a
    // tic it cannot find, so both a and b are reported. A wrong option or count of tics is refused
    // before the files are looked for: a.tic does not exist here, and the message does not say so.
    const Case cases[] = {
        {{"show", "missing.tic"}, 1, "brindle-cli: missing.tic: no such tic\n"},
        {{"list", "no/such/dir"}, 1, "brindle-cli: no/such/dir: cannot enter this directory\n"},
        {{}, 2, "usage: brindle-cli show"},
        {{"show"}, 2, "brindle-cli: show needs a TIC\nusage: brindle-cli show"},
        {{"show", "a", "b"}, 1, "brindle-cli: a: no such tic\nbrindle-cli: b: no such tic\n"},
        {{"frobnicate"}, 2, "brindle-cli: unknown command frobnicate\nusage: brindle-cli show"},
        {{"show", "--xml", "a.tic"}, 2, "brindle-cli: unknown option --xml\nusage:"},
        {{"same", "missing.tic"}, 1, "brindle-cli: missing.tic: no such tic\n"},
        {{"same"}, 2, "brindle-cli: same takes one TIC\nusage: brindle-cli show"},
        {{"same", "a.tic", "b.tic"}, 2, "brindle-cli: same takes one TIC\nusage:"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, c.status);
        // With position 0, rfind can match only at the very start, so this is a prefix test and
        // the rest of the usage text is left open.
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Help that was asked for is a result, so it goes to out with status 0, unlike the usage text
    // after an error.
    const Result help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("show [--json] [--config FILE] TIC..."), std::string::npos);
    EXPECT_NE(help.out.find("list [--json | -0] [FILTER...] [--config FILE] [DIR]"),
              std::string::npos);
    EXPECT_NE(
        help.out.find("delete [--with-file] [FILTER...] [--yes] [--config FILE] [TIC... | -]"),
        std::string::npos);
    EXPECT_NE(help.out.find("same [--json | -0] [--config FILE] TIC"), std::string::npos);
}

TEST_F(CliTest, SamePrintsWhatTheSameFileWindowLists)
{
    WriteSampleTic();
    // Letter case and the word after the name do not count, so b.tic matches. In x.tic the name is
    // one letter longer and therefore another file. With A.tic and fn.tic itself the list has 3.
    dir_.Write("b.tic", Tic({"File fnews652.zip 5"}));
    dir_.Write("A.tic", Tic({"File FNEWS652.ZIP"}));
    dir_.Write("x.tic", Tic({"File FNEWS652.ZIPX"}));
    Result r = Run({"same", "fn.tic"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "File: FNEWS652.ZIP\nA.tic\nb.tic\nfn.tic\nTics in list: 3\n");
    // A quote and a control character in a file name have to be escaped in JSON. This tic raises
    // the count from 3 to 4.
    dir_.Write("q\"\x01.tic", Tic({"File FNEWS652.ZIP"}));
    r = Run({"same", "--json", "fn.tic"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, R"({"schema": 1, "tic_path": "fn.tic", "announced": {"name": "FNEWS652.ZIP", )"
                     R"("found_name": "FNEWS652.ZIP", "lookup": "found", "size": 5, )"
                     R"("time": "2026-12-21T07:05:09Z", "time_epoch": 1797836709}, "tics": [)"
                     R"({"name": "A.tic"}, {"name": "b.tic"}, {"name": "fn.tic"}, )"
                     R"({"name": "q\"\u0001.tic"}], "count": 4})"
                     "\n");

    dir_.Write("gone.tic", Tic({"File GONE.ZIP"}));
    dir_.Write("none.tic", Tic({"Area A"}));
    r = Run({"same", "gone.tic"});
    EXPECT_EQ(r.out, "File: GONE.ZIP (N/A)\ngone.tic\nTics in list: 1\n");
    // A tic with no File line matches nothing, not even itself, whereas gone.tic above lists
    // itself although its file is absent.
    r = Run({"same", "none.tic"});
    EXPECT_EQ(r.out, "File: \nTics in list: 0\n");
}

TEST_F(CliTest, SameSearchesTheDirectoryOfTheTic)
{
    dir_.MakeDir("in");
    dir_.Write("in/a.tic", Tic({"File SAME.ZIP"}));
    dir_.Write("in/b.tic", Tic({"File SAME.ZIP"}));
    dir_.Write("c.tic", Tic({"File SAME.ZIP"}));  // beside the caller, not the tic
    // Not a tic: a directory, a path ending in "/", a directory that is not there.
    for (const std::string& bad : {dir_.Path("in"), dir_.Path("in") + "/", dir_.Path("no/a.tic")})
        EXPECT_EQ(Run({"same", bad}).status, 1) << bad;
    const Result r = Run({"same", dir_.Path("in/a.tic")});  // changes into in/
    EXPECT_EQ(r.status, 0);
    // Names are given without in/, and c.tic is left out. The error beside the file's name is
    // there because this test stores no files path.
    EXPECT_EQ(r.out, "File: SAME.ZIP (Error in Path)\na.tic\nb.tic\nTics in list: 2\n");
}

TEST_F(CliTest, SettingsFileThatCannotBeUsedIsNamedOnce)
{
    config_.MakeDir("Quarrow");
    // FF FE is the UTF-16 byte order mark, and the letters after it take two bytes each. The
    // length 8 is needed because the string would otherwise end at its first zero byte.
    config_.Write("Quarrow/Brindle.reg", std::string("\xFF\xFER\0E\0G\0", 8));
    dir_.Write("a.tic", Tic({"Area X"}));
    const Result r = Run({"list"});
    EXPECT_EQ(r.status, 0);
    // Comparing the whole text, not searching in it, is what proves the warning comes once. The
    // command still lists a.tic and returns 0.
    EXPECT_EQ(r.err, "brindle-cli: warning: " + config_.Path() +
                         "/Quarrow/Brindle.reg: not in the REGEDIT4 form; going on without the "
                         "stored settings\n");
    EXPECT_NE(r.out.find("\na.tic\n"), std::string::npos);
    // A missing file is the first run, nothing to warn of.
    std::remove((config_.Path() + "/Quarrow/Brindle.reg").c_str());
    EXPECT_EQ(Run({"list"}).err, "");
}

}  // namespace
}  // namespace brindle

// brindle-cli delete: a dry run by default, and with --yes the windows' safety: names
// inside the directory only, each bound to the file read at the start, write-protected
// files kept, a file kept while a tic that stays announces it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "browse/session.h"
#include "cli/cli.h"
#include "cli/delete_command.h"
#include "cli/filter_options.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::Tic;

// Calls the delete command on the fixture's session, not through RunCli, so a request is built as
// a structure and the files path need only be set in memory; no settings are saved.
class DeleteTest : public testing::BrindleTest {
protected:
    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    DeleteTest()
    {
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
    }

    // input takes the place of standard input. It matters to a request with NamesFromInput set;
    // the others name their tics directly or choose them by the filter.
    Result Delete(DeleteRequest request, const std::string& input = "")
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = RunDeleteCommand(session_, request, in, out, err);
        return {status, out.str(), err.str()};
    }

    // withFile is true unless a test says otherwise, so these requests go for the announced files
    // as well as the tics.
    static DeleteRequest Named(std::vector<std::string> names, bool yes, bool withFile = true)
    {
        DeleteRequest r;
        r.Names = std::move(names);
        r.Yes = yes;
        r.WithFile = withFile;
        return r;
    }

    // Writes a tic together with the file it announces, whose content is the 4 bytes "data".
    // Calling it again with the same file name rewrites that file, which lets several tics
    // announce one file.
    void Announce(const std::string& tic, const std::string& file, const std::string& area = "A")
    {
        dir_.Write(tic, Tic({"Area " + area, "File " + file}));
        dir_.Write("files/" + file, "data");
    }
};

TEST_F(DeleteTest, DryRunChangesNothingAndYesDeletesExactlyItsList)
{
    Announce("a.tic", "ONE.ZIP");
    Announce("b.tic", "TWO.ZIP");
    Announce("keep.tic", "KEEP.ZIP");
    const Result dry = Delete(Named({"a.tic", "b.tic"}, false));
    EXPECT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(dry.out, "tic a.tic\ntic b.tic\nfile ONE.ZIP\nfile TWO.ZIP\n");
    EXPECT_EQ(dry.err, "");
    for (const char* name : {"a.tic", "b.tic", "files/ONE.ZIP", "files/TWO.ZIP"})
        EXPECT_TRUE(Exists(name)) << name;

    const Result done = Delete(Named({"a.tic", "b.tic"}, true));
    EXPECT_EQ(done.status, 0) << done.err;
    // The real run must report the same list as the dry run: the tics first, then the files.
    // Comparing the two outputs ties the preview to what is really deleted.
    EXPECT_EQ(done.out, dry.out);
    for (const char* name : {"a.tic", "b.tic", "files/ONE.ZIP", "files/TWO.ZIP"})
        EXPECT_FALSE(Exists(name)) << name;
    EXPECT_TRUE(Exists("keep.tic"));
    EXPECT_TRUE(Exists("files/KEEP.ZIP"));
}

TEST_F(DeleteTest, AFileAnotherTicAnnouncesIsKept)
{
    Announce("a.tic", "SHARED.ZIP");
    dir_.Write("b.tic", Tic({"File shared.zip"}));  // the same file, letter case aside
    Announce("c.tic", "SHARED.ZIP");
    // c.tic is not in the request, so it stays and holds the file. Both tics that go announce that
    // file, yet it is reported once. Status 1 tells that something was kept, even though both tics
    // are deleted.
    const Result r = Delete(Named({"a.tic", "b.tic"}, true));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "tic a.tic\ntic b.tic\n");
    EXPECT_EQ(r.err, "brindle-cli: file SHARED.ZIP kept: tic c.tic announces it too\n");
    EXPECT_TRUE(Exists("files/SHARED.ZIP"));
    // With the last tic that announces it, it goes.
    const Result last = Delete(Named({"c.tic"}, true));
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(last.out, "tic c.tic\nfile SHARED.ZIP\n");
    EXPECT_FALSE(Exists("files/SHARED.ZIP"));
}

TEST_F(DeleteTest, WriteProtectedFilesAreKept)
{
    Announce("ro.tic", "RO.ZIP");
    Announce("rofile.tic", "PROTECTED.ZIP");
    // On POSIX systems removing a file needs write permission on its directory, not on the file,
    // so mode 0444 alone would not stop a deletion. The command has to test for the protection
    // itself.
    ASSERT_EQ(chmod(dir_.Path("ro.tic").c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.Path("files/PROTECTED.ZIP").c_str(), 0444), 0);
    // The dry run goes first and leaves everything in place, so the real run starts from the same
    // files and has to give the same report and status.
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        const Result r = Delete(Named({"ro.tic", "rofile.tic"}, yes));
        EXPECT_EQ(r.status, 1);
        // The dependence runs one way: a kept tic keeps its file, as with RO.ZIP, but a kept file
        // does not keep its tic, so rofile.tic goes while PROTECTED.ZIP stays.
        EXPECT_EQ(r.out, "tic rofile.tic\n");
        EXPECT_EQ(r.err,
                  "brindle-cli: tic ro.tic kept: it is write-protected\n"
                  "brindle-cli: file RO.ZIP kept: its tic is kept\n"
                  "brindle-cli: file PROTECTED.ZIP kept: it is write-protected\n");
    }
    EXPECT_TRUE(Exists("ro.tic"));
    EXPECT_TRUE(Exists("files/RO.ZIP"));
    EXPECT_TRUE(Exists("files/PROTECTED.ZIP"));
    EXPECT_FALSE(Exists("rofile.tic"));
}

TEST_F(DeleteTest, ANameThatChangedSinceItWasReadIsKept)
{
    Announce("a.tic", "ONE.ZIP");
    Announce("b.tic", "TWO.ZIP");
    DeleteRequest request = Named({"a.tic", "b.tic"}, true);
    // The hook runs after the tics are read and before anything is deleted, so the change falls
    // exactly in that gap without a second process. Each file is removed before it is written
    // again, which puts a new file under the old name instead of altering the old one.
    request.AfterReading = [this] {
        // Another program puts a new tic under one name and a new file under the other's.
        std::remove(dir_.Path("a.tic").c_str());
        dir_.Write("a.tic", Tic({"Area NEW", "File ONE.ZIP"}));
        std::remove(dir_.Path("files/TWO.ZIP").c_str());
        dir_.Write("files/TWO.ZIP", "new data");
    };
    const Result r = Delete(request);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "tic b.tic\n");
    // ONE.ZIP itself is untouched and is kept only because its tic is. b.tic is still the file
    // that was read, so it goes, while the new TWO.ZIP stays.
    EXPECT_EQ(r.err,
              "brindle-cli: tic a.tic kept: it changed since it was read\n"
              "brindle-cli: file ONE.ZIP kept: its tic is kept\n"
              "brindle-cli: file TWO.ZIP kept: it changed since it was read\n");
    EXPECT_TRUE(Exists("a.tic"));
    EXPECT_TRUE(Exists("files/ONE.ZIP"));
    EXPECT_TRUE(Exists("files/TWO.ZIP"));
}

TEST_F(DeleteTest, OnlyTicsNamedInsideTheDirectory)
{
    dir_.MakeDir("sub");
    // This tic really exists, which shows that sub/in.tic is refused for the form of its name and
    // not for being absent.
    Announce("sub/in.tic", "ONE.ZIP");
    dir_.Write("readme.txt", "x");
    const Result r =
        Delete(Named({"sub/in.tic", "../x.tic", "..", "readme.txt", "none.tic"}, true));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Each refused name gets a line with its own reason, in the order of the request, and one
    // refusal does not end the run.
    EXPECT_EQ(r.err,
              "brindle-cli: tic sub/in.tic kept: not a name in this directory\n"
              "brindle-cli: tic ../x.tic kept: not a name in this directory\n"
              "brindle-cli: tic .. kept: not a name in this directory\n"
              "brindle-cli: tic readme.txt kept: not a tic\n"
              "brindle-cli: tic none.tic kept: no such tic\n");
    EXPECT_TRUE(Exists("sub/in.tic"));
    EXPECT_TRUE(Exists("readme.txt"));
}

TEST_F(DeleteTest, NamesFromInputAndFromTheFilter)
{
    Announce("a.tic", "ONE.ZIP", "FIDONEWS");
    Announce("b.tic", "TWO.ZIP", "OTHER");
    Announce("new line\n.tic", "THREE.ZIP", "fidonews");
    DeleteRequest fromInput;
    // Names from input end with a NUL, so a name may itself hold a newline. In the report that
    // newline is shown as ^J, which keeps one line for each tic.
    fromInput.NamesFromInput = true;
    EXPECT_EQ(Delete(fromInput, std::string("a.tic\0new line\n.tic\0a.tic\0", 24)).out,
              "tic a.tic\ntic new line^J.tic\n");

    DeleteRequest filtered;
    std::string error;
    std::size_t at = 0;
    const std::vector<std::string> args = {"--area", "FidoNews"};
    ASSERT_EQ(TakeFilterOption(args, at, filtered.Filter, 0, error), TakeOption::Taken) << error;
    // FidoNews matches both FIDONEWS and fidonews, so only b.tic is left out. The request names no
    // tics, and the filter then chooses from the whole directory.
    EXPECT_EQ(Delete(filtered).out, "tic a.tic\ntic new line^J.tic\n");
    // Names given and a filter: the filter narrows them.
    filtered.Names = {"b.tic", "a.tic"};
    EXPECT_EQ(Delete(filtered).out, "tic a.tic\n");
}

TEST_F(DeleteTest, OutcomeTakesTheTicsTheCheckFindsSo)
{
    Announce("good.tic", "GOOD.ZIP");
    dir_.Write("gone.tic", Tic({"File GONE.ZIP"}));
    // The file has the 4 bytes "data" and this tic says 3, so the sizes differ. good.tic announces
    // the same file without a Size line and is picked by none of the words below.
    dir_.Write("short.tic", Tic({"File GOOD.ZIP", "Size 3"}));
    dir_.Write("bare.tic", Tic({"Area A"}));
    const struct {
        const char* words;
        const char* deleted;
    } cases[] = {
        {"file-missing", "tic gone.tic\n"},
        {"file-missing,size-differs", "tic gone.tic\ntic short.tic\n"},
        {"no-file-line", "tic bare.tic\n"},
        {"crc-differs", ""},
    };
    // Yes is left unset, so a case only reports what it would delete and the tics are still there
    // for the next one: gone.tic appears in the first two.
    for (const auto& c : cases) {
        DeleteRequest request;
        std::string error;
        std::size_t at = 0;
        const std::vector<std::string> args = {"--outcome", c.words};
        ASSERT_EQ(TakeFilterOption(args, at, request.Filter, 0, error), TakeOption::Taken) << error;
        const Result r = Delete(request);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.deleted) << c.words;
    }
    DeleteRequest bogus;
    std::string error;
    std::size_t at = 0;
    const std::vector<std::string> args = {"--outcome", "file-missing,stale"};
    // One unknown word makes the whole option wrong, and the error names that word alone, although
    // file-missing before it is valid.
    EXPECT_EQ(TakeFilterOption(args, at, bogus.Filter, 0, error), TakeOption::Wrong);
    EXPECT_EQ(error,
              "option --outcome takes the check's outcome words (file-missing, crc-differs, ...), "
              "not stale");
}

TEST(FilterOptionsTest, TimesAreIsoOrAgo)
{
    // A fixed now makes the relative times exact: 2d goes back 172800 seconds, and 1w2d adds up to
    // 9 days, or 777600.
    const std::time_t now = 1798200000;
    // An offset is taken off to reach UTC: 08:05:09+01:00 and 02:05:09-0500 are both 07:05:09Z.
    // Seconds left out count as 0, hence 1797836700. Every number needs a unit, so the 3 at the
    // end of 2d3 makes the whole text invalid.
    const struct {
        const char* text;
        std::optional<std::time_t> time;
    } cases[] = {
        {"2d", now - 2 * 86400},
        {"90m", now - 5400},
        {"1w2d", now - 9 * 86400},
        {"30s", now - 30},
        {"2026-12-21T07:05:09Z", 1797836709},
        {"2026-12-21T08:05:09+01:00", 1797836709},
        {"2026-12-21T02:05:09-0500", 1797836709},
        {"2026-12-21T07:05Z", 1797836700},
        {"2d3", std::nullopt},
        {"d", std::nullopt},
        {"", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-12-21T07:05:09Q", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeArgument(c.text, now), c.time) << c.text;
}

class FilterOptionsListTest : public testing::BrindleTest {
protected:
    // Gives names or an error as one string, so a single table can hold both. With -0 each name
    // ends in a NUL, turned into a space here, which is why the expected lists end with a space.
    std::string List(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"list", "-0"});
        std::ostringstream out, err;
        const int status = RunCli(args, out, err, dir_.Path());
        std::string names = out.str();
        for (char& c : names)
            c = c == '\0' ? ' ' : c;
        return status == 0 ? names : "status " + std::to_string(status) + ": " + err.str();
    }
};

TEST_F(FilterOptionsListTest, ItsOwnFilterReplacesTheStoredOne)
{
    dir_.Write("a.tic", Tic({"Area FIDONEWS", "Origin 2:5020/1"}));
    dir_.Write("b.tic", Tic({"Area OTHER", "Origin 2:5020/1"}));
    // Its two Area lines differ, and it counts as matching neither value: --area fidonews leaves
    // it out, and --exclude Area=other keeps it.
    dir_.Write("c.tic", Tic({"Area fidonews", "Area OTHER"}));
    dir_.SetTime("a.tic", 1000000000);
    // 1500000000 is 2017-07-14T02:40:00Z, the limit used below. Both --after and --before with
    // that moment leave b.tic out, so neither includes the limit itself.
    dir_.SetTime("b.tic", 1500000000);
    dir_.SetTime("c.tic", 1700000000);
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterVal = "OTHER";
    Shared.FilterSettings.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include;
    SaveSettings();
    // The first case shows the stored filter at work. A time limit alone is enough to set it
    // aside: --before gives a.tic, which is not of area OTHER. A --key item lets through a tic
    // that lacks the keyword, so c.tic passes the one on Origin. --after 1d counts from the real
    // clock, and all three tics are older.
    const struct {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{}, "b.tic "},
        {{"--no-filter"}, "a.tic b.tic c.tic "},
        {{"--area", "fidonews"}, "a.tic "},
        {{"--area=FIDONEWS"}, "a.tic "},
        {{"--exclude", "Area=other"}, "a.tic c.tic "},
        {{"--key", "origin=2:5020/1"}, "a.tic b.tic c.tic "},
        // c.tic has no Origin line, and an Area line of another value.
        {{"--key", "Origin=2:5020/1", "--exclude", "Area=FIDONEWS"}, "b.tic c.tic "},
        {{"--after", "2017-07-14T02:40:00Z"}, "c.tic "},
        {{"--before", "2017-07-14T02:40:00Z"}, "a.tic "},
        {{"--after", "2001-09-09T01:46:40Z", "--before", "2030-01-01"}, "b.tic c.tic "},
        {{"--after", "1d"}, ""},
        {{"--area", "A", "--area", "B", "--area", "C"},
         "status 2: brindle-cli: the filter has two items: at most two of --area, --key and "
         "--exclude\n"},
        {{"--key", "Area"}, "status 2: brindle-cli: option --key takes KEYWORD=VALUE, not Area\n"},
        {{"--area"}, "status 2: brindle-cli: option --area needs a value\n"},
    };
    for (const auto& c : cases) {
        std::string got = List(c.args);
        // The usage text follows the message of a wrong command line; it is cut off so that the
        // table holds the message alone.
        if (got.rfind("status 2", 0) == 0)
            got = got.substr(0, got.find("usage:"));
        EXPECT_EQ(got, c.names) << ::testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace brindle

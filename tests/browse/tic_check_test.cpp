#include "browse/tic_check.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include "base/crc32.h"
#include "base/fs.h"
#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "cli/cli.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

namespace brindle {
namespace {

using testing::Tic;

std::string Hex(std::uint32_t crc, bool lower = false)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, lower ? "%08x" : "%08X", static_cast<unsigned>(crc));
    return buf;
}

std::uint32_t CrcOf(std::string_view bytes) { return Crc32(0, bytes.data(), bytes.size()); }

TEST(Crc32, AsZlibComputesIt)
{
    EXPECT_EQ(CrcOf(""), 0u);
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    // Chained in pieces, as a file read in chunks is.
    EXPECT_EQ(Crc32(CrcOf("1234"), "56789", 5), 0xCBF43926u);
}

TEST(TicCheckValues, SizeAndCrcAsTicsWriteThem)
{
    EXPECT_EQ(ParseSizeValue("1024"), 1024u);
    EXPECT_EQ(ParseSizeValue(" 7 "), 7u);
    EXPECT_EQ(ParseSizeValue(""), std::nullopt);
    EXPECT_EQ(ParseSizeValue("12k"), std::nullopt);
    EXPECT_EQ(ParseSizeValue("-1"), std::nullopt);
    // Padded with zeros past the digits of the largest size, and the largest itself.
    EXPECT_EQ(ParseSizeValue("000000000000000000000000123"), 123u);
    EXPECT_EQ(ParseSizeValue("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(ParseSizeValue("18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseSizeValue("99999999999999999999"), std::nullopt);
    EXPECT_EQ(ParseCrcValue("CBF43926"), 0xCBF43926u);
    EXPECT_EQ(ParseCrcValue("cbf43926"), 0xCBF43926u);
    EXPECT_EQ(ParseCrcValue("1a2b"), 0x1A2Bu);  // leading zeros left out
    EXPECT_EQ(ParseCrcValue("CBF439261"), std::nullopt);
    EXPECT_EQ(ParseCrcValue("XYZ"), std::nullopt);
    EXPECT_EQ(CrcText(0x1A2B), "00001A2B");
}

// One directory of tics against one files path, checked by the core and by brindle-cli.
class TicCheckTest : public testing::BrindleTest {
protected:
    TicCheckTest()
    {
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
    }

    CheckResult Check()
    {
        CheckOptions options;
        options.Directory = Shared.Directory.Hold();
        options.FilesPath = Shared.FilesPath;
        options.SettingsFile = SettingsFilePath();
        options.Now = std::time(nullptr);
        options.ChunkBytes = 4096;
        return CheckTics(options);
    }

    struct Cli {
        int status;
        std::string out;
        std::string err;
    };
    Cli RunCheck(std::vector<std::string> args)
    {
        SaveSettings();
        args.insert(args.begin(), "check");
        std::ostringstream out, err;
        // Run where the session is, as from a shell started there.
        const int status = RunCli(args, out, err, Shared.Directory.Path().value());
        return {status, out.str(), err.str()};
    }

    static const TicCheck* Find(const CheckResult& r, const std::string& tic)
    {
        for (const auto& t : r.Tics) {
            if (t.Tic == tic)
                return &t;
        }
        return nullptr;
    }
};

TEST_F(TicCheckTest, EveryOutcomeThroughTheCoreAndTheCli)
{
    const std::string hello = "hello", shared = "shared bytes";
    const std::time_t now = std::time(nullptr);
    dir_.Write("files/RIGHT.ZIP", hello);
    dir_.Write("files/WRONG.ZIP", hello);
    dir_.Write("files/LOWER.ZIP", hello);
    dir_.Write("files/NOCRC.ZIP", hello);
    dir_.Write("files/SIZEOFF.ZIP", hello);
    dir_.Write("files/OTHER.ZIP", hello);
    dir_.Write("files/SHARED.ZIP", shared);
    dir_.Write("files/LEFT.ZIP", "left behind");

    struct Case {
        const char* tic;
        std::vector<std::string> lines;
        std::time_t age;
        CheckOutcome outcome;
        const char* word;
    };
    const Case cases[] = {
        {"right.tic",
         {"File RIGHT.ZIP", "Size 5", "Crc " + Hex(CrcOf(hello))},
         0,
         CheckOutcome::Ok,
         "ok"},
        {"wrong.tic",
         {"File WRONG.ZIP", "Size 5", "Crc 00000001"},
         0,
         CheckOutcome::CrcDiffers,
         "crc-differs"},
        {"lower.tic",
         {"file LOWER.ZIP", "size 5", "crc " + Hex(CrcOf(hello), true)},
         0,
         CheckOutcome::Ok,
         "ok"},
        {"nocrc.tic", {"File NOCRC.ZIP", "Size 5"}, 0, CheckOutcome::NoCrc, "no-crc"},
        {"sizeoff.tic",
         {"File SIZEOFF.ZIP", "Size 6", "Crc " + Hex(CrcOf(hello))},
         0,
         CheckOutcome::SizeDiffers,
         "size-differs"},
        {"fresh.tic",
         {"File GONE1.ZIP", "Size 5", "Crc 00000001"},
         60,
         CheckOutcome::FileMissing,
         "file-missing"},
        {"old.tic",
         {"File GONE2.ZIP", "Size 5"},
         40 * 86400,
         CheckOutcome::FileMissing,
         "file-missing"},
        {"folded.tic",
         {"File Other.Zip", "Size 5", "Crc " + Hex(CrcOf(hello))},
         0,
         CheckOutcome::Ok,
         "ok"},
        {"twoa.tic",
         {"File SHARED.ZIP", "Size 12", "Crc " + Hex(CrcOf(shared))},
         0,
         CheckOutcome::Ok,
         "ok"},
        {"twob.tic",
         {"File shared.zip", "Size 12", "Crc " + Hex(CrcOf(shared))},
         0,
         CheckOutcome::Ok,
         "ok"},
        {"nofile.tic", {"Area NOWHERE", "Size 5"}, 0, CheckOutcome::NoFileLine, "no-file-line"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& line : c.lines)
            text += line + "\r\n";
        dir_.Write(c.tic, text);
        dir_.SetTime(c.tic, now - c.age);
    }

    const CheckResult r = Check();
    ASSERT_TRUE(r.Ran);
    ASSERT_EQ(r.Tics.size(), std::size(cases));
    for (const auto& c : cases) {
        const TicCheck* t = Find(r, c.tic);
        ASSERT_NE(t, nullptr) << c.tic;
        EXPECT_EQ(t->Outcome, c.outcome) << c.tic;
        EXPECT_EQ(OutcomeWord(t->Outcome), c.word) << c.tic;
        EXPECT_NEAR(static_cast<double>(t->Age), static_cast<double>(c.age), 30.0) << c.tic;
    }
    EXPECT_EQ(Find(r, "wrong.tic")->RealCrc, CrcOf(hello));
    EXPECT_EQ(Find(r, "sizeoff.tic")->RealSize, 5);
    EXPECT_EQ(Find(r, "folded.tic")->FoundName, "OTHER.ZIP");
    EXPECT_EQ(Find(r, "fresh.tic")->FoundName, std::nullopt);
    // RIGHT, WRONG, LOWER, OTHER and SHARED: SHARED once for its two tics, SIZEOFF and
    // NOCRC not at all.
    EXPECT_EQ(r.FilesRead, 5u);
    EXPECT_EQ(r.BytesRead, 4 * hello.size() + shared.size());
    const TicCheck* twoa = Find(r, "twoa.tic");
    ASSERT_TRUE(twoa->Group);
    EXPECT_EQ(r.Groups.size(), 1u);
    const std::size_t a = static_cast<std::size_t>(twoa - r.Tics.data());
    EXPECT_EQ(OthersCount(r, a), 1u);
    EXPECT_EQ(r.Tics[FirstOther(r, a).value()].Tic, "twob.tic");
    EXPECT_FALSE(Find(r, "right.tic")->Group);
    EXPECT_EQ(r.Orphans, std::vector<std::string>{"LEFT.ZIP"});

    // Worst first, and the tic stuck longest before the one that waits a minute.
    std::vector<std::string> order;
    for (std::size_t i : WorstFirst(r.Tics))
        order.push_back(r.Tics[i].Tic);
    EXPECT_EQ(order, (std::vector<std::string>{"wrong.tic", "sizeoff.tic", "old.tic", "fresh.tic",
                                               "nofile.tic", "nocrc.tic"}));

    const Cli json = RunCheck({"--json"});
    EXPECT_EQ(json.status, 3) << json.err;
    for (const auto& c : cases) {
        EXPECT_NE(json.out.find(std::string("{\"tic\": \"") + c.tic + "\", \"outcome\": \"" +
                                c.word + "\""),
                  std::string::npos)
            << c.tic << "\n"
            << json.out;
    }
    EXPECT_NE(json.out.find("\"tic\": \"wrong.tic\", \"outcome\": \"crc-differs\", \"file\": "
                            "\"WRONG.ZIP\", \"size\": {\"expected\": 5, \"real\": 5}, \"crc\": "
                            "{\"expected\": \"00000001\", \"real\": \"" +
                            Hex(CrcOf(hello)) + "\"}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"tic\": \"nofile.tic\", \"outcome\": \"no-file-line\", \"file\": "
                            "null, \"size\": {\"expected\": 5, \"real\": null}, \"crc\": "
                            "{\"expected\": null, \"real\": null}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"orphans\": [{\"name\": \"LEFT.ZIP\"}], \"directory\": \"" +
                            dir_.Path() + "/\"}\n"),
              std::string::npos)
        << json.out;

    const Cli plain = RunCheck({});
    EXPECT_EQ(plain.status, 3);
    EXPECT_NE(plain.out.find("crc-differs  wrong.tic  WRONG.ZIP  crc expected 00000001 real " +
                             Hex(CrcOf(hello)) + "\n"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("size-differs  sizeoff.tic  SIZEOFF.ZIP  size expected 6 real 5\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("file-missing  old.tic  GONE2.ZIP  age 40d 0h\n"), std::string::npos);
    EXPECT_NE(plain.out.find("same-file  twoa.tic  SHARED.ZIP  also twob.tic\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("orphan  LEFT.ZIP\n"), std::string::npos);
    // Sound tics are not printed.
    EXPECT_EQ(plain.out.find("right.tic"), std::string::npos);
    EXPECT_NE(plain.out.find("Checked 11 tics of " + dir_.Path() +
                             "/: 6 with problems, 2 sharing a file, 1 orphan files\n"),
              std::string::npos)
        << plain.out;
}

TEST_F(TicCheckTest, NothingWrongExitsZero)
{
    dir_.Write("files/A.ZIP", "abc");
    dir_.Write("a.tic", Tic({"File A.ZIP", "Size 3", "Crc " + Hex(CrcOf("abc"))}));
    dir_.Write("files/A.001", "abc");  // a copy, but no tic misses its file
    EXPECT_EQ(Check().CopiesRead, 0u);
    ASSERT_EQ(unlink(dir_.Path("files/A.001").c_str()), 0);
    const Cli plain = RunCheck({});
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    EXPECT_EQ(plain.out, "Checked 1 tics of " + dir_.Path() +
                             "/: 0 with problems, 0 sharing a file, 0 orphan files\n");
}

TEST_F(TicCheckTest, NoFilesPath)
{
    dir_.Write("files/A.ZIP", "abc");
    dir_.Write("a.tic", Tic({"File A.ZIP", "Size 3"}));
    Shared.FilesPath.reset();
    const CheckResult r = Check();
    ASSERT_EQ(r.Tics.size(), 1u);
    EXPECT_EQ(r.Tics[0].Outcome, CheckOutcome::NoFilesPath);
    EXPECT_TRUE(r.Orphans.empty());
    const Cli json = RunCheck({"--json"});
    EXPECT_EQ(json.status, 3);
    EXPECT_NE(json.out.find("\"outcome\": \"no-files-path\""), std::string::npos);
}

TEST_F(TicCheckTest, FilesPathIsTheDirectoryItself)
{
    Shared.FilesPath = dir_.Path() + "/";
    dir_.Write("A.ZIP", "abc");
    dir_.Write("B.ZIP", "orphan");
    dir_.Write("a.tic", Tic({"File A.ZIP", "Size 3", "Crc " + Hex(CrcOf("abc"))}));
    dir_.Write("nofile.TIC", Tic({"Area X"}));
    const CheckResult r = Check();
    ASSERT_EQ(r.Tics.size(), 2u);
    EXPECT_EQ(Find(r, "a.tic")->Outcome, CheckOutcome::Ok);
    // The tics themselves are not files to announce, the directory "files" no file at all.
    EXPECT_EQ(r.Orphans, std::vector<std::string>{"B.ZIP"});
}

TEST_F(TicCheckTest, TheSettingsFilesAreNoOrphans)
{
    SaveSettings();
    const std::string settings = SettingsFilePath();
    const std::string settingsDir = settings.substr(0, settings.rfind('/') + 1);
    ASSERT_TRUE(Exists(settings));
    Shared.FilesPath = settingsDir;
    // A temporary that a crash left beside it, and a file that only looks like one.
    ASSERT_TRUE(fs::WriteFile(settingsDir + "Brindle.reg.saving-Ab12Cd", "x"));
    ASSERT_TRUE(fs::WriteFile(settingsDir + "Brindle.reg.bak", "x"));
    ASSERT_TRUE(fs::WriteFile(settingsDir + "X.ZIP", "x"));
    const CheckResult r = Check();
    EXPECT_EQ(r.Orphans, (std::vector<std::string>{"Brindle.reg.bak", "X.ZIP"}));
}

TEST_F(TicCheckTest, CurrentDirectoryOrFilesPathUnreadable)
{
    Shared.FilesPath = dir_.Path("no-such-dir") + "/";
    const CheckResult r = Check();
    EXPECT_FALSE(r.Ran);
    EXPECT_EQ(r.Failure, CheckFailure::FilesPath);
    const Cli cli = RunCheck({});
    EXPECT_EQ(cli.status, 1);
    EXPECT_NE(cli.err.find("cannot read the files path"), std::string::npos);
}

TEST_F(TicCheckTest, UsageErrorsAndADirectoryThatCannotBeEntered)
{
    EXPECT_EQ(RunCheck({"--bogus"}).status, 2);
    EXPECT_EQ(RunCheck({"a", "b"}).status, 2);
    const Cli missing = RunCheck({"no-such-dir"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot enter this directory"), std::string::npos);
    dir_.MakeDir("inbound");
    EXPECT_EQ(RunCheck({"--", "inbound"}).status, 0);
}

TEST_F(TicCheckTest, AnUnreadableFileIsAnOutcome)
{
    dir_.Write("files/LOCKED.ZIP", "abc");
    chmod(dir_.Path("files/LOCKED.ZIP").c_str(), 0);
    dir_.Write("locked.tic", Tic({"File LOCKED.ZIP", "Size 3", "Crc 00000001"}));
    dir_.Write("closed.tic", Tic({"File LOCKED.ZIP"}));
    chmod(dir_.Path("closed.tic").c_str(), 0);
    // The directories must let nobody in when the check runs as nobody.
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir_.Path("files").c_str(), 0755), 0);
    const auto run = testing::RunUnprivileged([this] {
        const CheckResult r = Check();
        std::string out;
        for (const auto& t : r.Tics)
            out += t.Tic + " " + std::string(OutcomeWord(t.Outcome)) + " " +
                   t.Problem().value_or("-") + ";";
        return out;
    });
    if (!run.Ran)
        GTEST_SKIP() << run.Reason;
    EXPECT_EQ(run.Output,
              "closed.tic unreadable Permission denied;locked.tic unreadable Permission denied;");
}

TEST_F(TicCheckTest, AThreeGigabyteSparseFileInBoundedMemory)
{
    constexpr std::uint64_t kSize = 3ull << 30;
    // A hole reads at memory speed on tmpfs, several times slower on ext4.
    struct stat shm {};
    const bool onShm =
        stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    testing::ScopedEnv tmp(
        "TMPDIR",
        onShm ? std::optional<std::string>("/dev/shm")
              : std::optional<std::string>(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"));
    testing::TempDir files;
    Shared.FilesPath = files.Path() + "/";
    const std::string big = files.Path("BIG.BIN");
    {
        FILE* f = std::fopen(big.c_str(), "w");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(kSize)), 0);
        std::fclose(f);
    }
    // The CRC of 3 GiB of zeros, from a zero megabyte chained.
    const std::string zeros(1 << 20, '\0');
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < kSize; done += zeros.size())
        crc = Crc32(crc, zeros.data(), zeros.size());
    dir_.Write("big.tic",
               Tic({"File BIG.BIN", "Size " + std::to_string(kSize), "Crc " + Hex(crc)}));

    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    CheckOptions options;
    options.Directory = Shared.Directory.Hold();
    options.FilesPath = Shared.FilesPath;
    options.Now = std::time(nullptr);
    const CheckResult r = CheckTics(options);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(r.Tics.size(), 1u);
    EXPECT_EQ(r.Tics[0].Outcome, CheckOutcome::Ok);
    EXPECT_EQ(r.BytesRead, kSize);
    // The peak grows by a chunk or so, never by the file (ru_maxrss is in KiB).
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}

TEST_F(TicCheckTest, ProgressAndCancel)
{
    dir_.Write("files/A.ZIP", "abc");
    dir_.Write("a.tic", Tic({"File A.ZIP", "Size 3", "Crc " + Hex(CrcOf("abc"))}));
    CheckOptions options;
    options.Directory = Shared.Directory.Hold();
    options.FilesPath = Shared.FilesPath;
    CheckProgress progress;
    EXPECT_EQ(progress.Percent(), 0);
    const CheckResult done = CheckTics(options, &progress);
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_FALSE(done.Cancelled);
    EXPECT_EQ(progress.TicsDone.load(), 1u);
    EXPECT_EQ(progress.BytesDone.load(), 3u);

    CheckProgress cancelled;
    cancelled.Cancel = true;
    const CheckResult r = CheckTics(options, &cancelled);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.FilesRead, 0u);
    // Stopped before any tic was read: the progress stays there, it does not jump to the end.
    EXPECT_EQ(cancelled.Percent(), 0);
}

// The lines the check reads, wherever they fall: at the start, after lines of every length
// around the sixteen bytes it looks at together, without a last line end, with CR LF, and
// after a line longer than a reader's piece, whose continuation is no line of its own.
TEST_F(TicCheckTest, ReadsItsLinesWhereverTheyFall)
{
    const std::string longLine = "Ldesc " + std::string(LineReader::kMaxPiece + 40, 'x');
    struct Case {
        const char* tic;
        std::string content;
        std::optional<std::string> file, size, crc;
    };
    std::vector<Case> cases = {
        {"a.tic", "File A\nSize 1\nCrc 2", "A", "1", "2"},
        {"b.tic", "File B\r\nSize 3\r\nCrc 4\r\n", "B", "3", "4"},
        {"c.tic", "Seenby 1\nSeenby 22\nFrom x\nfile c\nsize 5\ncrc 6\n", "c", "5", "6"},
        // The continuation of a long line that reads "Size 9" is no line.
        {"d.tic", longLine.substr(0, LineReader::kMaxPiece) + "Size 9\nFile D\n", "D", std::nullopt,
         std::nullopt},
        {"e.tic", longLine + "\nSize 7\nFile E", "E", "7", std::nullopt},
        // A later line replaces an earlier one.
        {"f.tic", "File F1\nFile F2\nCrc 1\nCrc 2\n", "F2", std::nullopt, "2"},
        {"g.tic", "\n\nFile\tG\n", std::nullopt, std::nullopt, std::nullopt},
    };
    for (std::size_t pad = 0; pad < 40; ++pad) {
        cases.push_back({nullptr,
                         std::string(pad, 'p') + "\nFile P" + std::to_string(pad) + "\nSize " +
                             std::to_string(pad),
                         "P" + std::to_string(pad), std::to_string(pad), std::nullopt});
    }
    std::vector<std::string> names;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        names.push_back(cases[i].tic ? cases[i].tic : "pad" + std::to_string(i) + ".tic");
        dir_.Write(names[i], cases[i].content);
    }
    const CheckResult r = Check();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TicCheck* t = Find(r, names[i]);
        ASSERT_NE(t, nullptr) << names[i];
        EXPECT_EQ(t->File, cases[i].file) << names[i];
        EXPECT_EQ(t->ExpectedSize, cases[i].size) << names[i];
        EXPECT_EQ(t->ExpectedCrc, cases[i].crc) << names[i];
    }
}

// A name with bytes above ASCII is looked up as the TIC window looks it up: the tic's own
// bytes first, then their Windows-1251 form. Either way the file is announced, never an
// orphan that Delete would remove.
TEST_F(TicCheckTest, ANonAsciiNameIsFoundAsShowFindsIt)
{
    struct Case {
        const char* fileLine;  // in the tic, code page 866 where it is not ASCII
        const char* onDisk;
    };
    for (const Case& c : {Case{"F\xe9.ZIP", "F\xe9.ZIP"},     // the tic's own bytes
                          Case{"F\xe9.ZIP", "F\xf9.ZIP"},     // their Windows-1251 form
                          Case{"f\xe9.zip", "F\xe9.ZIP"}}) {  // and in other letters
        testing::TempDir scratch;
        ASSERT_TRUE(Shared.Directory.Enter(scratch.Path()));
        scratch.MakeDir("files");
        Shared.FilesPath = scratch.Path("files") + "/";
        scratch.Write(std::string("files/") + c.onDisk, "x");
        scratch.Write("a.tic", Tic({std::string("File ") + c.fileLine, "Size 1"}));

        const CheckResult r = Check();
        ASSERT_EQ(r.Tics.size(), 1u);
        EXPECT_EQ(r.Tics[0].Outcome, CheckOutcome::NoCrc) << c.onDisk;
        EXPECT_EQ(r.Tics[0].FoundName, c.onDisk);
        EXPECT_EQ(r.Tics[0].File, DosToWindows(c.fileLine));  // shown in Windows-1251
        EXPECT_TRUE(r.Orphans.empty()) << c.onDisk;

        const Cli plain = RunCheck({});
        EXPECT_EQ(plain.out.find("file-missing"), std::string::npos) << plain.out;
        EXPECT_EQ(plain.out.find("orphan  "), std::string::npos) << plain.out;
        std::ostringstream out, err;
        ASSERT_EQ(RunCli({"show", "--json", "a.tic"}, out, err, scratch.Path()), 0) << err.str();
        EXPECT_NE(out.str().find("\"found\""), std::string::npos) << out.str();
        ASSERT_TRUE(Shared.Directory.Enter(dir_.Path()));
    }
}

// Many tics for one file cost a number and a name each, not the list of all the others.
TEST_F(TicCheckTest, ManyTicsForOneFileStayLinear)
{
    constexpr int kTics = 300;
    dir_.Write("files/ONE.ZIP", "one");
    for (int i = 0; i < kTics; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03d.tic", i);
        dir_.Write(name, Tic({"File ONE.ZIP", "Size 3", "Crc " + Hex(CrcOf("one"))}));
    }
    const CheckResult r = Check();
    ASSERT_EQ(r.Groups.size(), 1u);
    EXPECT_EQ(r.Groups[0].size(), static_cast<std::size_t>(kTics));
    EXPECT_EQ(OthersCount(r, 0), static_cast<std::size_t>(kTics - 1));
    EXPECT_EQ(r.Tics[FirstOther(r, 0).value()].Tic, "t001.tic");
    EXPECT_EQ(r.Tics[FirstOther(r, 5).value()].Tic, "t000.tic");
    EXPECT_EQ(r.FilesRead, 1u);

    const Cli plain = RunCheck({});
    EXPECT_EQ(plain.status, 3);
    std::istringstream lines(plain.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "same-file  t000.tic  ONE.ZIP  also t001.tic and 298 more");
    EXPECT_LT(plain.out.size(), static_cast<std::size_t>(kTics) * 80);

    const Cli json = RunCheck({"--json"});
    EXPECT_NE(json.out.find("\"tic\": \"t007.tic\", \"outcome\": \"ok\""), std::string::npos);
    EXPECT_NE(json.out.find("\"same_file\": {\"others\": 299, \"first\": \"t000.tic\"}}"),
              std::string::npos);
    EXPECT_LT(json.out.size(), static_cast<std::size_t>(kTics) * 300);
}

TEST_F(TicCheckTest, ALargeDirectoryIsCheckedInListOrder)
{
    // Large enough to be read in ranges: the tics come out in the listing's order (names
    // equal but for letter case in the directory's order), the set-aside tics all found.
    std::vector<std::string> tics, setAside;
    for (int i = 0; i < 12000; ++i) {
        const std::string base = (i % 7 ? "t" : "u") + std::to_string(i % 5000);
        if (i < 10000)
            tics.push_back(base + (i < 5000 ? ".tic" : ".TIC"));
        else if (i % 100 == 0)
            setAside.push_back(base + ".bad");
        else
            continue;
    }
    for (const std::string& name : tics)
        dir_.Write(name, "");
    for (const std::string& name : setAside)
        dir_.Write(name, Tic({"File A.ZIP", "Area FILES"}));
    dir_.MakeDir("sub.tic");
    if (fs::OpenDirectory(Dir()).Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";
    std::vector<std::string> expected;
    DIR* d = opendir(dir_.Path().c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_type != DT_DIR && fs::MatchesTicPattern(e->d_name))
            expected.push_back(e->d_name);
    }
    if (d)
        closedir(d);
    SortNames(expected);

    const CheckResult r = Check();
    ASSERT_EQ(r.Tics.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(r.Tics[i].Tic, expected[i]) << "at " << i;
    std::vector<std::string> found;
    for (const SetAsideTic& t : r.SetAside)
        found.push_back(t.Name);
    std::sort(found.begin(), found.end());
    std::sort(setAside.begin(), setAside.end());
    EXPECT_EQ(found, setAside);
}

TEST_F(TicCheckTest, FilesOfEverySizeAboutAPieceAreReadWhole)
{
    // Pieces of 4096 bytes: a file smaller than a piece is read in one go, a larger one
    // piece by piece after its size is known; each gives its size and its CRC whole.
    struct Case {
        std::size_t bytes;
        std::size_t announced;  // the Size line
        bool rightCrc;
        CheckOutcome outcome;
    };
    const Case cases[] = {
        {0, 0, true, CheckOutcome::Ok},
        {1, 1, true, CheckOutcome::Ok},
        {4095, 4095, true, CheckOutcome::Ok},
        {4096, 4096, true, CheckOutcome::Ok},
        {4097, 4097, true, CheckOutcome::Ok},
        {8192, 8192, false, CheckOutcome::CrcDiffers},
        {8193, 8193, true, CheckOutcome::Ok},
        {4095, 4096, true, CheckOutcome::SizeDiffers},
        {8193, 8192, true, CheckOutcome::SizeDiffers},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string bytes(c.bytes, '\0');
        for (std::size_t k = 0; k < bytes.size(); ++k)
            bytes[k] = static_cast<char>('a' + (k * 7 + i) % 26);
        const std::string file = "F" + std::to_string(i) + ".ZIP";
        dir_.Write("files/" + file, bytes);
        const std::uint32_t crc = c.rightCrc ? CrcOf(bytes) : CrcOf(bytes) ^ 1u;
        dir_.Write("t" + std::to_string(i) + ".tic",
                   Tic({"File " + file, "Size " + std::to_string(c.announced), "Crc " + Hex(crc)}));
    }
    const CheckResult r = Check();
    ASSERT_TRUE(r.Ran);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TicCheck* t = Find(r, "t" + std::to_string(i) + ".tic");
        ASSERT_NE(t, nullptr) << i;
        EXPECT_EQ(t->Outcome, cases[i].outcome) << cases[i].bytes << " bytes";
        EXPECT_EQ(t->RealSize, static_cast<std::int64_t>(cases[i].bytes)) << i;
    }
}

TEST_F(TicCheckTest, APlainCheckOfALargeDirectoryGivesAMissingFilesAge)
{
    // Read in ranges, where a tic's status is taken only when its line needs it: the
    // tic whose file is missing still has its age, through the core and brindle-cli.
    const std::time_t now = std::time(nullptr);
    dir_.Write("files/HERE.ZIP", "here");
    for (int i = 0; i < 9000; ++i)
        dir_.Write("t" + std::to_string(i) + ".tic", Tic({"File HERE.ZIP"}));
    dir_.Write("old.tic", Tic({"File GONE.ZIP", "Size 5"}));
    dir_.SetTime("old.tic", now - 40 * 86400);
    if (fs::OpenDirectory(Dir()).Ranges() < 2)
        GTEST_SKIP() << "read in one pass here (not an indexed ext4 directory, or one processor)";

    CheckOptions options;
    options.Directory = Shared.Directory.Hold();
    options.FilesPath = Shared.FilesPath;
    options.SettingsFile = SettingsFilePath();
    options.Now = now;
    options.EveryTicStatus = false;
    const CheckResult r = CheckTics(options);
    ASSERT_TRUE(r.Ran);
    const TicCheck* old = Find(r, "old.tic");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->Outcome, CheckOutcome::FileMissing);
    EXPECT_NEAR(static_cast<double>(old->Age), 40.0 * 86400, 30.0);
    EXPECT_EQ(Find(r, "t1.tic")->Outcome, CheckOutcome::NoCrc);

    const Cli plain = RunCheck({});
    EXPECT_NE(plain.out.find("file-missing  old.tic  GONE.ZIP  age 40d 0h\n"), std::string::npos);
    const Cli older = RunCheck({"--older-than", "30d"});
    EXPECT_NE(older.out.find("file-missing  old.tic  GONE.ZIP  age 40d 0h\n"), std::string::npos);
    EXPECT_EQ(older.out.find("t1.tic"), std::string::npos);
}

// The inbound doctor's findings: renamed payloads found by size and CRC alone, the tics a
// tosser set aside, what a Replaces line will take, and the problems that have stood long.
TEST_F(TicCheckTest, DoctorFindingsThroughTheCoreAndTheCli)
{
    const std::time_t now = std::time(nullptr);
    const std::string payload = "payload", twin = "twin";
    dir_.Write("files/FOO.ZI1", payload);     // a mailer's second copy of FOO.ZIP
    dir_.Write("files/SAME.001", "decoy!!");  // DECOY.ZIP's size, another CRC
    dir_.Write("files/twin.zip.1", twin);     // what both twins announce
    dir_.Write("files/NEW.ZIP", "new");
    dir_.Write("files/NEW1.ZIP", "1");
    dir_.Write("files/new2.zip", "2");

    struct Case {
        const char* tic;
        std::vector<std::string> lines;
        std::time_t age;
        CheckOutcome outcome;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"foo.tic",
         {"File FOO.ZIP", "Size 7", "Crc " + Hex(CrcOf(payload))},
         60,
         CheckOutcome::Renamed,
         "FOO.ZI1"},
        {"decoy.tic",
         {"File DECOY.ZIP", "Size 7", "Crc " + Hex(CrcOf("wanted!"))},
         60,
         CheckOutcome::FileMissing,
         std::nullopt},
        {"twin1.tic",
         {"File TWINA.ZIP", "Size 4", "Crc " + Hex(CrcOf(twin))},
         3 * 86400,
         CheckOutcome::Renamed,
         "twin.zip.1"},
        {"twin2.tic",
         {"File TWINB.ZIP", "Size 4", "Crc " + Hex(CrcOf(twin))},
         60,
         CheckOutcome::FileMissing,
         std::nullopt},
        {"repl.tic",
         {"File NEW.ZIP", "Size 3", "Crc " + Hex(CrcOf("new")), "Replaces new*.Z?P"},
         0,
         CheckOutcome::Ok,
         std::nullopt},
        {"repl0.tic",
         {"File NEW.ZIP", "Size 3", "Crc " + Hex(CrcOf("new")), "Replaces NOTHING*"},
         0,
         CheckOutcome::Ok,
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& line : c.lines)
            text += line + "\r\n";
        dir_.Write(c.tic, text);
        dir_.SetTime(c.tic, now - c.age);
    }
    // Set aside by a tosser: each ending, a numbered one of each letter, one with an Area
    // line only, and a .bad file that is no tic at all.
    const std::pair<const char*, SetAsideReason> setAside[] = {
        {"a.sec", SetAsideReason::Sec}, {"b.ACS", SetAsideReason::Acs},
        {"c.bad", SetAsideReason::Bad}, {"d.ntu", SetAsideReason::Ntu},
        {"e.s01", SetAsideReason::Sec}, {"f.A0f", SetAsideReason::Acs},
        {"g.b02", SetAsideReason::Bad}, {"h.n1A", SetAsideReason::Ntu},
    };
    for (const auto& [name, reason] : setAside) {
        dir_.Write(name, name[0] == 'h' ? Tic({"Area FNEWS"}) : Tic({"File SET.ZIP"}));
        dir_.SetTime(name, now - (name[0] == 'a' ? 2 * 86400 : 60));
    }
    dir_.Write("junk.bad", "not a tic\r\n");
    dir_.Write("x.sez", Tic({"File SET.ZIP"}));  // no ending of a tosser's

    const CheckResult r = Check();
    ASSERT_TRUE(r.Ran);
    for (const auto& c : cases) {
        const TicCheck* t = Find(r, c.tic);
        ASSERT_NE(t, nullptr) << c.tic;
        EXPECT_EQ(t->Outcome, c.outcome) << c.tic;
        EXPECT_EQ(t->Found(), c.found) << c.tic;
    }
    EXPECT_EQ(OutcomeWord(CheckOutcome::Renamed), "renamed");
    EXPECT_EQ(Find(r, "foo.tic")->AnnouncedName(), "FOO.ZIP");
    EXPECT_EQ(Find(r, "foo.tic")->RealCrc, CrcOf(payload));
    // Only the files of a size some missing tic announces, each once: FOO.ZI1, SAME.001 and
    // twin.zip.1, not NEW1.ZIP nor new2.zip.
    EXPECT_EQ(r.CopiesRead, 3u);
    // Taken files are no orphans; the decoy of the same size is one, read and left.
    EXPECT_EQ(r.Orphans, (std::vector<std::string>{"NEW1.ZIP", "new2.zip", "SAME.001"}));
    EXPECT_EQ(Find(r, "repl.tic")->Replaces(), (std::vector<std::string>{"NEW1.ZIP", "new2.zip"}));
    EXPECT_EQ(Find(r, "repl0.tic")->Replaces(), std::vector<std::string>{});
    EXPECT_EQ(Find(r, "foo.tic")->Replaces(), std::nullopt);
    ASSERT_EQ(r.SetAside.size(), std::size(setAside));
    for (std::size_t i = 0; i < std::size(setAside); ++i) {
        EXPECT_EQ(r.SetAside[i].Name, setAside[i].first);
        EXPECT_EQ(r.SetAside[i].Reason, setAside[i].second) << setAside[i].first;
    }
    EXPECT_EQ(r.SetAside[0].File, "SET.ZIP");
    EXPECT_EQ(r.SetAside[7].File, std::nullopt);
    EXPECT_EQ(TicNameOf("e.s01"), "e.tic");

    const Cli plain = RunCheck({});
    EXPECT_EQ(plain.status, 3);
    EXPECT_NE(plain.out.find("renamed  foo.tic  FOO.ZIP  found FOO.ZI1  age 1m\n"),
              std::string::npos)
        << plain.out;
    EXPECT_NE(plain.out.find("set-aside  a.sec  sec  age 2d 0h\n"), std::string::npos);
    EXPECT_NE(plain.out.find("set-aside  h.n1A  ntu  age 1m\n"), std::string::npos);
    EXPECT_EQ(plain.out.find("junk.bad"), std::string::npos);
    EXPECT_EQ(plain.out.find("x.sez"), std::string::npos);
    // The set-aside tics are problems, listed after the others, before the orphans.
    EXPECT_LT(plain.out.find("file-missing  twin2.tic"), plain.out.find("set-aside  a.sec"));
    EXPECT_LT(plain.out.find("set-aside  h.n1A"), plain.out.find("orphan  "));
    EXPECT_NE(plain.out.find(": 12 with problems, 2 sharing a file, 3 orphan files\n"),
              std::string::npos)
        << plain.out;

    const Cli json = RunCheck({"--json"});
    EXPECT_NE(json.out.find("\"tic\": \"foo.tic\", \"outcome\": \"renamed\""), std::string::npos);
    EXPECT_NE(json.out.find("\"found\": \"FOO.ZI1\", \"replaces\": null"), std::string::npos);
    EXPECT_NE(json.out.find("\"found\": null, \"replaces\": [{\"name\": \"NEW1.ZIP\"}, "
                            "{\"name\": \"new2.zip\"}]"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"replaces\": []"), std::string::npos);
    EXPECT_NE(json.out.find("\"set_aside\": [{\"name\": \"a.sec\", \"reason\": \"sec\", \"file\": "
                            "\"SET.ZIP\", \"age\": "),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"h.n1A\", \"reason\": \"ntu\", \"file\": null, \"age\": "),
              std::string::npos);

    // Only what has stood longer than that, by the tic's own time; nothing old is no news.
    const Cli day = RunCheck({"--older-than", "1d"});
    EXPECT_EQ(day.status, 3);
    EXPECT_NE(day.out.find("renamed  twin1.tic"), std::string::npos) << day.out;
    EXPECT_NE(day.out.find("set-aside  a.sec"), std::string::npos);
    EXPECT_EQ(day.out.find("foo.tic"), std::string::npos) << day.out;
    EXPECT_EQ(day.out.find("e.s01"), std::string::npos);
    EXPECT_EQ(day.out.find("orphan  "), std::string::npos);
    EXPECT_NE(day.out.find(": 2 with problems, 0 sharing a file, 0 orphan files\n"),
              std::string::npos)
        << day.out;
    const Cli dayJson = RunCheck({"--json", "--older-than=2h"});
    EXPECT_EQ(dayJson.out.find("\"foo.tic\""), std::string::npos);
    EXPECT_NE(dayJson.out.find("\"twin1.tic\""), std::string::npos);
    // The oldest tic is three days old: each bound stands clear of that, so that the clock
    // moving on during the test changes nothing.
    for (const char* quiet : {"5d", "4400m", "300000"}) {
        const Cli none = RunCheck({"--older-than", quiet});
        EXPECT_EQ(none.status, 0) << quiet << "\n" << none.out;
        EXPECT_NE(none.out.find(": 0 with problems"), std::string::npos) << quiet;
    }
    for (const char* bad : {"", "abc", "5x", "-1", "1.5d", "2dd"}) {
        const Cli usage = RunCheck({"--older-than", bad});
        EXPECT_EQ(usage.status, 2) << bad;
        EXPECT_NE(usage.err.find("bad duration"), std::string::npos) << bad;
    }
    EXPECT_EQ(RunCheck({"--older-than"}).status, 2);
    EXPECT_EQ(RunCheck({"--yes"}).status, 2);
    EXPECT_EQ(RunCheck({"--rename", "--json"}).status, 2);

    // --rename tells, --yes does: both renamed copies go back under their names.
    const Cli dry = RunCheck({"--rename"});
    EXPECT_EQ(dry.status, 3);
    EXPECT_EQ(dry.out, "rename FOO.ZI1 -> FOO.ZIP\nrename twin.zip.1 -> TWINA.ZIP\n");
    EXPECT_TRUE(Exists("files/FOO.ZI1"));
    EXPECT_FALSE(Exists("files/FOO.ZIP"));
    const Cli done = RunCheck({"--rename", "--yes"});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, dry.out);
    EXPECT_FALSE(Exists("files/FOO.ZI1"));
    EXPECT_TRUE(Exists("files/FOO.ZIP"));
    const CheckResult after = Check();
    EXPECT_EQ(Find(after, "foo.tic")->Outcome, CheckOutcome::Ok);
    EXPECT_EQ(Find(after, "twin1.tic")->Outcome, CheckOutcome::Ok);
    EXPECT_EQ(Find(after, "twin2.tic")->Outcome, CheckOutcome::FileMissing);
    EXPECT_EQ(RunCheck({"--rename"}).status, 0);
}

// A rename takes only the copy that was checked, and never a name that has been taken.
TEST_F(TicCheckTest, ARenameIsBoundToTheFileChecked)
{
    dir_.Write("files/FOO.001", "payload");
    dir_.Write("foo.tic", Tic({"File FOO.ZIP", "Size 7", "Crc " + Hex(CrcOf("payload"))}));
    const CheckResult r = Check();
    const TicCheck& t = r.Tics.at(0);
    ASSERT_EQ(t.Outcome, CheckOutcome::Renamed);
    const int filesFd = r.FilesDirectory->Fd();

    // The name taken since the check.
    dir_.Write("files/FOO.ZIP", "other");
    EXPECT_EQ(fs::RenameSeenFile(filesFd, *t.Found(), *t.FoundSeen(), *t.AnnouncedName()),
              fs::RenameOutcome::Taken);
    EXPECT_TRUE(Exists("files/FOO.001"));
    ASSERT_EQ(unlink(dir_.Path("files/FOO.ZIP").c_str()), 0);

    // The copy written to since the check: not the file that was read.
    dir_.Write("files/FOO.001", "PAYLOAD");
    EXPECT_EQ(fs::RenameSeenFile(filesFd, *t.Found(), *t.FoundSeen(), *t.AnnouncedName()),
              fs::RenameOutcome::Changed);
    EXPECT_FALSE(Exists("files/FOO.ZIP"));
    // Nor a name that leaves the directory.
    const auto seen = fs::SeeFile(filesFd, "FOO.001").value();
    EXPECT_EQ(fs::RenameSeenFile(filesFd, "FOO.001", seen, "../FOO.ZIP"),
              fs::RenameOutcome::Refused);
    EXPECT_EQ(fs::RenameSeenFile(filesFd, "FOO.001", seen, "FOO.ZIP"), fs::RenameOutcome::Renamed);
    EXPECT_TRUE(Exists("files/FOO.ZIP"));
}

TEST(TicCheckValues, MasksAndSetAsideEndings)
{
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    const Case masks[] = {
        {"*", "ANY.ZIP", true},
        {"FOO*.ZIP", "foo12.zip", true},
        {"FOO?.ZIP", "FOO1.ZIP", true},
        {"FOO?.ZIP", "FOO12.ZIP", false},
        {"*.Z?P", "a.zip", true},
        {"*.ZIP", "a.zip.1", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYcZ", false},
        {"NODELIST.*", "NODELIST.123", true},
        {"", "", true},
    };
    for (const auto& c : masks)
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.matches) << c.mask << " " << c.name;
    EXPECT_EQ(SetAsideReasonOf("x.SEC"), SetAsideReason::Sec);
    EXPECT_EQ(SetAsideReasonOf("x.bff"), SetAsideReason::Bad);
    EXPECT_EQ(SetAsideReasonOf("x.n00"), SetAsideReason::Ntu);
    for (const char* none : {"x.tic", "x.sex", "x.ac", "x.acs1", ".sec", "sec", "x.a0g"})
        EXPECT_EQ(SetAsideReasonOf(none), std::nullopt) << none;
}

}  // namespace
}  // namespace brindle

namespace brindle {
namespace {

// The packed optionals of a tic's check: the value that stands for none is never taken for
// a value, and every real value survives (a size of 0, a file seen in the root directory).
TEST(PackedOptional, TellsNoneFromEveryValue)
{
    Packed<std::int64_t, SizeTraits> size;
    EXPECT_FALSE(size);
    EXPECT_EQ(size, std::nullopt);
    for (const std::int64_t n : {std::int64_t{0}, std::int64_t{1}, INT64_MAX}) {
        size = n;
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, n);
        EXPECT_EQ(std::optional<std::int64_t>(size), n);
    }
    size.reset();
    EXPECT_EQ(std::optional<std::int64_t>(size), std::nullopt);

    Packed<fs::SeenFile, SeenTraits> seen;
    EXPECT_FALSE(seen);
    fs::SeenFile root;  // all zero: a real value
    seen = root;
    EXPECT_TRUE(seen);
    EXPECT_EQ(seen, root);
    seen = std::nullopt;
    EXPECT_FALSE(seen);
}

}  // namespace
}  // namespace brindle

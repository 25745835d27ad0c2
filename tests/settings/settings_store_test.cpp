/*
 * Tests loading and saving of the settings file against real files in a temporary config home.
 * Most tests write a file or fill Shared, call LoadSettings or SaveSettings, and compare Shared or
 * the file's bytes. Shared is global, so tests that read back what they saved mostly call
 * ResetSharedState first, lest values still in memory pass for loaded ones. The later tests deal
 * with what a save must leave alone: other programs' lines, file mode and owner, links, and files
 * it cannot read as settings.
 */
#include "settings/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "fixture.h"

namespace brindle {
namespace {

class SettingsStoreTest : public testing::BrindleTest {
protected:
    // The names in the settings directory, sorted.
    std::vector<std::string> Entries() const
    {
        return testing::Entries(config_.Path() + "/Quarrow");
    }

    // Spelled out here instead of asking SettingsFilePath, so that the first test has something
    // independent to compare with.
    std::string File() const { return config_.Path() + "/Quarrow/Brindle.reg"; }

    void WriteFile(const std::string& content) const
    {
        // The directory may be there already, from an earlier write or from a save.
        config_.MakeDirIfMissing("Quarrow");
        config_.Write("Quarrow/Brindle.reg", content);
    }

    std::string ReadFile() const
    {
        // Binary, and the whole buffer at once, so that line ends and odd bytes are compared as
        // they stand.
        std::ifstream in(File(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The least file the reader takes as settings: the REGEDIT4 line, a blank line and our
    // section, with the given lines in it.
    static std::string Key(const std::string& values)
    {
        return "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n" + values;
    }
};

TEST_F(SettingsStoreTest, FileLivesUnderTheConfigHome)
{
    EXPECT_EQ(SettingsFilePath(), File());
    // Without XDG_CONFIG_HOME the path is built from HOME and .config.
    testing::ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    testing::ScopedEnv home("HOME", std::string("/home/sysop"));
    // A store takes the place the environment says when it is made.
    EXPECT_EQ(SettingsStore().Path(), "/home/sysop/.config/Quarrow/Brindle.reg");
}

TEST_F(SettingsStoreTest, FirstRunReadsNothingAndSelectsEnglish)
{
    // Filled in beforehand to show the difference: with no file, a load clears the filter but
    // keeps the files path.
    Shared.FilterSettings.FilterKey = "Area";
    Shared.FilterSettings.FilterMode = 9;
    Shared.FilesPath = "/kept/";
    Shared.Language = 0;
    LoadSettings();
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
    EXPECT_EQ(Shared.FilesPath, "/kept/");  // no key: what was held stays
    EXPECT_EQ(Shared.CurrentTexts, &EnglishTexts());
}

TEST_F(SettingsStoreTest, EverythingRoundTrips)
{
    Shared.FilesPath = "/fido/in/";
    Shared.Language = 1;
    FilterSettings& f = Shared.FilterSettings;
    f.FilterKey = "Area";
    f.FilterVal = "FIDONEWS";
    f.FilterYear = 2026;
    f.FilterHour = 12;
    f.FilterMin = 30;
    f.FilterDay = 15;
    f.FilterMonth = 6;
    f.FilterMode = FilterMode::Key1Enabled | FilterMode::Key1Include | FilterMode::DateEnabled;
    f.FilterKey2 = "Origin";
    f.FilterVal2 = "2:5020/1";
    // A copy, because f refers into Shared and would be emptied by the reset below.
    const FilterSettings saved = f;
    SaveSettings();

    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/fido/in/");
    EXPECT_EQ(Shared.Language, 1);
    EXPECT_EQ(Shared.FilterSettings, saved);
    EXPECT_EQ(Shared.CurrentTexts, &RussianTexts());
}

TEST_F(SettingsStoreTest, WrittenInTheOrderOfTheStoreWithLanguageLast)
{
    Shared.FilesPath = "/fido/in/";  // 9 characters
    SaveSettings();
    // The names stand in alphabetical order with Language last. Unset texts are written as empty
    // ones, not left out, and numbers as eight hex digits.
    EXPECT_EQ(ReadFile(), Key("\"FilePath\"=\"/fido/in/\"\n"
                              "\"FilterDay\"=dword:00000000\n"
                              "\"FilterHour\"=dword:00000000\n"
                              "\"FilterKey\"=\"\"\n"
                              "\"FilterKey2\"=\"\"\n"
                              "\"FilterMin\"=dword:00000000\n"
                              "\"FilterMode\"=dword:00000000\n"
                              "\"FilterMonth\"=dword:00000000\n"
                              "\"FilterVal\"=\"\"\n"
                              "\"FilterVal2\"=\"\"\n"
                              "\"FilterYear\"=dword:00000000\n"
                              "\"Language\"=dword:00000000\n"));
}

TEST_F(SettingsStoreTest, UnsetAndEmptyTextsReadAsUnset)
{
    SaveSettings();  // FilesPath unset: written as an empty text
    // A value only in memory: the load must replace it with the empty text from the file, which
    // reads as unset.
    Shared.FilesPath = "/stale/";
    LoadSettings();
    EXPECT_FALSE(Shared.FilesPath);
    EXPECT_FALSE(Shared.FilterSettings.FilterKey);

    // The first list is nothing but a terminating zero, so the path is unset. The second is A,
    // zero, B, and reads as "A".
    WriteFile(Key("\"FilePath\"=hex(1):00\n\"FilterKey\"=hex(1):41,00,42\n"));
    LoadSettings();
    EXPECT_FALSE(Shared.FilesPath);
    EXPECT_EQ(Shared.FilterSettings.FilterKey, "A");  // a zero byte ends the text
}

TEST_F(SettingsStoreTest, AnyBytesComeBackByteForByte)
{
    std::string all;
    // Starts at 1, since a zero byte would end the text.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // Besides all the bytes at once: backslashes and quotes, which the file must escape, line
    // breaks, outer blanks, and a text that looks like the start of a section.
    const std::string tricky[] = {
        all,  "C:\\fido\\in\\",    "say \"hi\"",       "line\r\nbreak", "\\",
        "\"", "\xC0\xE1\xE2 \xFF", " lead and trail ", "]\n[HKEY"};
    for (const auto& text : tricky) {
        Shared.FilesPath = text;
        Shared.FilterSettings.FilterVal = text;
        Shared.FilterSettings.FilterKey2 = text + "2";
        SaveSettings();
        ResetSharedState();
        LoadSettings();
        // A files path gets its final "/" when read; every other text is as it was.
        EXPECT_EQ(Shared.FilesPath, text.back() == '/' ? text : text + "/");
        EXPECT_EQ(Shared.FilterSettings.FilterVal, text);
        EXPECT_EQ(Shared.FilterSettings.FilterKey2, text + "2");
    }
}

TEST_F(SettingsStoreTest, StoredValuesAsAHandEditLeavesThem)
{
    WriteFile(
        "REGEDIT4\r\n\r\n; written by hand\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
        "\"Language\"=dword:00000002\r\n"
        "\"FilterMode\"=dword:0\r\n"
        "\"FilterYear\"=dword:000007ce\r\n"
        "\"FilterDay\"=dword:0000000f\r\n"
        "\"filepath\"=\"/fido/files/\"\r\n");
    LoadSettings();
    // 2 is kept as the number read and still selects the Russian texts.
    EXPECT_EQ(Shared.Language, 2);
    EXPECT_EQ(Shared.CurrentTexts, &RussianTexts());
    EXPECT_EQ(Shared.FilterSettings.FilterMode, 0u);
    // The hex digits 7ce are 7 * 256 + 206 = 1998.
    EXPECT_EQ(Shared.FilterSettings.FilterYear, 1998);  // held, though no stage is on
    EXPECT_EQ(Shared.FilterSettings.FilterDay, 15);
    // The file spells the name "filepath", so names are matched without regard to case.
    EXPECT_EQ(Shared.FilesPath, "/fido/files/");
}

TEST_F(SettingsStoreTest, DamageCostsOnlyWhatIsDamaged)
{
    // Each text has one good value, FilterHour 0000000c, that is 12, among broken ones: a text
    // where a number belongs and the reverse, bad digits, a missing closing quote, a number of
    // nine digits, a bad hex pair and a wrong type.
    const std::string damaged[] = {
        Key("\"FilterDay\"=\"fifteen\"\n\"FilePath\"=dword:00000001\n\"FilterHour\"=dword:"
            "0000000c\n"),
        Key("garbage line\n\"FilterHour\"=dword:0000000c\n\"Filter\n\"FilterMin\"=dword:zz\n"),
        Key("\"FilterHour\"=dword:0000000c\n\"FilterKey\"=\"unterminated"),
        Key("\"FilterHour\"=dword:0000000c\n\"FilterKey\"=dword:123456789\n\x01\x02\xFF\n"),
        Key("\"FilterHour\"=dword:0000000c\n\"FilterVal\"=hex(1):4g,00\n\"Language\"=hex:01\n"),
    };
    for (const auto& content : damaged) {
        WriteFile(content);
        // Without this, a value from the round before could pass for one read from this file.
        ResetSharedState();
        LoadSettings();
        EXPECT_EQ(Shared.FilterSettings.FilterHour, 12) << content;
        EXPECT_EQ(Shared.FilterSettings.FilterDay, 0) << content;
        EXPECT_EQ(Shared.FilterSettings.FilterMin, 0) << content;
        EXPECT_FALSE(Shared.FilterSettings.FilterKey) << content;
        EXPECT_FALSE(Shared.FilterSettings.FilterVal) << content;
        EXPECT_FALSE(Shared.FilesPath) << content;
        EXPECT_EQ(Shared.Language, 0) << content;
    }
    // Not a settings file at all.
    WriteFile(std::string("\0\0\0\xFF\xFE binary", 12));
    LoadSettings();
    // FilterHour was still 12 from the last round, so an empty filter shows that the load cleared
    // it.
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
    // A directory where the file should be.
    std::remove(File().c_str());
    config_.MakeDir("Quarrow/Brindle.reg");
    // Neither call can open a file here; both must return and leave the filter as it was.
    LoadSettings();
    SaveSettings();
    EXPECT_EQ(Shared.FilterSettings, FilterSettings{});
}

// A file edited by hand, as a sysop leaves it: CR LF, a comment, another program's
// section with lines this reader does not take, values of ours in hand-written forms,
// values of others and a line nobody can read in ours.
const std::string kHandEdited =
    "REGEDIT4\r\n"
    "\r\n"
    "; node 2:5020/1 -- edited by hand\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"Big\"=dword:123456789\r\n"
    "\"Spaced\" = \"v\"\r\n"
    "\"Path\"=\"C:\\FIDO\\IN\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n"
    "\"FilePath\"=\"/fido/files\"\r\n"
    "\"Language\"=dword:1\r\n"
    "\"WindowPos\"=dword:00000010\r\n"
    "not a value\r\n"
    "\"FilterKey\"=\"Area\"   \r\n"
    "\"FilterVal\"=\"FIDONEWS\"\r\n"
    "\"FilterKey2\"=\"\"\r\n"
    "\"FilterVal2\"=\"\"\r\n"
    "\"FilterMode\"=dword:00000009\r\n"
    "\"FilterDay\"=dword:00000000\r\n"
    "\"FilterHour\"=dword:0\r\n"
    "\"FilterMin\"=dword:00000000\r\n"
    "\"FilterMonth\"=dword:00000000\r\n"
    "\"FilterYear\"=dword:00000000\r\n"
    "; the end\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // Replaces the first match only. A text that is not found fails the test, so a changed sample
    // cannot make a comparison pass by accident.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(SettingsStoreTest, SaveKeepsEveryByteOfAHandEditedFileItDidNotChange)
{
    WriteFile(kHandEdited);
    LoadSettings();
    // The loaded path has gained a slash that the file lacks, yet the save below must not count
    // that as a change.
    EXPECT_EQ(Shared.FilesPath, "/fido/files/");
    EXPECT_EQ(Shared.Language, 1);
    EXPECT_EQ(Shared.FilterSettings.FilterKey, "Area");
    ASSERT_EQ(SaveSettings().Kind, SaveResult::Outcome::Saved);
    // Nothing was changed, so even "dword:1", the blanks after "Area" and the lines nobody can
    // read come back as they were.
    EXPECT_EQ(ReadFile(), kHandEdited);

    // What changes is rewritten where it stands, with the line end it had.
    Shared.Language = 0;
    Shared.FilterSettings.FilterVal = "C:\\FIDO\\\"IN\"";
    // Unset and empty are the same in the file, so the FilterKey2 line stays and does not appear
    // among the expected changes.
    Shared.FilterSettings.FilterKey2.reset();
    ASSERT_EQ(SaveSettings().Kind, SaveResult::Outcome::Saved);
    std::string expected =
        Replaced(kHandEdited, "\"Language\"=dword:1\r\n", "\"Language\"=dword:00000000\r\n");
    // In the file each backslash is doubled and each quote gets a backslash before it, so
    // C:\FIDO\"IN" becomes C:\\FIDO\\\"IN\".
    expected = Replaced(expected, "\"FilterVal\"=\"FIDONEWS\"\r\n",
                        "\"FilterVal\"=\"C:\\\\FIDO\\\\\\\"IN\\\"\"\r\n");
    EXPECT_EQ(ReadFile(), expected);
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(Shared.FilterSettings.FilterVal, "C:\\FIDO\\\"IN\"");
    EXPECT_EQ(Shared.Language, 0);
}

TEST_F(SettingsStoreTest, ValuesMissingFromTheFileGoAtTheEndOfTheirSection)
{
    // Each case gives a file without a files path in our section and how it must look after a
    // save. The other added values are left out of the expected text and cut from the result
    // before comparing. In the first case another section has a FilePath of its own, which must be
    // neither read nor changed.
    const struct {
        const char* what;
        std::string file;
        std::string expected;
    } cases[] = {
        {"before the blank line and the comment that lead to the next section",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n\"Language\"=dword:"
         "00000000\n"
         "\"Odd\"=\n\n; next\n[Other]\n\"FilePath\"=\"theirs\"\n",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n\"Language\"=dword:"
         "00000000\n"
         "\"Odd\"=\n\"FilePath\"=\"/f/\"\n\n; next\n[Other]\n\"FilePath\"=\"theirs\"\n"},
        {"after a last line without its line end",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n\"Language\"=dword:0",
         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n\"Language\"=dword:"
         "0\r\n"
         "\"FilePath\"=\"/f/\"\r\n"},
        {"after a last line ended by a carriage return alone",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n\"Language\"=dword:0\r",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n\"Language\"=dword:0\r\n"
         "\"FilePath\"=\"/f/\"\n"},
        {"a section of its own at the end", "REGEDIT4\r\n; only others\r\n[Other]\r\n\"A\"=\"b\"",
         "REGEDIT4\r\n; only others\r\n[Other]\r\n\"A\"=\"b\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\r\n\"FilePath\"=\"/f/\"\r\n"
         "\"Language\"=dword:00000000\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file);
        ResetSharedState();
        LoadSettings();
        // The files path is the one value set by hand; the others are saved as loaded.
        Shared.FilesPath = "/f/";
        ASSERT_EQ(SaveSettings().Kind, SaveResult::Outcome::Saved);
        const std::string content = ReadFile();
        // The rest of our values follow the files path; only its place is checked here.
        const std::string prefix = c.expected.substr(0, c.expected.find("\"FilePath\"=\"/f/\""));
        // Everything before the new line must be untouched, apart from a line end added where the
        // last line had none or only a carriage return.
        EXPECT_EQ(content.substr(0, prefix.size()), prefix);
        std::string stripped = content;
        for (const char* name :
             {"FilterDay", "FilterHour", "FilterKey", "FilterKey2", "FilterMin", "FilterMode",
              "FilterMonth", "FilterVal", "FilterVal2", "FilterYear"}) {
            // The closing quote is part of the search, so FilterKey does not find FilterKey2.
            const std::size_t at = stripped.find("\"" + std::string(name) + "\"=");
            ASSERT_NE(at, std::string::npos) << name;
            // Cuts from the name through its newline: with the name at 50 and the newline at 79,
            // 79 + 1 - 50 = 30 characters go.
            stripped.erase(at, stripped.find('\n', at) + 1 - at);
        }
        EXPECT_EQ(stripped, c.expected);
    }
}

TEST_F(SettingsStoreTest, SaveThatFailsSaysWhyAndOneLeftAloneDoesNotClaimSuccess)
{
    Shared.FilesPath = "/old/";
    ASSERT_EQ(SaveSettings().Kind, SaveResult::Outcome::Saved);
    // The long path makes the new file far bigger than the 64 bytes allowed, so the write is bound
    // to fail.
    Shared.FilesPath = "/new/" + std::string(400, 'n') + "/";
    const std::string run = testing::WithFileSizeLimit(64, [this] {
        const SaveResult r = SaveSettings();
        // The result comes back from the limited run as one string, so the kind and the reason are
        // joined into it.
        return std::to_string(static_cast<int>(r.Kind)) + ":" + r.Reason;
    });
    EXPECT_EQ(run, std::to_string(static_cast<int>(SaveResult::Outcome::Failed)) + ":" +
                       std::strerror(EFBIG));

    // A directory where the file should be: the load named it, the save leaves it.
    std::remove(File().c_str());
    config_.MakeDir("Quarrow/Brindle.reg");
    LoadSettings();
    const SaveResult left = SaveSettings();
    // Not Failed: the save did not try to write, because the load had found something there that
    // it could not read. The reason is the load's.
    EXPECT_EQ(left.Kind, SaveResult::Outcome::LeftAlone);
    EXPECT_EQ(left.Reason, std::strerror(EISDIR));
}

TEST_F(SettingsStoreTest, SaveThatCannotWriteLeavesTheOldFileWholeAndNoTemporary)
{
    Shared.FilesPath = "/old/";
    SaveSettings();
    const std::string before = ReadFile();

    // A file-size limit fails the write part way, as a full disk does.
    Shared.FilesPath = "/new/" + std::string(400, 'n') + "/";
    const std::string run = testing::WithFileSizeLimit(64, [this] {
        SaveSettings();
        return std::string("saved");
    });
    EXPECT_EQ(run, "saved");
    // The old file is whole because the new content goes to a temporary that takes its place only
    // when complete; the list of names shows that the temporary was removed too.
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"Brindle.reg"});

    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/old/");
    // Without the limit the next save must succeed, so the failed one left nothing in its way.
    Shared.FilesPath = "/new/";
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/new/");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Brindle.reg"});
}

TEST_F(SettingsStoreTest, SaveRemovesTemporariesThatAKilledSaveLeft)
{
    Shared.FilesPath = "/fido/";
    SaveSettings();
    // Left by saves killed before their rename, with what they had written by then.
    for (const char* name :
         {"Brindle.reg.saving-a8Xk2Q", "Brindle.reg.saving-ZZZZZ9", "Brindle.reg.saving-abcdef"})
        config_.Write(std::string("Quarrow/") + name, "REGEDIT4\n\n[HKEY_CURR");
    // Not temporaries of ours: copies the user made (six letters or digits after the name
    // too), names of another form, another file's temporary, and one a save still running
    // holds.
    const std::vector<std::string> others = {
        "Brindle.reg.backup",         "Brindle.reg.202401",        "Brindle.reg.Backup",
        "Brindle.reg.bak001",         "Brindle.reg.a8Xk2Q",        "Brindle.reg.saving-a8Xk2",
        "Brindle.reg.saving-a8Xk2Q7", "Brindle.reg.saving-a8-k2Q", "Other.reg.saving-a8Xk2Q",
        "Brindle.reg.saving-Held42"};
    for (const auto& name : others)
        config_.Write("Quarrow/" + name, "keep");
    // flock belongs to this open file, so the lock holds against the save although both run in one
    // process. A descriptor opened for reading is enough to take it.
    const int held =
        open((config_.Path() + "/Quarrow/Brindle.reg.saving-Held42").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    SaveSettings();
    // Closed only after the save, since closing gives up the lock and the file would then look
    // abandoned.
    close(held);
    std::vector<std::string> expected = others;
    expected.push_back("Brindle.reg");
    // Sorted because Entries returns the names sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
    for (const auto& name : others)
        EXPECT_EQ(fs::ReadFile(Dir(), config_.Path() + "/Quarrow/" + name, 100), "keep") << name;
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/fido/");
}

TEST_F(SettingsStoreTest, SaveKeepsTheModeOfTheFileItReplaces)
{
    // 0400 is among them on purpose: the file itself cannot be written by its user, but replacing
    // it needs only the right to write to the directory.
    for (const mode_t mode : {0600, 0640, 0644, 0664, 0400}) {
        SCOPED_TRACE(mode);
        WriteFile(Key("\"Language\"=dword:00000001\n"));
        ASSERT_EQ(chmod(File().c_str(), mode), 0);
        LoadSettings();
        Shared.FilesPath = "/fido/";
        SaveSettings();
        struct stat st {};
        ASSERT_EQ(stat(File().c_str(), &st), 0);
        // The mask drops the file type, which st_mode holds as well, and keeps the permission and
        // special bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        LoadSettings();
        EXPECT_EQ(Shared.FilesPath, "/fido/");  // and it was saved
        // The next round writes the file in place, which 0400 would refuse to an ordinary user.
        chmod(File().c_str(), 0600);
    }
    // A first save makes a file only its user may read.
    std::remove(File().c_str());
    SaveSettings();
    struct stat st {};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SettingsStoreTest, SaveAsRootLeavesTheUsersFileTheUsers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    WriteFile(Key("\"Language\"=dword:00000001\n"));
    ASSERT_EQ(chown(File().c_str(), kUser, kGroup), 0);
    // The mode is set after the owner, since a change of owner may clear some mode bits.
    ASSERT_EQ(chmod(File().c_str(), 0640), 0);
    LoadSettings();
    Shared.FilesPath = "/fido/";
    SaveSettings();
    struct stat st {};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // A save that puts a new file in the old one's place would leave it to root unless owner and
    // group are carried over.
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(ReadFile().find("\"FilePath\"=\"/fido/\""), std::string::npos);

    // The first save into the user's own directory gives the new file to that user too.
    std::remove(File().c_str());
    // With no file to take the owner from, the directory's owner decides.
    ASSERT_EQ(chown((config_.Path() + "/Quarrow").c_str(), kUser, kGroup), 0);
    SaveSettings();
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SettingsStoreTest, SaveWritesThroughALinkToItsTarget)
{
    struct Case {
        const char* what;
        std::string link;    // the link's text, standing as the settings file
        std::string target;  // the file it ends in, from the config home
        // Whether the target is written before the save; if not, the save must create it where the
        // link points.
        bool exists;
    };
    config_.MakeDir("real");
    const Case cases[] = {
        {"relative link", "../real/Brindle.reg", "real/Brindle.reg", true},
        {"absolute link", config_.Path() + "/real/abs.reg", "real/abs.reg", true},
        {"link to a link", "chain.reg", "real/Brindle.reg", true},
        {"link to a file not there yet", "../real/new.reg", "real/new.reg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config_.MakeDirIfMissing("Quarrow");
        // Removes what the round before left. remove() takes away the link itself, not the file it
        // leads to, so the target is removed on its own.
        std::remove(File().c_str());
        std::remove((config_.Path() + "/Quarrow/chain.reg").c_str());
        const std::string target = config_.Path() + "/" + c.target;
        std::remove(target.c_str());
        if (c.exists) {
            config_.Write(c.target, Key("\"Note\"=\"theirs\"\n"));
            chmod(target.c_str(), 0644);
        }
        // Makes the second link of a chain: Brindle.reg leads to chain.reg and that to the real
        // file. A relative link is read from the directory it stands in, hence the "../".
        if (c.link == "chain.reg") {
            ASSERT_EQ(
                symlink("../real/Brindle.reg", (config_.Path() + "/Quarrow/chain.reg").c_str()), 0);
        }
        ASSERT_EQ(symlink(c.link.c_str(), File().c_str()), 0);

        ResetSharedState();
        LoadSettings();
        Shared.FilesPath = "/through/";
        SaveSettings();
        struct stat st {};
        // lstat looks at the link itself. A save that renamed over the path given would have put a
        // plain file in its place.
        ASSERT_EQ(lstat(File().c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        const std::string written = fs::ReadFile(Dir(), target, 1 << 16).value_or("");
        EXPECT_NE(written.find("\"FilePath\"=\"/through/\""), std::string::npos) << written;
        // The other program's value must be there just when the target existed before; a new file
        // has none.
        EXPECT_EQ(written.find("\"Note\"=\"theirs\"") != std::string::npos, c.exists);
        if (c.exists) {
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            // The mode kept is the target's, not one made up for a new file.
            EXPECT_EQ(st.st_mode & 07777, 0644u);
        }
        ResetSharedState();
        LoadSettings();
        EXPECT_EQ(Shared.FilesPath, "/through/");
    }
    // A loop of links is nobody's settings file: nothing is written.
    std::remove(File().c_str());
    // The link names itself, so following it never arrives at a file.
    ASSERT_EQ(symlink("Brindle.reg", File().c_str()), 0);
    SaveSettings();
    struct stat st {};
    ASSERT_EQ(lstat(File().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(SettingsStoreTest, FilesPathWithoutItsFinalSlashGetsOne)
{
    // Pairs of the text in the file and the path after a load. In the last, the doubled
    // backslashes are read as single ones, and since a backslash is no separator here, the slash
    // is still added after it.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/x/files", "/x/files/"},
        {"/x/files/", "/x/files/"},
        {"files", "files/"},  // relative, as a hand edit left it
        {"/", "/"},
        {"", std::nullopt},
        {"C:\\\\FIDO\\\\FILES\\\\", "C:\\FIDO\\FILES\\/"},
    };
    for (const auto& [stored, loaded] : cases) {
        WriteFile(Key("\"FilePath\"=\"" + stored + "\"\n"));
        ResetSharedState();
        LoadSettings();
        EXPECT_EQ(Shared.FilesPath, loaded) << stored;
    }
}

TEST_F(SettingsStoreTest, LongNamedHexValueContinuedOverManyLines)
{
    // Another tool's blob with a long name, continued line after line: read whole, and
    // kept by a save, however long the name and however many the lines.
    const std::string name(20000, 'N');
    std::string lines = "\"" + name + "\"=hex:00,\\\n";
    std::string joined = "\"" + name + "\"=hex:00,";
    for (int i = 0; i < 5000; ++i) {
        lines += "  01,02,\\\n";
        joined += "01,02,";
    }
    lines += "  ff\n";
    joined += "ff\n";
    // Our own values stand on both sides of the blob, so Language is read only if its end was
    // found correctly.
    WriteFile(Key("\"FilePath\"=\"/fido/\"\n" + lines + "\"Language\"=dword:00000001\n"));
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/fido/");
    EXPECT_EQ(Shared.Language, 1);
    SaveSettings();
    // The blob is looked for with its line breaks: a save must not join the lines it read as one
    // value.
    EXPECT_NE(
        ReadFile().find("\"FilePath\"=\"/fido/\"\n" + lines + "\"Language\"=dword:00000001\n"),
        std::string::npos);
    LoadSettings();
    EXPECT_EQ(Shared.Language, 1);
}

TEST_F(SettingsStoreTest, OthersValuesSurviveEverySave)
{
    // Written by another tool, in our section: every save keeps them byte for byte.
    const struct {
        const char* what;
        std::string lines;
    } cases[] = {
        // The blank after the backslash keeps it from continuing the line, here as at
        // every later read.
        {"backslash and blank", "\"Bin\"=hex:01,02,\\ \n\"Kept\"=\"yes\"\n"},
        // The list holds the text's own terminating zero; a save must not add another.
        {"hex(1) text", "\"Note\"=hex(1):61,0a,62,00\n"},
        {"CR line ends", "\"Kept\"=hex:01\r\n\"More\"=hex:02\r \r\n"},
        {"continued hex list", "\"Long\"=hex:01,02,\\\r\n  03,04\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Key("\"FilePath\"=\"/fido/\"\n" + c.lines));
        std::string first;
        // Three rounds, because a fault that adds or loses a little at each save may not show
        // after the first.
        for (int save = 1; save <= 3; ++save) {
            ResetSharedState();
            LoadSettings();
            EXPECT_EQ(Shared.FilesPath, "/fido/");
            SaveSettings();
            const std::string content = ReadFile();
            // rfind from position 0 can match only at the start, so this asks whether the file
            // begins with these lines. Our missing values are added after them.
            EXPECT_EQ(content.rfind(Key("\"FilePath\"=\"/fido/\"\n" + c.lines), 0), 0u) << content;
            if (save == 1)
                first = content;
            // The first save adds the values that were missing; from then on nothing differs, so
            // the file must stay the same.
            EXPECT_EQ(content, first) << "save " << save;
        }
    }
}

TEST_F(SettingsStoreTest, BackslashJoinsLinesOnlyInsideAHexList)
{
    // The comment ends in a backslash. Were it taken as a continuation, the FilePath line would be
    // swallowed by the comment and the path lost.
    WriteFile(
        Key("; files used to live in C:\\FIDO\\\n\"FilePath\"=\"/fido/files/\"\n"
            "\"Path\"=\"C:\\\\FIDO\\\\\"\n\"Language\"=dword:00000001\n"));
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/fido/files/");
    EXPECT_EQ(Shared.Language, 1);
    SaveSettings();
    ResetSharedState();
    LoadSettings();
    EXPECT_EQ(Shared.FilesPath, "/fido/files/");
    // The other program's path also ends in backslashes, before its quote, and must be kept as
    // written.
    EXPECT_NE(ReadFile().find("\"Path\"=\"C:\\\\FIDO\\\\\"\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, FileThatCannotBeTakenAsSettingsIsNeverReplaced)
{
    // The last one has the right section and a readable value but no REGEDIT4 line, and that alone
    // is enough for the whole file to be refused.
    const std::string notOurs[] = {
        // A registry export in UTF-16, as Windows writes it.
        std::string("\xFF\xFER\0E\0G\0E\0D\0I\0T\0", 16),
        std::string("\0\0\0\xFF\xFE binary", 12),
        "[HKEY_CURRENT_USER\\Software\\Quarrow\\Brindle]\n\"Language\"=dword:00000001\n",
    };
    for (const std::string& content : notOurs) {
        WriteFile(content);
        ResetSharedState();
        LoadSettings();
        EXPECT_EQ(SettingsLoadProblem(), "not in the REGEDIT4 form");
        // The value 1 in the last text must not be taken either.
        EXPECT_EQ(Shared.Language, 0);  // defaults, as with no file
        Shared.FilesPath = "/fido/";
        SaveSettings();
        // The changed path is given up rather than written over a file whose content was not
        // understood.
        EXPECT_EQ(ReadFile(), content);
    }
    std::remove(File().c_str());
    LoadSettings();
    EXPECT_EQ(SettingsLoadProblem(), std::nullopt);  // missing is no problem
    // The path set in the loop is still in memory, as a load without a file keeps it, and with
    // nothing in the way it is now saved.
    SaveSettings();
    EXPECT_NE(ReadFile().find("\"FilePath\"=\"/fido/\""), std::string::npos);
}

TEST_F(SettingsStoreTest, UnreadableFileIsNeverReplaced)
{
    const std::string content = Key("\"FilePath\"=\"/fido/\"\n\"Other\"=\"keep me\"\n");
    WriteFile(content);
    // Mode 0 takes the right to read even from the file's owner.
    ASSERT_EQ(chmod(File().c_str(), 0), 0);
    // The directory is the user's own, so a save could rename over the file.
    ASSERT_EQ(chmod(config_.Path().c_str(), 0755), 0);
    ASSERT_EQ(chmod((config_.Path() + "/Quarrow").c_str(), 0777), 0);
    // Run without root's rights, since root may read the file whatever its mode and the test would
    // prove nothing.
    const testing::Unprivileged r = testing::RunUnprivileged([this] {
        LoadSettings();
        const std::string problem = SettingsLoadProblem().value_or("none");
        Shared.FilesPath = "/new/";
        SaveSettings();
        return problem + "|" + Shared.FilesPath.value_or("");
    });
    if (!r.Ran)
        GTEST_SKIP() << r.Reason;
    // The load names the reason, and the new path stays in memory although it was not saved.
    EXPECT_EQ(r.Output, "Permission denied|/new/");
    // The file must be made readable again before its content can be compared.
    ASSERT_EQ(chmod(File().c_str(), 0644), 0);
    EXPECT_EQ(ReadFile(), content);
}

TEST(FilterRecord, CopyMakesItsOwnCopiesAndClearEmpties)
{
    FilterSettings source;
    source.FilterKey = "Area";
    // Set but empty, unlike the fields left unset; the copy has to keep that difference to compare
    // equal.
    source.FilterVal2 = "";
    source.FilterMonth = 7;
    source.FilterMode = 0x3F;
    FilterSettings target;
    target.FilterKey2 = "stale";
    CopyFilter(target, source);
    EXPECT_EQ(target, source);
    // A copy replaces the whole record: a text unset in the source is unset in the target too,
    // whatever it held.
    EXPECT_FALSE(target.FilterKey2);
    // Changing the target's text must not reach the source, which would happen if the two shared
    // it.
    target.FilterKey->append("X");
    EXPECT_EQ(source.FilterKey, "Area");
    ClearFilter(target);
    EXPECT_EQ(target, FilterSettings{});
}

}  // namespace
}  // namespace brindle

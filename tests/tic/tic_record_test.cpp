/*
 * Checks the way from a tic on disk to a TicRecord, from there to the texts shown, and the
 * deletion of the file the tic announces. Each test writes a tic, usually with files around it,
 * sets Shared.FilesPath and then parses. ParseTic looks the announced file up while it runs, so
 * the path has to be set before it. The record keeps the values as read and the lookup's result,
 * while TicTextsOf adds markers, defaults, wrapping and code page conversion. DeleteAnnouncedFile
 * works from the record and not from the texts.
 */
#include "tic/tic_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "fixture.h"

namespace brindle {
namespace {

using testing::Tic;

// Selects text set 0 for each test, which the expected "None" and "N/A" rely on. Tests that leave
// Shared.FilesPath alone expect it to be unset at their start.
class TicRecordTest : public testing::BrindleTest {
protected:
    TicRecordTest()
    {
        SelectTexts(0);
        files_ = dir_.MakeDir("files") + "/";
    }

    // A failed parse marks the test as failed but still returns the record, so the caller's own
    // checks run as well.
    TicRecord ParseRecord(const std::string& name)
    {
        TicRecord r;
        EXPECT_TRUE(ParseTic(r, name));
        return r;
    }
    // What the windows show of the tic.
    TicTexts Parse(const std::string& name) { return TicTextsOf(ParseRecord(name)); }

    // Ends in a slash, the form in which the tests hand a directory to Shared.FilesPath.
    std::string files_;
};

TEST_F(TicRecordTest, TicAsAnotherProgramWroteIt)
{
    // Lines end in a bare line feed and the Ldesc keywords come in mixed case; both have to be
    // accepted. Keywords without a text of their own, such as Crc or Seenby, must not disturb the
    // others.
    dir_.Write("a1b2c3d4.tic",
               Tic({"Area FIDONEWS", "AreaDesc Weekly news", "Origin 2:2/0", "From 2:5020/1",
                    "To Sysop, 2:5020/9999", "File FNEWS652.ZIP", "Desc FidoNews 52", "LDesc first",
                    "ldesc second", "LDESC third", "Size 24", "Crc 1A2B3C4D", "Date 1766400000",
                    "Path 2:5020/1 1766400000", "Seenby 2:5020/9999", "Pw SECRET",
                    "Destination 2:5020/9999"},
                   "\n"));
    // The length differs from the tic's Size on purpose: "24/1234" shows the tic's claim first and
    // the size on disk second.
    dir_.Write("files/FNEWS652.ZIP", std::string(1234, 'z'));
    dir_.SetTime("files/FNEWS652.ZIP", testing::LocalTime(2026, 12, 21, 8, 5, 9));
    dir_.SetTime("a1b2c3d4.tic", testing::LocalTime(1998, 10, 5, 9, 7, 3));
    Shared.FilesPath = files_;

    const TicTexts r = Parse("a1b2c3d4.tic");
    EXPECT_EQ(r.Origin, "2:2/0");
    EXPECT_EQ(r.AreaDesc, "Weekly news");
    EXPECT_EQ(r.TicPath, "a1b2c3d4.tic");
    EXPECT_EQ(r.File, "FNEWS652.ZIP");
    EXPECT_EQ(r.Area, "FIDONEWS");
    EXPECT_EQ(r.Desc, "FidoNews 52");
    EXPECT_EQ(r.Destination, "2:5020/9999");
    // Repeated Ldesc lines are joined in their order by "\r\n", whatever line ends the tic itself
    // uses.
    EXPECT_EQ(r.Ldesc, "first\r\nsecond\r\nthird");
    EXPECT_EQ(r.FileTime, "Mon Dec 21 08:05:09 2026");
    EXPECT_EQ(r.TicTime, "Mon Oct 05 09:07:03 1998");
    EXPECT_EQ(r.Size, "24/1234");
    EXPECT_EQ(r.Replaces, "N/A");
}

// A keyword that does not occur leaves its text unset, except that Replaces and Ldesc have
// defaults. Without a File line there is nothing to look up, so Size shows the tic's number alone,
// with no slash.
TEST_F(TicRecordTest, TicWithoutFileLine)
{
    dir_.Write("nofile.tic", Tic({"Area X", "Size 10"}));
    Shared.FilesPath = files_;
    const TicTexts r = Parse("nofile.tic");
    EXPECT_EQ(r.TicPath, "nofile.tic");
    EXPECT_TRUE(r.TicTime);
    EXPECT_EQ(r.Area, "X");
    EXPECT_EQ(r.Replaces, "N/A");
    EXPECT_EQ(r.Ldesc, "None");
    EXPECT_FALSE(r.File);
    EXPECT_FALSE(r.FileTime);
    EXPECT_EQ(r.Size, "10");
    EXPECT_FALSE(r.Desc);
    EXPECT_FALSE(r.Origin);

    dir_.Write("bare.tic", Tic({"Area X"}));
    // With neither a Size nor a File line there is no size text at all.
    EXPECT_FALSE(Parse("bare.tic").Size);
}

// The texts show the last Desc and the last Area, unlike Ldesc, whose lines are joined.
TEST_F(TicRecordTest, RepeatedAndEmptyLines)
{
    dir_.Write("a.tic", Tic({"Desc first", "Desc second", "Area A", "Area B", "Ldesc ",
                             "Replaces OLD.ZIP", "FILE X.ZIP"}));
    const TicTexts r = Parse("a.tic");
    EXPECT_EQ(r.Desc, "second");
    EXPECT_EQ(r.Area, "B");
    EXPECT_EQ(r.Ldesc, "");  // present and empty: text 12 is not used
    EXPECT_EQ(r.Replaces, "OLD.ZIP");
    EXPECT_EQ(r.File, "Error in Path to X.ZIP");  // no files path set
    // The part before the slash is empty because the tic has no Size line; "na" stands for a file
    // that was not found.
    EXPECT_EQ(r.Size, "/na");
}

TEST_F(TicRecordTest, AnnouncedFileFoundMissingOrUnreachable)
{
    dir_.Write("files/HERE.ZIP", "12345");
    // Lies right beside files/, so "../secret" would reach it if the name were simply appended to
    // the files path.
    dir_.Write("secret", "not an announced file");
    struct Case {
        std::optional<std::string> filesPath;
        const char* file;
        const char* shownFile;
        const char* size;
        bool fileTime;
    };
    const Case cases[] = {
        {files_, "HERE.ZIP", "HERE.ZIP", "77/5", true},
        {files_, "GONE.ZIP", "N/A GONE.ZIP", "77/na", false},
        {std::nullopt, "HERE.ZIP", "Error in Path to HERE.ZIP", "77/na", false},
        // A name that would lead out of the files path is never looked up there.
        {files_, "../secret", "N/A ../secret", "77/na", false},
        {files_, "..", "N/A ..", "77/na", false},
        {files_, ".", "N/A .", "77/na", false},
        {files_, "", "N/A ", "77/na", false},
    };
    for (const auto& c : cases) {
        Shared.FilesPath = c.filesPath;
        // The same tic is written anew for each row. With an empty name the line is still "File "
        // with its blank, so the keyword counts as present and the text is the marker alone.
        dir_.Write("t.tic", Tic({"Size 77", std::string("File ") + c.file}));
        const TicTexts r = Parse("t.tic");
        EXPECT_EQ(r.File, c.shownFile) << c.file;
        EXPECT_EQ(r.Size, c.size) << c.file;
        EXPECT_EQ(r.FileTime.has_value(), c.fileTime) << c.file;
    }
}

// The announced file is a regular file (or a link to one) named as the tic says, or,
// failing that, in other letters; a choice among several is the first in byte order.
TEST_F(TicRecordTest, AnnouncedFileLookedUpWithoutRegardToCase)
{
    // The files and links are made first, then a tic naming the given file is parsed; found is the
    // name on disk the lookup must report, or nothing. With filesPath false the directory is
    // filled but Shared.FilesPath stays unset.
    struct Case {
        const char* name;
        std::vector<std::string> files;  // in files/; a trailing "/" makes a directory
        std::vector<std::pair<std::string, std::string>> links;  // name, target
        bool filesPath;
        const char* file;
        std::optional<std::string> found;
    };
    // In the row with two candidates neither matches the tic's letters exactly; "Foo.zip" wins
    // because "F" (70) comes before "f" (102) in byte order. A directory with the exact name does
    // not end the search, so "foo.zip" is still found next to "FOO.ZIP/".
    const Case cases[] = {
        {"exact", {"FOO.ZIP", "foo.zip"}, {}, true, "FOO.ZIP", "FOO.ZIP"},
        {"other case", {"fnews652.zip"}, {}, true, "FNEWS652.ZIP", "fnews652.zip"},
        {"two candidates", {"foo.zip", "Foo.zip"}, {}, true, "FOO.ZIP", "Foo.zip"},
        {"none", {"bar.zip"}, {}, true, "FOO.ZIP", std::nullopt},
        {"no files path", {"FOO.ZIP"}, {}, false, "FOO.ZIP", std::nullopt},
        // Code page 866 "\x80" is Windows-1251 "\xc0", whose small letter is "\xe0".
        {"only A-Z fold", {"\xe0.zip"}, {}, true, "\x80.zip", std::nullopt},
        {"converted name", {"\xc0.zip"}, {}, true, "\x80.zip", "\xc0.zip"},
        {"directory", {"sub/"}, {}, true, "sub", std::nullopt},
        {"directory passed over", {"FOO.ZIP/", "foo.zip"}, {}, true, "FOO.ZIP", "foo.zip"},
        {"link to a file", {"real.zip"}, {{"foo.zip", "real.zip"}}, true, "FOO.ZIP", "foo.zip"},
        {"link to a directory", {"d/"}, {{"foo.zip", "d"}}, true, "FOO.ZIP", std::nullopt},
        {"dangling link", {}, {{"FOO.ZIP", "gone"}}, true, "FOO.ZIP", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each row keeps the files of one row from being found in the next.
        testing::TempDir files;
        for (const std::string& f : c.files) {
            if (f.back() == '/')
                files.MakeDir(f.substr(0, f.size() - 1));
            else
                files.Write(f, "1234");
        }
        // The targets are relative and so are resolved in the directory that holds the link.
        for (const auto& [link, target] : c.links)
            ASSERT_EQ(symlink(target.c_str(), files.Path(link).c_str()), 0);
        Shared.FilesPath =
            c.filesPath ? std::optional<std::string>(files.Path() + "/") : std::nullopt;
        dir_.Write("t.tic", Tic({"Size 4", std::string("File ") + c.file}));
        const TicRecord record = ParseRecord("t.tic");
        EXPECT_EQ(record.Announced->FoundName, c.found);
        const TicTexts r = TicTextsOf(record);
        // File keeps the tic's own letters; only the marker tells whether it was found.
        const std::string marker = !c.filesPath ? Text(TextId::NoFilesPathMarker)
                                   : c.found    ? ""
                                                : Text(TextId::NotFoundMarker);
        EXPECT_EQ(r.File, marker + DosToWindows(c.file));
        // Each file written has four bytes. For the link to a file this also shows that the target
        // is measured, as the link itself would be as long as its target's name, eight bytes.
        EXPECT_EQ(r.Size, c.found ? "4/4" : "4/na");
        EXPECT_EQ(r.FileTime.has_value(), c.found.has_value());
    }
}

// The record holds the tic's values as read and what the lookup found; the markers and
// defaults are only in the texts made of it.
TEST_F(TicRecordTest, TheRecordKeepsDataTheTextsShowIt)
{
    dir_.Write("files/fnews652.zip", std::string(1234, 'z'));
    dir_.SetTime("files/fnews652.zip", 1766300709);
    dir_.Write("a.tic", Tic({"Area A", "Area B", "File FNEWS652.ZIP", "Size 24", "Desc \x8d\xae",
                             "Ldesc one", "Ldesc two"}));
    dir_.SetTime("a.tic", 907578423);
    // One tic is parsed against three settings: the directory that holds the file, one that lacks
    // it, and none. The values read from the tic have to be the same each time; only Announced may
    // differ.
    for (const auto& [filesPath, lookup] :
         {std::pair{std::optional(files_), AnnouncedLookup::Found},
          std::pair{std::optional(dir_.Path() + "/"), AnnouncedLookup::NotInFilesPath},
          std::pair{std::optional<std::string>(), AnnouncedLookup::NoFilesPath}}) {
        Shared.FilesPath = filesPath;
        const TicRecord r = ParseRecord("a.tic");
        EXPECT_EQ(r.TicPath, "a.tic");
        EXPECT_EQ(r.TicTime, 907578423);
        // The record keeps both Area values in the order read, although the texts show just the
        // last.
        EXPECT_EQ(r.Area, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(r.File, std::vector<std::string>{"FNEWS652.ZIP"});
        EXPECT_EQ(r.Size, std::vector<std::string>{"24"});
        EXPECT_EQ(r.Desc, std::vector<std::string>{"\x8d\xae"});  // as read, code page 866
        EXPECT_EQ(r.Ldesc, (std::vector<std::string>{"one", "two"}));
        EXPECT_TRUE(r.Replaces.empty());
        ASSERT_TRUE(r.Announced);
        EXPECT_EQ(r.Announced->Name, "FNEWS652.ZIP");
        EXPECT_EQ(r.Announced->Lookup, lookup);
        const bool found = lookup == AnnouncedLookup::Found;
        // The name on disk is kept apart from the tic's own, since the two differ in case here.
        // Name, size and time of the found file are either all set or all unset.
        EXPECT_EQ(r.Announced->FoundName,
                  found ? std::optional<std::string>("fnews652.zip") : std::nullopt);
        EXPECT_EQ(r.Announced->Size, found ? std::optional<std::int64_t>(1234) : std::nullopt);
        EXPECT_EQ(r.Announced->Time, found ? std::optional<std::time_t>(1766300709) : std::nullopt);
    }
    Shared.FilesPath.reset();
    dir_.Write("none.tic", Tic({"Area A"}));
    // No File line means no Announced at all, which is different from a lookup that found nothing.
    EXPECT_FALSE(ParseRecord("none.tic").Announced);
}

// The name is looked up as the tic writes it (as a tosser on this system stores it),
// then in its Windows-1251 form, but never in a form in which a byte became a blank:
// that names another file. Delete File removes exactly what was found.
TEST_F(TicRecordTest, TheTicsOwnBytesFirstThenTheConvertedFormNeverABlankedOne)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* file;  // the tic's File value
        std::optional<std::string> found;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xB0b"
    // would be read as one escape. The order tested is own bytes, own bytes in other letters, then
    // the converted form, so "\x80.ZIP" wins over "\xC0.zip" for "\x80.zip". For "\x80\xC5.zip"
    // the converted form would be "\xC0 .zip", which exists but must not be taken, as its blank
    // came from the conversion.
    const Case cases[] = {
        {"own bytes",
         {"a\xB0"
          "b",
          "a b"},
         "a\xB0"
         "b",
         "a\xB0"
         "b"},
        {"own bytes in other letters",
         {"A\xB0"
          "B"},
         "a\xB0"
         "b",
         "A\xB0"
         "B"},
        {"converted form", {"\xC0.zip"}, "\x80.zip", "\xC0.zip"},
        {"converted in other letters", {"\xC0.ZIP"}, "\x80.zip", "\xC0.ZIP"},
        {"own before converted", {"\x80.zip", "\xC0.zip"}, "\x80.zip", "\x80.zip"},
        {"own folded before converted", {"\x80.ZIP", "\xC0.zip"}, "\x80.zip", "\x80.ZIP"},
        {"a byte that would become a blank",
         {"a b"},
         "a\xB0"
         "b",
         std::nullopt},
        {"box drawing among letters", {"\xC0 .zip"}, "\x80\xC5.zip", std::nullopt},
        {"no-break space",
         {"a b"},
         "a\xFF"
         "b",
         std::nullopt},
        {"a blank of the tic's own", {"a b"}, "a b", "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir files;
        for (const std::string& f : c.files)
            files.Write(f, "1234");
        Shared.FilesPath = files.Path() + "/";
        dir_.Write("t.tic", Tic({std::string("File ") + c.file}));
        const TicRecord r = ParseRecord("t.tic");
        ASSERT_TRUE(r.Announced);
        EXPECT_EQ(r.Announced->FoundName, c.found);
        EXPECT_EQ(DeleteAnnouncedFile(r), c.found.has_value());
        // Only the file that was found may be gone. When nothing was found, the comparison with an
        // empty optional is true for each name, so all files must still exist.
        for (const std::string& f : c.files)
            EXPECT_EQ(Exists(files.Path(f)), f != c.found) << f;
    }
}

// A files path swapped for a link between the display and Delete File loses nothing in
// the link's target.
TEST_F(TicRecordTest, DeleteFileActsOnTheDirectoryTheLookupOpened)
{
    dir_.Write("files/X.ZIP", "x");
    dir_.MakeDir("other");
    dir_.Write("other/X.ZIP", "x");
    dir_.Write("x.tic", Tic({"File X.ZIP"}));
    Shared.FilesPath = files_;
    const TicRecord r = ParseRecord("x.tic");
    ASSERT_EQ(r.Announced->Lookup, AnnouncedLookup::Found);
    // From here the files path leads through the link to other/, where a file of the same name
    // waits. The directory that was looked in lives on as files.old.
    ASSERT_EQ(rename(dir_.Path("files").c_str(), dir_.Path("files.old").c_str()), 0);
    ASSERT_EQ(symlink("other", dir_.Path("files").c_str()), 0);
    // The delete is refused and both files stay, since the path no longer leads to the directory
    // opened at the lookup.
    EXPECT_FALSE(DeleteAnnouncedFile(r));
    EXPECT_TRUE(Exists("other/X.ZIP"));
    EXPECT_TRUE(Exists("files.old/X.ZIP"));
    // A record copied (as the same-file window keeps one) shares the open directory.
    const TicRecord copy = r;
    // With the link removed and the directory back under its old name, the same deletion succeeds
    // through the copy.
    ASSERT_EQ(unlink(dir_.Path("files").c_str()), 0);
    ASSERT_EQ(rename(dir_.Path("files.old").c_str(), dir_.Path("files").c_str()), 0);
    EXPECT_TRUE(DeleteAnnouncedFile(copy));
    EXPECT_FALSE(Exists("files/X.ZIP"));
}

TEST_F(TicRecordTest, Cp866TextsAreConvertedAndTheConvertedNameIsLookedUp)
{
    // "ФАЙЛ.ZIP": 94 80 89 8B in code page 866, D4 C0 C9 CB in Windows-1251.
    dir_.Write("files/\xD4\xC0\xC9\xCB.ZIP", "abc");
    Shared.FilesPath = files_;
    dir_.Write("ru.tic",
               Tic({"File \x94\x80\x89\x8B.ZIP", "Desc \x8F\xE0\xA8\xA2\xA5\xE2 \xC4 \xB3",
                    "AreaDesc \x8D\xAE\xA2\xAE\xE1\xE2\xA8", "Ldesc \xE0\xA0\xA7",
                    "Ldesc \xA4\xA2\xA0", "Area \x8F"}));
    const TicTexts r = Parse("ru.tic");
    EXPECT_EQ(r.File, "\xD4\xC0\xC9\xCB.ZIP");
    // The tic has no Size line, and the three bytes on disk show that the file was found under its
    // converted name.
    EXPECT_EQ(r.Size, "/3");
    // Of the two blanks at the end one is the tic's own and the other is what 0xB3 became.
    EXPECT_EQ(r.Desc, "\xCF\xF0\xE8\xE2\xE5\xF2 \x97  ");
    EXPECT_EQ(r.AreaDesc, "\xCD\xEE\xE2\xEE\xF1\xF2\xE8");
    EXPECT_EQ(r.Ldesc, "\xF0\xE0\xE7\r\n\xE4\xE2\xE0");
    EXPECT_EQ(r.Area, "\x8F");  // Area is shown as read
}

TEST_F(TicRecordTest, LongDescIsWrappedAt65)
{
    const std::string desc(100, 'd');
    dir_.Write("long.tic", Tic({"Desc " + desc}));
    // 100 bytes are cut into 65 and 35 with one break between them.
    EXPECT_EQ(Parse("long.tic").Desc, std::string(65, 'd') + "\r\n" + std::string(35, 'd'));
}

TEST_F(TicRecordTest, RussianTextsAtParseTime)
{
    // The selected set supplies the Ldesc default, entry 12, and the marker for a missing files
    // path, entry 21. Replaces and the marker for a file not found read "N/A" in this set too.
    SelectTexts(1);
    dir_.Write("a.tic", Tic({"File X.ZIP"}));
    TicTexts r = Parse("a.tic");
    EXPECT_EQ(r.Ldesc, RussianTexts()[12]);
    EXPECT_EQ(r.Replaces, "N/A");
    EXPECT_EQ(r.File, RussianTexts()[21] + "X.ZIP");
    // The same tic gets the other marker now, because there is a directory to look in but no X.ZIP
    // inside it.
    Shared.FilesPath = files_;
    EXPECT_EQ(Parse("a.tic").File, "N/A X.ZIP");
}

TEST_F(TicRecordTest, MissingTicLeavesAnEmptyRecord)
{
    TicRecord r;
    // A value left from an earlier parse must not survive a failed one: ParseTic empties the
    // record even when it returns false.
    r.Area = {"stale"};
    EXPECT_FALSE(ParseTic(r, "nothing.tic"));
    EXPECT_EQ(r, TicRecord{});
}

TEST_F(TicRecordTest, TicThatCannotBeReadStillHasItsPathAndTime)
{
    // A directory named like a tic has a time but no lines that can be read. ParseTic still
    // returns true for it, as ParseRecord checks, and the texts fall back to the same defaults as
    // for a tic without those keywords.
    dir_.MakeDir("dir.tic");
    const TicTexts r = Parse("dir.tic");
    EXPECT_EQ(r.TicPath, "dir.tic");
    EXPECT_TRUE(r.TicTime);
    EXPECT_EQ(r.Replaces, "N/A");
    EXPECT_EQ(r.Ldesc, "None");
    EXPECT_FALSE(r.Area);
}

}  // namespace
}  // namespace brindle

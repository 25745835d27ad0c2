#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "fake_front_end.h"
#include "fixture.h"
#include "windows/same_file_window_model.h"
#include "windows/tic_window_model.h"

namespace brindle::windows {
namespace {

using testing::Tic;

// The TIC window and the same-file window it opens, on a files path with one file.
class TicWindowsModelTest : public testing::BrindleTest {
protected:
    TicWindowsModelTest()
    {
        SelectTexts(0);
        files_ = dir_.MakeDir("files") + "/";
        Shared.FilesPath = files_;
        Shared.PendingRefresh = 0;
        dir_.Write("files/fnews652.zip", "12345");
        dir_.Write("news.tic", Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Size 1234"}));
        dir_.Write("again.tic", Tic({"File fnews652.zip 12345", "Size 5"}));
        dir_.Write("other.tic", Tic({"File OTHER.ZIP"}));
    }

    TicWindowModel& OpenTic(const std::string& name)
    {
        tic_ = std::make_unique<TicWindowModel>(ticWindow_, children_, session_, name);
        EXPECT_TRUE(tic_->SetUp());
        return *tic_;
    }
    std::string Item(int id) { return ticWindow_.texts[id]; }

    std::string files_;
    testing::FakeWindow ticWindow_;
    testing::FakeChildren children_;
    std::unique_ptr<TicWindowModel> tic_;
};

// The three states of File: found, not in the files path, no files path.
TEST_F(TicWindowsModelTest, FileFoundMissingOrWithoutFilesPath)
{
    dir_.Write("gone.tic", Tic({"File GONE.ZIP", "Size 9"}));
    struct Case {
        const char* tic;
        bool filesPath;
        const char* file;
        const char* size;
        const char* sameFileTitle;
        std::vector<std::string> sameFileTics;
    };
    const Case cases[] = {
        {"news.tic",
         true,
         "FNEWS652.ZIP",
         "1234/5",
         "File: FNEWS652.ZIP",
         {"again.tic", "news.tic"}},
        {"gone.tic", true, "N/A GONE.ZIP", "9/na", "File: GONE.ZIP (N/A)", {"gone.tic"}},
        {"news.tic",
         false,
         "Error in Path to FNEWS652.ZIP",
         "1234/na",
         "File: FNEWS652.ZIP (Error in Path)",
         {"again.tic", "news.tic"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Shared.FilesPath = c.filesPath ? std::optional(files_) : std::nullopt;
        TicWindowModel& m = OpenTic(c.tic);
        EXPECT_EQ(ticWindow_.title, std::string("Tic: ") + c.tic);
        EXPECT_EQ(Item(TicId::File), c.file);
        EXPECT_EQ(Item(TicId::Size), c.size);
        EXPECT_EQ(Item(TicId::FileTime).empty(), std::string(c.size).ends_with("/na"));

        // File Info opens the same-file window over this one with this record.
        testing::FakeWindow sameWindow;
        children_.runs.clear();
        children_.whileOpen = [&] {
            SameFileWindowModel same(sameWindow, children_, session_, m.Record());
            same.SetUp();
        };
        m.FileInfo();
        children_.whileOpen = nullptr;
        ASSERT_EQ(children_.runs.size(), 1u);
        EXPECT_EQ(children_.runs[0].kind, "same-file");
        EXPECT_EQ(sameWindow.title, c.sameFileTitle);
        EXPECT_EQ(sameWindow.list.entries, c.sameFileTics);
        EXPECT_EQ(sameWindow.texts[SameFileId::Count], std::to_string(c.sameFileTics.size()));
        EXPECT_EQ(sameWindow.texts[SameFileId::Size], c.size);
    }
}

TEST_F(TicWindowsModelTest, DeleteFileRemovesOnlyTheFileFoundAndShowsTheTicAnew)
{
    TicWindowModel& m = OpenTic("news.tic");
    m.DeleteFile();
    EXPECT_FALSE(Exists(files_ + "fnews652.zip"));
    EXPECT_EQ(Item(TicId::File), "N/A FNEWS652.ZIP");
    EXPECT_FALSE(ticWindow_.outcome);  // the window stays
    // A second press finds the marker and deletes nothing, even a file that turned up.
    dir_.Write("files/fnews652.zip", "again");
    m.DeleteFile();
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));

    // Without a files path nothing is deleted at all.
    Shared.FilesPath.reset();
    TicWindowModel& bare = OpenTic("news.tic");
    bare.DeleteFile();
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(TicWindowsModelTest, DeleteTicRaisesPendingRefreshAndEndsTheWindow)
{
    TicWindowModel& m = OpenTic("news.tic");
    m.DeleteTic();
    EXPECT_FALSE(Exists(dir_.Path("news.tic")));
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    EXPECT_EQ(ticWindow_.outcome, Outcome::Ok);

    // A tic gone before the set-up ends the window at once, to be shown not at all.
    TicWindowModel gone(ticWindow_, children_, session_, "news.tic");
    ticWindow_.outcome.reset();
    EXPECT_FALSE(gone.SetUp());
    EXPECT_EQ(ticWindow_.outcome, Outcome::Ok);
}

TEST_F(TicWindowsModelTest, SameFileDeleteKeepsWhatStaysAndCountsWhatWent)
{
    dir_.Write("locked.tic", Tic({"File FNEWS652.ZIP"}));
    dir_.MakeDir("dir.tic");  // a directory named like a tic is never deleted
    ASSERT_EQ(chmod(dir_.Path("locked.tic").c_str(), 0444), 0);
    TicWindowModel& tic = OpenTic("news.tic");
    testing::FakeWindow w;
    SameFileWindowModel m(w, children_, session_, tic.Record());
    m.SetUp();
    ASSERT_EQ(w.list.entries, (std::vector<std::string>{"again.tic", "locked.tic", "news.tic"}));
    EXPECT_EQ(w.list.current, 0);  // the first entry current, nothing selected
    EXPECT_TRUE(w.list.selected.empty());

    // Nothing selected: nothing happens.
    w.list.Select({});
    m.Delete();
    EXPECT_EQ(w.list.Count(), 3);
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);

    ASSERT_EQ(unlink(dir_.Path("news.tic").c_str()), 0);  // already gone: counts as deleted
    w.list.Select({0, 1, 2});
    m.Delete();
    EXPECT_EQ(w.list.entries, std::vector<std::string>{"locked.tic"});
    EXPECT_EQ(w.texts[SameFileId::Count], "1");
    EXPECT_FALSE(Exists(dir_.Path("again.tic")));
    EXPECT_TRUE(Exists(dir_.Path("locked.tic")));
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    // Nothing is left selected: a second press deletes nothing.
    m.Delete();
    EXPECT_EQ(w.list.entries, std::vector<std::string>{"locked.tic"});
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
}

// Delete File, Delete Tic and the same-file window's Delete take the very file shown, or
// nothing: one replaced under its name, or written since, stays and is shown as it is now.
TEST_F(TicWindowsModelTest, EachDeleteTakesOnlyWhatTheWindowShowed)
{
    TicWindowModel& m = OpenTic("news.tic");
    ASSERT_EQ(Item(TicId::Size), "1234/5");
    ASSERT_EQ(unlink(dir_.Path("files/fnews652.zip").c_str()), 0);
    dir_.Write("files/fnews652.zip", "a fresh upload");
    m.DeleteFile();
    EXPECT_TRUE(Exists(files_ + "fnews652.zip"));
    EXPECT_EQ(Item(TicId::Size), "1234/14");  // the file there now
    EXPECT_FALSE(ticWindow_.outcome);

    dir_.Write("news.tic", Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Size 14"}));
    dir_.SetTime("news.tic", std::time(nullptr) - 60);
    m.DeleteTic();
    EXPECT_TRUE(Exists("news.tic"));
    EXPECT_FALSE(ticWindow_.outcome);  // still open, showing the tic as it is now
    EXPECT_EQ(Item(TicId::Size), "14/14");
    m.DeleteTic();  // shown again, it is the tic a second press takes
    EXPECT_FALSE(Exists("news.tic"));
    EXPECT_EQ(ticWindow_.outcome, Outcome::Ok);

    dir_.Write("news.tic", Tic({"File FNEWS652.ZIP"}));
    TicWindowModel& again = OpenTic("news.tic");
    testing::FakeWindow w;
    SameFileWindowModel same(w, children_, session_, again.Record());
    same.SetUp();
    ASSERT_EQ(w.list.entries, (std::vector<std::string>{"again.tic", "news.tic"}));
    ASSERT_EQ(unlink(dir_.Path("again.tic").c_str()), 0);
    dir_.Write("again.tic", Tic({"File OTHER.ZIP"}));  // another file's tic now
    w.list.Select({0, 1});
    same.Delete();
    EXPECT_TRUE(Exists("again.tic"));
    EXPECT_FALSE(Exists("news.tic"));
    EXPECT_EQ(w.list.entries, std::vector<std::string>{});  // listed anew: neither is one now
    EXPECT_EQ(w.texts[SameFileId::Count], "0");
}

// Every control of the TIC window that acts, by its id; the others do nothing.
TEST_F(TicWindowsModelTest, TicCommandsByControlId)
{
    struct Case {
        int id;
        bool known;
        std::optional<Outcome> outcome;
        bool fileKept;
        bool ticKept;
        const char* run;
    };
    const Case cases[] = {
        {TicId::Ok, true, Outcome::Ok, true, true, nullptr},
        {TicId::Cancel, true, Outcome::Cancel, true, true, nullptr},
        {TicId::DeleteFile, true, std::nullopt, false, true, nullptr},
        {TicId::DeleteTic, true, Outcome::Ok, true, false, nullptr},
        {TicId::FileInfo, true, std::nullopt, true, true, "same-file"},
        {TicId::File, false, std::nullopt, true, true, nullptr},
        {TicId::Desc, false, std::nullopt, true, true, nullptr},
        {0, false, std::nullopt, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dir_.Write("files/fnews652.zip", "12345");
        dir_.Write("news.tic", Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Size 1234"}));
        TicWindowModel m(ticWindow_, children_, session_, "news.tic");
        ASSERT_TRUE(m.Start());
        EXPECT_EQ(Item(TicId::File), "FNEWS652.ZIP");
        ticWindow_.outcome.reset();
        children_.runs.clear();
        EXPECT_EQ(m.Command(c.id), c.known);
        EXPECT_EQ(ticWindow_.outcome, c.outcome);
        EXPECT_EQ(Exists(files_ + "fnews652.zip"), c.fileKept);
        EXPECT_EQ(Exists(dir_.Path("news.tic")), c.ticKept);
        EXPECT_EQ(children_.runs.size(), c.run ? 1u : 0u);
        if (c.run && !children_.runs.empty()) {
            EXPECT_EQ(children_.runs[0].kind, c.run);
        }
    }
}

// The same for the same-file window; activating an entry of its list opens that tic.
TEST_F(TicWindowsModelTest, SameFileCommandsByControlId)
{
    struct Case {
        int id;
        bool known;
        std::optional<Outcome> outcome;
        std::vector<std::string> left;
        const char* opened;
    };
    const Case cases[] = {
        {SameFileId::Ok, true, Outcome::Ok, {"again.tic", "news.tic"}, nullptr},
        {SameFileId::Cancel, true, Outcome::Cancel, {"again.tic", "news.tic"}, nullptr},
        {SameFileId::Delete, true, std::nullopt, {"again.tic"}, nullptr},
        {SameFileId::List, true, std::nullopt, {"again.tic", "news.tic"}, "news.tic"},
        {SameFileId::Count, false, std::nullopt, {"again.tic", "news.tic"}, nullptr},
        {SameFileId::Size, false, std::nullopt, {"again.tic", "news.tic"}, nullptr},
    };
    const TicRecord record = OpenTic("news.tic").Record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        dir_.Write("news.tic", Tic({"Area FIDONEWS", "File FNEWS652.ZIP", "Size 1234"}));
        testing::FakeWindow w;
        SameFileWindowModel m(w, children_, session_, record);
        m.Start();
        ASSERT_EQ(w.list.entries, (std::vector<std::string>{"again.tic", "news.tic"}));
        w.list.Select({1});
        children_.runs.clear();
        EXPECT_EQ(m.Command(c.id), c.known);
        EXPECT_EQ(w.outcome, c.outcome);
        EXPECT_EQ(w.list.entries, c.left);
        EXPECT_EQ(Exists(dir_.Path("news.tic")), c.left.size() == 2);
        EXPECT_EQ(children_.runs.size(), c.opened ? 1u : 0u);
        if (c.opened && !children_.runs.empty()) {
            EXPECT_EQ(children_.runs[0].ticName, c.opened);
        }
    }
}

// Enter on the list opens the current tic, marked or not, and nothing else.
TEST_F(TicWindowsModelTest, SameFileListOpensTheCurrentTicWhateverIsMarked)
{
    const TicRecord record = OpenTic("news.tic").Record();
    for (const std::vector<int>& marked : {std::vector<int>{}, std::vector<int>{0, 1}}) {
        testing::FakeWindow w;
        SameFileWindowModel m(w, children_, session_, record);
        m.Start();
        w.list.Select(marked);
        w.list.current = 0;
        children_.runs.clear();
        m.Command(SameFileId::List);
        ASSERT_EQ(children_.runs.size(), 1u) << marked.size();
        EXPECT_EQ(children_.runs[0].ticName, "again.tic");
        EXPECT_EQ(Exists(dir_.Path("news.tic")), true);
    }
}

TEST_F(TicWindowsModelTest, SameFileOpenRunsOneTicAndComesBackMaximised)
{
    TicWindowModel& tic = OpenTic("news.tic");
    testing::FakeWindow w;
    SameFileWindowModel m(w, children_, session_, tic.Record());
    m.SetUp();
    children_.runs.clear();
    w.list.Select({0, 1});
    m.Open();  // two selected: nothing
    EXPECT_TRUE(children_.runs.empty());
    w.list.Select({1});
    m.Open();
    ASSERT_EQ(children_.runs.size(), 1u);
    EXPECT_EQ(children_.runs[0].ticName, "news.tic");
    EXPECT_TRUE(w.maximised);
}

}  // namespace
}  // namespace brindle::windows

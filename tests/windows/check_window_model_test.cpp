#include "windows/check_window_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <functional>

#include "base/crc32.h"
#include "base/fs.h"
#include "base/interface_texts.h"
#include "fixture.h"
#include "settings/settings_store.h"

namespace brindle::windows {
namespace {

using testing::Tic;

// Notes what the model asks of its front end.
class RecordingFront : public CheckWindowFront {
public:
    void ShowProgress(int percent) override { progress.push_back(percent); }
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowRows(const std::vector<CheckRow>& shown, int current) override
    {
        rows = shown;
        currentRow = current;
    }
    int CurrentRow() const override { return currentRow; }
    void ShowRunning(bool r) override { running.push_back(r); }
    void OpenTicWindow(const std::string& ticName) override
    {
        opened.push_back(ticName);
        if (whileOpen)
            whileOpen();
    }
    void CloseWindow() override { ++closed; }

    std::vector<int> progress;
    std::string status;
    std::vector<CheckRow> rows;
    int currentRow = -1;
    std::vector<bool> running;
    std::vector<std::string> opened;
    std::function<void()> whileOpen;
    int closed = 0;
};

std::string Crc(std::string_view bytes)
{
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", Crc32(0, bytes.data(), bytes.size()));
    return buf;
}

class CheckWindowModelTest : public testing::BrindleTest {
protected:
    CheckWindowModelTest() : shared_(), model_(front_, shared_, SettingsFilePath())
    {
        SelectTexts(0);
        dir_.MakeDir("files");
        shared_.FilesPath = dir_.Path("files") + "/";
        shared_.PendingRefresh = 0;
        dir_.Write("files/GOOD.ZIP", "good");
        dir_.Write("files/BAD.ZIP", "bad");
        dir_.Write("files/LEFT.ZIP", "left");
        dir_.Write("files/KEPT.ZIP", "kept");
        chmod(dir_.Path("files/KEPT.ZIP").c_str(), 0444);
        dir_.Write("good.tic", Tic({"File GOOD.ZIP", "Size 4", "Crc " + Crc("good")}));
        dir_.Write("bad.tic", Tic({"File BAD.ZIP", "Size 3", "Crc 00000001"}));
        dir_.Write("stuck.tic", Tic({"File GONE.ZIP", "Size 3"}));
        dir_.SetTime("stuck.tic", std::time(nullptr) - 3 * 86400 - 2 * 3600 - 30);
        dir_.Write("nocrc.tic", Tic({"File GOOD.ZIP", "Size 4"}));
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& row : front_.rows)
            names.push_back(row.Label + ": " + row.Name);
        return names;
    }

    void Run()
    {
        model_.Start();
        model_.WaitForCheck();
    }

    SharedState shared_;
    RecordingFront front_;
    CheckWindowModel model_;
};

TEST_F(CheckWindowModelTest, ProblemsWorstFirstThenTheOrphans)
{
    Run();
    EXPECT_FALSE(model_.Running());
    EXPECT_EQ(front_.running, (std::vector<bool>{true, false}));
    EXPECT_EQ(front_.progress.front(), 0);
    EXPECT_EQ(front_.progress.back(), 100);
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "CRC differs: bad.tic", "File missing: stuck.tic",
                           "No Crc line: nocrc.tic", "Several tics for one file: good.tic",
                           "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
    const CheckRow& bad = front_.rows[0];
    EXPECT_EQ(bad.File, "BAD.ZIP");
    EXPECT_EQ(bad.Details, "Crc 00000001/" + Crc("bad"));
    EXPECT_EQ(front_.rows[1].Details, "waiting 3 d 2 h");
    EXPECT_EQ(front_.rows[2].Details, "Size 4/4");
    EXPECT_EQ(front_.rows[2].Also, std::vector<std::string>{"good.tic"});
    EXPECT_EQ(front_.rows[4].RowKind, CheckRow::Kind::Orphan);
    EXPECT_EQ(front_.status, "Tics checked: 4, Problems: 3, Sharing a file: 1, Orphan files: 2");
    EXPECT_EQ(shared_.PendingRefresh.load(), 0);
}

TEST_F(CheckWindowModelTest, DeleteWithTheSafetyOfDeleteFile)
{
    Run();
    // bad.tic, LEFT.ZIP and the write-protected KEPT.ZIP.
    model_.Delete({0, 4, 5});
    EXPECT_FALSE(fs::Exists("bad.tic"));
    EXPECT_TRUE(fs::Exists("files/BAD.ZIP"));
    EXPECT_FALSE(fs::Exists("files/LEFT.ZIP"));
    EXPECT_TRUE(fs::Exists("files/KEPT.ZIP"));
    EXPECT_EQ(shared_.PendingRefresh.load(), 1);
    // BAD.ZIP, which no tic announces now, is an orphan of its own.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"File missing: stuck.tic", "No Crc line: nocrc.tic",
                                        "Several tics for one file: good.tic",
                                        "Orphan file: BAD.ZIP", "Orphan file: KEPT.ZIP"}));
    EXPECT_EQ(front_.status, "Tics checked: 3, Problems: 2, Sharing a file: 1, Orphan files: 2");

    // The last tic of GOOD.ZIP but one: the other is no longer shown as sharing it.
    model_.Delete({1});
    EXPECT_EQ(Names(), (std::vector<std::string>{"File missing: stuck.tic", "Orphan file: BAD.ZIP",
                                                 "Orphan file: KEPT.ZIP"}));
    EXPECT_EQ(shared_.PendingRefresh.load(), 2);
    model_.Delete({});
    EXPECT_EQ(shared_.PendingRefresh.load(), 2);
}

TEST_F(CheckWindowModelTest, OrphansOnlyInsideTheFilesPath)
{
    Run();
    // A files path changed meanwhile changes nothing: the names were found in the old one.
    shared_.FilesPath = dir_.Path() + "/";
    dir_.Write("LEFT.ZIP", "same name, other place");
    model_.Delete({5});
    EXPECT_FALSE(fs::Exists("files/LEFT.ZIP"));
    EXPECT_TRUE(fs::Exists("LEFT.ZIP"));
}

TEST_F(CheckWindowModelTest, OpenRunsTheTicWindowOnTicsOnly)
{
    Run();
    model_.Open(4);  // an orphan
    model_.Open(-1);
    model_.Open(99);
    EXPECT_TRUE(front_.opened.empty());
    model_.Open(1);
    EXPECT_EQ(front_.opened, std::vector<std::string>{"stuck.tic"});
    EXPECT_EQ(front_.rows.size(), 6u);
    // Delete Tic in the TIC window: the row goes with the tic.
    front_.whileOpen = [] { fs::DeleteFile("stuck.tic"); };
    model_.Open(1);
    EXPECT_EQ(front_.rows.size(), 5u);
    EXPECT_EQ(front_.rows[1].Name, "nocrc.tic");
}

// What the TIC window deleted shows when it closes: the tic and its file are checked again.
TEST_F(CheckWindowModelTest, TheRowsFollowWhatTheTicWindowDeleted)
{
    Run();
    ASSERT_EQ(front_.rows[0].Name, "bad.tic");
    // Delete File: the tic's file is missing now, and no orphan appears.
    front_.whileOpen = [] { fs::DeleteFile("files/BAD.ZIP"); };
    model_.Open(0);
    // The tic stuck longest first.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "File missing: stuck.tic", "File missing: bad.tic",
                           "No Crc line: nocrc.tic", "Several tics for one file: good.tic",
                           "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
    EXPECT_EQ(front_.rows[1].Details.rfind("waiting ", 0), 0u);

    // Delete Tic on one of two tics for GOOD.ZIP: the other no longer shares it; and
    // once no tic announces GOOD.ZIP it is an orphan.
    front_.whileOpen = [] { fs::DeleteFile("nocrc.tic"); };
    model_.Open(2);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"File missing: stuck.tic", "File missing: bad.tic",
                                        "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
    EXPECT_EQ(front_.status, "Tics checked: 3, Problems: 2, Orphan files: 2");
    fs::DeleteFile("good.tic");
    dir_.Write("files/BAD.ZIP", "bad");
    front_.whileOpen = [] { fs::DeleteFile("bad.tic"); };
    model_.Open(1);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"File missing: stuck.tic", "Orphan file: BAD.ZIP",
                                        "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
}

// The model says which row is current: the first row when the check ends; after a
// deletion the row that took the place of the current one. Nothing is ever selected for
// the user (the interface shows rows with none selected).
TEST_F(CheckWindowModelTest, TheCurrentRowAfterTheRowsChange)
{
    Run();
    EXPECT_EQ(front_.currentRow, 0);
    front_.currentRow = 1;  // stuck.tic
    model_.Delete({1});
    EXPECT_EQ(front_.rows[1].Name, "nocrc.tic");
    EXPECT_EQ(front_.currentRow, 1);
    // A row above the current one goes: the current row stays the same row.
    front_.currentRow = 3;  // KEPT.ZIP
    model_.Delete({0});
    EXPECT_EQ(front_.rows[static_cast<std::size_t>(front_.currentRow)].Name, "KEPT.ZIP");
    // The last row goes: the one before it is current.
    front_.currentRow = static_cast<int>(front_.rows.size()) - 1;
    model_.Delete({front_.currentRow});
    EXPECT_EQ(front_.currentRow, static_cast<int>(front_.rows.size()) - 1);
}

// Many tics for one file: each row names a few of the others and says how many there are.
TEST_F(CheckWindowModelTest, ManyTicsForOneFileNameAFewOthers)
{
    for (int i = 0; i < 50; ++i)
        dir_.Write("more" + std::to_string(100 + i) + ".tic", Tic({"File GOOD.ZIP", "Size 4"}));
    Run();
    std::size_t rows = 0;
    for (const CheckRow& row : front_.rows) {
        if (row.Name != "nocrc.tic" && row.Name.rfind("more", 0) != 0 && row.Name != "good.tic")
            continue;
        ++rows;
        EXPECT_EQ(row.AlsoCount, 51u) << row.Name;
        EXPECT_EQ(row.Also.size(), CheckWindowModel::kAlsoShown) << row.Name;
    }
    EXPECT_EQ(rows, 52u);
    EXPECT_EQ(front_.status, "Tics checked: 54, Problems: 53, Sharing a file: 1, Orphan files: 2");
}

TEST_F(CheckWindowModelTest, EscapeCancelsARunningCheckAndClosesAnEndedOne)
{
    model_.Start();
    model_.Escape();
    EXPECT_EQ(front_.closed, 0);
    model_.WaitForCheck();
    if (model_.Result().Cancelled) {
        EXPECT_EQ(front_.status, "Check cancelled");
        EXPECT_TRUE(front_.rows.empty());
    }
    model_.Escape();
    EXPECT_EQ(front_.closed, 1);
    // The close box closes at once, also while the check runs.
    model_.Start();
    model_.CloseBox();
    EXPECT_FALSE(model_.Running());
    EXPECT_EQ(front_.closed, 2);
}

TEST_F(CheckWindowModelTest, RussianTexts)
{
    SelectTexts(1);
    Run();
    EXPECT_EQ(front_.rows[0].Label, RussianTexts()[static_cast<int>(TextId::CrcDiffers)]);
    EXPECT_EQ(front_.rows[1].Details,
              Text(TextId::Waiting) + "3" + Text(TextId::Days) + " 2" + Text(TextId::Hours));
}

TEST(CheckAge, DaysHoursOrMinutes)
{
    SelectTexts(0);
    EXPECT_EQ(AgeText(0), "0 min");
    EXPECT_EQ(AgeText(59 * 60 + 59), "59 min");
    EXPECT_EQ(AgeText(3600), "1 h");
    EXPECT_EQ(AgeText(86399), "23 h");
    EXPECT_EQ(AgeText(40 * 86400 + 5 * 3600), "40 d 5 h");
}

}  // namespace
}  // namespace brindle::windows

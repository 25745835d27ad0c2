#include "windows/check_window_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    void ShowStatus(const std::vector<CheckCell>& pieces) override
    {
        status.clear();
        for (const CheckCell& piece : pieces)
            status += piece.Text;
    }
    bool Confirm(const std::string& question) override
    {
        questions.push_back(question);
        return answer;
    }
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
    std::vector<std::string> questions;
    bool answer = true;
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
    CheckWindowModelTest() : model_(front_, session_)
    {
        SelectTexts(0);
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
        Shared.PendingRefresh = 0;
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
            names.push_back(CheckWindowModel::Cell(row, CheckColumn::Outcome, Texts(Shared)).Text +
                            ": " + row.Name);
        return names;
    }

    void Run()
    {
        model_.Start();
        model_.WaitForCheck();
    }

    // The end of the summary: whose tics the files were compared with.
    std::string Whose() const { return " (tics of " + dir_.Path() + "/)"; }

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
    EXPECT_EQ(bad.Outcome, CheckOutcome::CrcDiffers);
    EXPECT_EQ(bad.File, "BAD.ZIP");
    EXPECT_EQ(bad.ExpectedSize, "3");
    EXPECT_EQ(bad.RealSize, 3);
    EXPECT_EQ(bad.ExpectedCrc, "00000001");
    EXPECT_EQ(CrcText(bad.RealCrc.value()), Crc("bad"));
    // Every tic row has its age: the one just written none to speak of, the one waiting for
    // its file about three days and two hours.
    ASSERT_TRUE(bad.Age.has_value());
    EXPECT_LT(*bad.Age, 3600);
    ASSERT_TRUE(front_.rows[1].Age.has_value());
    EXPECT_GE(*front_.rows[1].Age, 3 * 86400 + 2 * 3600);
    EXPECT_LT(*front_.rows[1].Age, 3 * 86400 + 3 * 3600);
    EXPECT_EQ(front_.rows[1].RealSize, std::nullopt);
    EXPECT_EQ(front_.rows[2].ExpectedCrc, std::nullopt);
    EXPECT_EQ(front_.rows[2].Also, std::vector<std::string>{"good.tic"});
    EXPECT_EQ(front_.rows[4].RowKind, CheckRow::Kind::Orphan);
    EXPECT_EQ(front_.status, "Tics checked: 4, Problems: 3, Sharing a file: 1, Orphan files: 2" + Whose());
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(CheckWindowModelTest, DeleteWithTheSafetyOfDeleteFile)
{
    Run();
    // bad.tic, LEFT.ZIP and the write-protected KEPT.ZIP.
    model_.Delete({0, 4, 5});
    EXPECT_FALSE(Exists("bad.tic"));
    EXPECT_TRUE(Exists("files/BAD.ZIP"));
    EXPECT_FALSE(Exists("files/LEFT.ZIP"));
    EXPECT_TRUE(Exists("files/KEPT.ZIP"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    // BAD.ZIP, which no tic announces now, is an orphan of its own.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"File missing: stuck.tic", "No Crc line: nocrc.tic",
                                        "Several tics for one file: good.tic",
                                        "Orphan file: BAD.ZIP", "Orphan file: KEPT.ZIP"}));
    EXPECT_EQ(front_.status, "Tics checked: 3, Problems: 2, Sharing a file: 1, Orphan files: 2" + Whose());

    // The last tic of GOOD.ZIP but one: the other is no longer shown as sharing it.
    model_.Delete({1});
    EXPECT_EQ(Names(), (std::vector<std::string>{"File missing: stuck.tic", "Orphan file: BAD.ZIP",
                                                 "Orphan file: KEPT.ZIP"}));
    EXPECT_EQ(Shared.PendingRefresh.load(), 2);
    model_.Delete({});
    EXPECT_EQ(Shared.PendingRefresh.load(), 2);
}

TEST_F(CheckWindowModelTest, OrphansOnlyInsideTheFilesPath)
{
    Run();
    // A files path changed meanwhile changes nothing: the names were found in the old one.
    Shared.FilesPath = dir_.Path() + "/";
    dir_.Write("LEFT.ZIP", "same name, other place");
    model_.Delete({5});
    EXPECT_FALSE(Exists("files/LEFT.ZIP"));
    EXPECT_TRUE(Exists("LEFT.ZIP"));
}

// Orphans are files no tic of this directory announces; another directory's tics may, so
// their deletion is asked for once, with their count, and a No deletes nothing at all.
TEST_F(CheckWindowModelTest, DeletingOrphansAsksOnceWithTheirCount)
{
    Run();
    front_.answer = false;
    model_.Delete({0, 4, 5});  // bad.tic, KEPT.ZIP and LEFT.ZIP
    ASSERT_EQ(front_.questions.size(), 1u);
    EXPECT_EQ(front_.questions[0].rfind("Delete 2 orphan files?", 0), 0u) << front_.questions[0];
    EXPECT_TRUE(Exists("bad.tic"));
    EXPECT_TRUE(Exists("files/LEFT.ZIP"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);

    model_.Delete({0});  // a tic alone: nothing to ask
    EXPECT_EQ(front_.questions.size(), 1u);
    EXPECT_FALSE(Exists("bad.tic"));
    front_.answer = true;
    model_.Delete({4});  // LEFT.ZIP, now that BAD.ZIP is an orphan before it
    ASSERT_EQ(front_.questions.size(), 2u);
    EXPECT_EQ(front_.questions[1].rfind("Delete 1 orphan files?", 0), 0u);
}

// Each row's Delete takes the very file it showed, or nothing.
TEST_F(CheckWindowModelTest, ADeleteTakesOnlyTheFileItsRowShowed)
{
    // The files path a link, turned to another directory between the check and the press:
    // the orphan goes where it was found, the other directory's file of the same name stays.
    dir_.MakeDir("elsewhere");
    dir_.Write("elsewhere/LEFT.ZIP", "somebody else's");
    ASSERT_EQ(symlink(dir_.Path("files").c_str(), dir_.Path("link").c_str()), 0);
    Shared.FilesPath = dir_.Path("link") + "/";
    Run();
    ASSERT_EQ(Names().back(), "Orphan file: LEFT.ZIP");
    ASSERT_EQ(unlink(dir_.Path("link").c_str()), 0);
    ASSERT_EQ(symlink(dir_.Path("elsewhere").c_str(), dir_.Path("link").c_str()), 0);
    model_.Delete({5});
    EXPECT_FALSE(Exists("files/LEFT.ZIP"));
    EXPECT_TRUE(Exists("elsewhere/LEFT.ZIP"));

    // A stale orphan replaced by a fresh upload of the same name (a new tic announces it
    // already): the upload stays, and its row is checked again.
    ASSERT_EQ(Names()[4], "Orphan file: KEPT.ZIP");
    chmod(dir_.Path("files/KEPT.ZIP").c_str(), 0644);
    ASSERT_EQ(std::remove(dir_.Path("files/KEPT.ZIP").c_str()), 0);
    dir_.Write("files/KEPT.ZIP", "the fresh upload");
    model_.Delete({4});
    EXPECT_TRUE(Exists("files/KEPT.ZIP"));
    EXPECT_EQ(Names()[4], "Orphan file: KEPT.ZIP");
    // Seen again, the row now stands for the upload, which a second press takes.
    model_.Delete({4});
    EXPECT_FALSE(Exists("files/KEPT.ZIP"));

    // A tic rewritten since the check stays too, and is checked again as it is now.
    ASSERT_EQ(Names()[0], "CRC differs: bad.tic");
    dir_.Write("bad.tic", Tic({"File BAD.ZIP", "Size 3", "Crc " + Crc("bad")}));
    dir_.SetTime("bad.tic", std::time(nullptr) - 60);
    model_.Delete({0});
    EXPECT_TRUE(Exists("bad.tic"));
    EXPECT_EQ(Names()[0], "File missing: stuck.tic");  // bad.tic is sound now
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
    front_.whileOpen = [this] { fs::DeleteFile(Dir(), "stuck.tic", OwnDeletions); };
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
    front_.whileOpen = [this] { fs::DeleteFile(Dir(), "files/BAD.ZIP", OwnDeletions); };
    model_.Open(0);
    // The tic stuck longest first.
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "File missing: stuck.tic", "File missing: bad.tic",
                           "No Crc line: nocrc.tic", "Several tics for one file: good.tic",
                           "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
    EXPECT_TRUE(front_.rows[1].Age.has_value());

    // Delete Tic on one of two tics for GOOD.ZIP: the other no longer shares it; and
    // once no tic announces GOOD.ZIP it is an orphan.
    front_.whileOpen = [this] { fs::DeleteFile(Dir(), "nocrc.tic", OwnDeletions); };
    model_.Open(2);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"File missing: stuck.tic", "File missing: bad.tic",
                                        "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));
    EXPECT_EQ(front_.status, "Tics checked: 3, Problems: 2, Orphan files: 2" + Whose());
    fs::DeleteFile(Dir(), "good.tic", OwnDeletions);
    dir_.Write("files/BAD.ZIP", "bad");
    front_.whileOpen = [this] { fs::DeleteFile(Dir(), "bad.tic", OwnDeletions); };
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
    EXPECT_EQ(front_.status, "Tics checked: 54, Problems: 53, Sharing a file: 1, Orphan files: 2" + Whose());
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

// The row of that name, or -1.
int RowOf(const std::vector<CheckRow>& rows, const std::string& name)
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].Name == name)
            return static_cast<int>(r);
    }
    return -1;
}

TEST_F(CheckWindowModelTest, RenamePutsACopyUnderItsNameOnlyWhileItIsTheOneChecked)
{
    for (const char* n : {"1", "2", "3"}) {
        const std::string bytes = std::string("copy") + n;
        dir_.Write(std::string("files/REN") + n + ".001", bytes);
        dir_.Write(std::string("ren") + n + ".tic",
                   Tic({std::string("File REN") + n + ".ZIP", "Size 5", "Crc " + Crc(bytes)}));
    }
    Run();
    for (const char* tic : {"ren1.tic", "ren2.tic", "ren3.tic"}) {
        const int r = RowOf(front_.rows, tic);
        ASSERT_GE(r, 0) << tic;
        EXPECT_EQ(Names()[static_cast<std::size_t>(r)], std::string("Renamed copy: ") + tic);
    }
    EXPECT_EQ(front_.rows[static_cast<std::size_t>(RowOf(front_.rows, "ren1.tic"))].Found,
              "REN1.001");
    EXPECT_EQ(RowOf(front_.rows, "REN1.001"), -1);  // taken: no orphan
    // Since the check: REN2.ZIP has come, REN3.001 has been written to.
    dir_.Write("files/REN2.ZIP", "other");
    dir_.Write("files/REN3.001", "COPY3");
    model_.Rename({RowOf(front_.rows, "ren1.tic"), RowOf(front_.rows, "ren2.tic"),
                   RowOf(front_.rows, "ren3.tic"), RowOf(front_.rows, "LEFT.ZIP")});
    EXPECT_TRUE(Exists("files/REN1.ZIP"));
    EXPECT_FALSE(Exists("files/REN1.001"));
    EXPECT_TRUE(Exists("files/REN2.001"));
    EXPECT_FALSE(Exists("files/REN3.ZIP"));
    EXPECT_TRUE(Exists("files/LEFT.ZIP"));
    // Each row checked again: ren1 sound, ren2 finds the file that took its name, ren3's
    // copy is no longer its file.
    EXPECT_EQ(RowOf(front_.rows, "ren1.tic"), -1);
    const auto name = [this](const char* row) {
        const int r = RowOf(front_.rows, row);
        return r < 0 ? std::string("-") : Names()[static_cast<std::size_t>(r)];
    };
    EXPECT_EQ(name("ren2.tic"), "CRC differs: ren2.tic");
    EXPECT_EQ(name("ren3.tic"), "File missing: ren3.tic");
    EXPECT_EQ(name("REN2.001"), "Orphan file: REN2.001");
    EXPECT_EQ(name("REN3.001"), "Orphan file: REN3.001");
}

TEST_F(CheckWindowModelTest, SetAsideTicsCanBeRenamedBackOpenedAndDeleted)
{
    dir_.Write("a.sec", Tic({"File GOOD.ZIP", "Area FILES"}));
    dir_.Write("b.bad", Tic({"File GOOD.ZIP"}));
    dir_.Write("b.tic", Tic({"File GOOD.ZIP"}));  // b.bad's way back is taken
    dir_.Write("c.n01", Tic({"Area FILES"}));
    dir_.Write("d.acs", "no tic here\r\n");
    Run();
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "CRC differs: bad.tic", "File missing: stuck.tic", "No Crc line: b.tic",
                           "No Crc line: nocrc.tic", "Set aside: unknown link or password: a.sec",
                           "Set aside: bad tic: b.bad", "Set aside: not to us: c.n01",
                           "Several tics for one file: good.tic", "Orphan file: KEPT.ZIP",
                           "Orphan file: LEFT.ZIP"}));
    EXPECT_EQ(front_.status,
              "Tics checked: 5, Problems: 7, Sharing a file: 1, Orphan files: 2" + Whose());
    model_.RenameBack(
        {RowOf(front_.rows, "a.sec"), RowOf(front_.rows, "b.bad"), RowOf(front_.rows, "bad.tic")});
    EXPECT_FALSE(Exists("a.sec"));
    EXPECT_TRUE(Exists("a.tic"));
    EXPECT_TRUE(Exists("b.bad"));
    EXPECT_TRUE(Exists("bad.tic"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    // a.tic is a tic of the directory now, checked as the others.
    EXPECT_EQ(Names(),
              (std::vector<std::string>{
                  "CRC differs: bad.tic", "File missing: stuck.tic", "No Crc line: a.tic",
                  "No Crc line: b.tic", "No Crc line: nocrc.tic", "Set aside: bad tic: b.bad",
                  "Set aside: not to us: c.n01", "Several tics for one file: good.tic",
                  "Orphan file: KEPT.ZIP", "Orphan file: LEFT.ZIP"}));

    model_.Open(RowOf(front_.rows, "c.n01"));
    EXPECT_EQ(front_.opened, std::vector<std::string>{"c.n01"});
    // A set-aside tic rewritten since the check stays; the one seen goes.
    dir_.Write("b.bad", Tic({"File OTHER.ZIP"}));
    model_.Delete({RowOf(front_.rows, "b.bad"), RowOf(front_.rows, "c.n01")});
    EXPECT_TRUE(Exists("b.bad"));
    EXPECT_FALSE(Exists("c.n01"));
    EXPECT_EQ(RowOf(front_.rows, "c.n01"), -1);
    ASSERT_GE(RowOf(front_.rows, "b.bad"), 0);
    EXPECT_EQ(front_.rows[static_cast<std::size_t>(RowOf(front_.rows, "b.bad"))].File, "OTHER.ZIP");
}

TEST_F(CheckWindowModelTest, RussianTexts)
{
    SelectTexts(1);
    Run();
    EXPECT_EQ(CheckWindowModel::Cell(front_.rows[0], CheckColumn::Outcome, Texts(Shared)).Text,
              RussianTexts()[static_cast<int>(TextId::CrcDiffers)]);
    EXPECT_EQ(CheckWindowModel::Cell(front_.rows[1], CheckColumn::Age, Texts(Shared)).Text,
              "3" + Text(TextId::Days) + " 2" + Text(TextId::Hours));
    EXPECT_EQ(CheckWindowModel::Header(CheckColumn::File, Texts(Shared)),
              RussianTexts()[static_cast<int>(TextId::ColumnFile)]);
}

// Rows made by hand: each outcome's cells, as every front end shows them.
CheckRow TicRow(CheckOutcome outcome)
{
    CheckRow row;
    row.Outcome = outcome;
    row.Name = "t\xc3\xa9.tic";  // a UTF-8 name, kept as bytes
    row.File = "F\xc8LE.ZIP";    // Windows-1251, as the tic writes it
    return row;
}

TEST(CheckCells, EachOutcome)
{
    const TextTable& texts = TextsFor(0);
    using C = CheckColumn;
    struct Case {
        CheckRow Row;
        // Outcome, Tic, File, Size, Crc, Age, Also, Found, Replaces; those left out empty.
        std::vector<std::string> Cells;
    };
    std::vector<Case> cases;
    {
        CheckRow r = TicRow(CheckOutcome::CrcDiffers);
        r.ExpectedSize = "3";
        r.RealSize = 3;
        r.ExpectedCrc = " 1abc ";  // written short and in lower case
        r.RealCrc = 0xDEADBEEF;
        cases.push_back(
            {r, {"CRC differs", r.Name, r.File.value(), "3 / 3", "00001ABC / DEADBEEF", "", ""}});
        r.ExpectedCrc = "zz";  // no CRC at all: shown as written
        cases.push_back(
            {r, {"CRC differs", r.Name, r.File.value(), "3 / 3", "zz / DEADBEEF", "", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::SizeDiffers);
        r.ExpectedSize = "10\r\n";
        r.RealSize = 4;
        r.ExpectedCrc = "00000001";
        cases.push_back(
            {r, {"Size differs", r.Name, r.File.value(), "10 / 4", "00000001 / \x97", "", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::Unreadable);
        r.Problem = "Permission denied";
        cases.push_back(
            {r, {"Cannot be read (Permission denied)", r.Name, r.File.value(), "", "", "", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::FileMissing);
        r.ExpectedSize = "7";
        r.Age = 2 * 86400 + 5 * 3600 + 59;
        cases.push_back(
            {r, {"File missing", r.Name, r.File.value(), "7 / \x97", "", "2 d 5 h", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::NoFileLine);
        r.File.reset();
        cases.push_back({r, {"No File line", r.Name, "", "", "", "", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::NoCrc);
        r.ExpectedSize = "4";
        r.RealSize = 4;
        r.Also = {"a.tic"};
        r.AlsoCount = 1;
        cases.push_back({r, {"No Crc line", r.Name, r.File.value(), "4 / 4", "", "", "a.tic"}});
    }
    cases.push_back({TicRow(CheckOutcome::NoFilesPath),
                     {"No files path", "t\xc3\xa9.tic", "F\xc8LE.ZIP", "", "", "", ""}});
    {
        CheckRow r = TicRow(CheckOutcome::Ok);
        r.Also = {"a.tic", "b.tic", "c.tic"};
        r.AlsoCount = 5;  // more than are named
        cases.push_back({r,
                         {"Several tics for one file", r.Name, r.File.value(), "", "", "",
                          "a.tic, b.tic, c.tic, +2"}});
    }
    {
        CheckRow r;
        r.RowKind = CheckRow::Kind::Orphan;
        r.Name = "LEFT.ZIP";
        cases.push_back({r, {"Orphan file", "", "LEFT.ZIP", "", "", "", ""}});
    }
    {
        CheckRow r = TicRow(CheckOutcome::Renamed);
        r.ExpectedSize = "5";
        r.RealSize = 5;
        r.ExpectedCrc = "0000ABCD";
        r.RealCrc = 0xABCD;
        r.Age = 90 * 60;
        r.Found = "FILE.ZI1";
        r.Replaces = std::vector<std::string>{"OLD1.ZIP", "OLD2.ZIP"};
        cases.push_back({r,
                         {"Renamed copy", r.Name, r.File.value(), "5 / 5", "0000ABCD / 0000ABCD",
                          "1 h", "", "FILE.ZI1", "OLD1.ZIP, OLD2.ZIP"}});
    }
    for (const auto& [reason, text] :
         {std::pair{SetAsideReason::Bad, "Set aside: bad tic"},
          std::pair{SetAsideReason::Sec, "Set aside: unknown link or password"},
          std::pair{SetAsideReason::Acs, "Set aside: file not opened or moved"},
          std::pair{SetAsideReason::Ntu, "Set aside: not to us"}}) {
        CheckRow r;
        r.RowKind = CheckRow::Kind::SetAside;
        r.Name = "in.sec";
        r.File = "IN.ZIP";
        r.Age = 120;
        r.Reason = reason;
        cases.push_back({r, {text, "in.sec", "IN.ZIP", "", "", "2 min", ""}});
    }
    for (const Case& c : cases) {
        for (int col = 0; col < kCheckColumns; ++col) {
            const CheckCell cell =
                CheckWindowModel::Cell(c.Row, static_cast<CheckColumn>(col), texts);
            const auto at = static_cast<std::size_t>(col);
            EXPECT_EQ(cell.Text, at < c.Cells.size() ? c.Cells[at] : "")
                << c.Cells[0] << ", column " << col;
        }
        // Names are the file system's bytes; the rest Windows-1251.
        const bool orphan = c.Row.RowKind == CheckRow::Kind::Orphan;
        EXPECT_EQ(CheckWindowModel::Cell(c.Row, C::Tic, texts).FileName, !orphan);
        EXPECT_EQ(CheckWindowModel::Cell(c.Row, C::File, texts).FileName, orphan);
        EXPECT_TRUE(CheckWindowModel::Cell(c.Row, C::Also, texts).FileName);
        EXPECT_TRUE(CheckWindowModel::Cell(c.Row, C::Found, texts).FileName);
        EXPECT_TRUE(CheckWindowModel::Cell(c.Row, C::Replaces, texts).FileName);
        for (C col : {C::Outcome, C::Size, C::Crc, C::Age})
            EXPECT_FALSE(CheckWindowModel::Cell(c.Row, col, texts).FileName);
    }
    EXPECT_EQ(CheckWindowModel::Header(C::Outcome, texts), "Problem");
    EXPECT_EQ(CheckWindowModel::Header(C::Also, texts), "Also in");
}

// The whole row on one line: its pieces keep their encodings.
TEST(CheckCells, TheLine)
{
    const TextTable& texts = TextsFor(0);
    CheckRow r = TicRow(CheckOutcome::FileMissing);
    r.ExpectedSize = "7";
    r.Age = 90;
    r.Also = {"a.tic"};
    r.AlsoCount = 4;
    EXPECT_EQ(CheckWindowModel::Line(r, texts),
              (std::vector<CheckCell>{
                  {"File missing: ", false},
                  {r.Name, true},
                  {" \x97 F\xc8LE.ZIP  (Size 7 / \x97, waiting 1 min)  also in ", false},
                  {"a.tic, +3", true}}));
    CheckRow orphan;
    orphan.RowKind = CheckRow::Kind::Orphan;
    orphan.Name = "LEFT.ZIP";
    EXPECT_EQ(CheckWindowModel::Line(orphan, texts),
              (std::vector<CheckCell>{{"Orphan file: ", false}, {"LEFT.ZIP", true}}));
}

// Numbers sort as numbers, the outcome by severity, texts with A-Z folded, and cells
// with nothing in them last.
TEST(CheckCells, SortKeys)
{
    using C = CheckColumn;
    const auto sorted = [](std::vector<CheckRow> rows, C column) {
        std::stable_sort(rows.begin(), rows.end(), [column](const CheckRow& a, const CheckRow& b) {
            return CheckWindowModel::SortKey(a, column) < CheckWindowModel::SortKey(b, column);
        });
        std::vector<std::string> names;
        for (const CheckRow& r : rows)
            names.push_back(r.Name);
        return names;
    };
    std::vector<CheckRow> rows(5);
    const std::vector<CheckOutcome> outcomes{CheckOutcome::Ok, CheckOutcome::NoCrc,
                                             CheckOutcome::CrcDiffers, CheckOutcome::FileMissing,
                                             CheckOutcome::Ok};
    const std::vector<std::string> names{"b.tic", "A.tic", "C.tic", "d.tic", "ORPHAN"};
    const std::vector<std::optional<std::string>> sizes{"9", "10", "100", std::nullopt,
                                                        std::nullopt};
    const std::vector<std::optional<std::string>> crcs{"FF", "1000", "2", std::nullopt,
                                                       std::nullopt};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].Outcome = outcomes[i];
        rows[i].Name = names[i];
        rows[i].ExpectedSize = sizes[i];
        rows[i].ExpectedCrc = crcs[i];
    }
    rows[4].RowKind = CheckRow::Kind::Orphan;
    rows[3].RealSize = 5;  // no Size line: the file's own size
    rows[0].Age = 120;
    rows[2].Age = 3600;
    rows[3].Age = 59;
    rows[1].Also = {"x.tic"};
    rows[1].AlsoCount = 12;
    rows[2].Also = {"y.tic"};
    rows[2].AlsoCount = 2;

    EXPECT_EQ(sorted(rows, C::Outcome),
              (std::vector<std::string>{"C.tic", "d.tic", "A.tic", "b.tic", "ORPHAN"}));
    EXPECT_EQ(sorted(rows, C::Tic),
              (std::vector<std::string>{"A.tic", "b.tic", "C.tic", "d.tic", "ORPHAN"}));
    EXPECT_EQ(sorted(rows, C::Size),
              (std::vector<std::string>{"d.tic", "b.tic", "A.tic", "C.tic", "ORPHAN"}));
    EXPECT_EQ(sorted(rows, C::Crc),
              (std::vector<std::string>{"C.tic", "b.tic", "A.tic", "d.tic", "ORPHAN"}));
    EXPECT_EQ(sorted(rows, C::Age),
              (std::vector<std::string>{"d.tic", "b.tic", "C.tic", "A.tic", "ORPHAN"}));
    EXPECT_EQ(sorted(rows, C::Also),
              (std::vector<std::string>{"C.tic", "A.tic", "b.tic", "d.tic", "ORPHAN"}));
}

TEST(CheckAge, DaysHoursOrMinutes)
{
    const TextTable& texts = TextsFor(0);
    EXPECT_EQ(AgeText(0, texts), "0 min");
    EXPECT_EQ(AgeText(59 * 60 + 59, texts), "59 min");
    EXPECT_EQ(AgeText(3600, texts), "1 h");
    EXPECT_EQ(AgeText(86399, texts), "23 h");
    EXPECT_EQ(AgeText(40 * 86400 + 5 * 3600, texts), "40 d 5 h");
}

}  // namespace
}  // namespace brindle::windows

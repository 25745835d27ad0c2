// The program as a user meets it: the real start-up, windows and shutdown, driven from
// inside each modal run, with a temporary settings home and a temporary tic directory.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/application.h"
#include "base/fs.h"
#include "base/shared_state.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "ui/main_window.h"
#include "ui/qt_application.h"
#include "ui/same_file_window.h"
#include "ui/settings_window.h"
#include "ui/tic_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;
using testing::WaitUntil;

// One step of a run: what to do once the named kind of window is the active modal one.
using Step = std::function<void(QDialog&)>;

// Run arms a timer and starts the program; the timer then feeds the steps to whatever modal window
// is active. A step that opens a window stays on the stack until that window closes, so steps nest
// as the windows do.
class ScenarioTest : public testing::BrindleTest {
protected:
    ScenarioTest()
    {
        tics_ = dir_.MakeDir("inbound");
        files_ = dir_.MakeDir("files");
        // The interceptor holds this, so the destructor must take it out again; otherwise a later
        // message would reach a fixture that is gone.
        toolkit::SetMessageInterceptor(
            [this](const toolkit::MessageRecord& m) { messages_.push_back(m.Text.toStdString()); });
    }
    ~ScenarioTest() override { toolkit::SetMessageInterceptor(nullptr); }

    // Writes the settings file through the program's own save, then clears the shared state, so
    // that the run has to take its settings from the file.
    void StoreSettings(const std::string& filesPath, int language)
    {
        Shared.FilesPath = filesPath;
        Shared.Language = language;
        SaveSettings();
        ResetSharedState();
    }

    // Runs the program on the start path; each step runs in turn inside the modal loop
    // that is active when the previous one has returned.
    void Run(const std::string& startPath, std::vector<Step> steps)
    {
        steps_ = std::move(steps);
        next_ = 0;
        // Armed before InitInstance, because the windows run their loops inside that call and
        // nothing after it could reach them.
        Schedule();
        Application app({"brindle", startPath});
        app.InitInstance(*MakeMainWindowFactory());
        // Catches a window that never opened, whose step would otherwise be skipped without a
        // word.
        EXPECT_EQ(next_, steps_.size()) << "not every step ran";
    }

    std::string StoredText()
    {
        std::ifstream in(SettingsFilePath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string tics_;
    std::string files_;
    // What the program told the user in message boxes, so that a test can demand it said nothing.
    std::vector<std::string> messages_;

private:
    // Each step runs in the modal loop of a window no earlier step is still busy in: a
    // step that waits processes events, and the next step must not start under it.
    void Schedule()
    {
        QTimer::singleShot(5, [this] {
            if (next_ >= steps_.size())
                return;
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Armed again before the step is run. A step that opens a window does not return until
            // it closes, and only a timer already pending can start the next step in there. Once
            // next_ has reached the end, the timer is no longer renewed.
            Schedule();
            if (!dialog || std::find(busy_.begin(), busy_.end(), dialog) != busy_.end())
                return;
            busy_.push_back(dialog);
            // next_ moves on before the step's body runs, so a timer firing inside it takes the
            // following step. When step 0 opens a second window, next_ is already 1 and busy_
            // holds the first window, then both.
            steps_[next_++](*dialog);
            // Looked up afresh: steps run inside this one have added to and removed from the
            // vector, so an iterator taken earlier could be stale.
            busy_.erase(std::find(busy_.begin(), busy_.end(), dialog));
        });
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    // The windows with a step still running, the innermost last.
    std::vector<QDialog*> busy_;
};

template <typename W>
W& As(QDialog& d)
{
    auto* w = qobject_cast<W*>(&d);
    if (!w)
        ADD_FAILURE() << "the active window is " << d.metaObject()->className();
    return *w;
}

// Makes the entry with exactly this text current in a list, as a click would.
void Pick(toolkit::ListBox* list, const std::string& text)
{
    const int row = list->FindStringSameBytes(text);
    // The assertion leaves only this helper; the step that called it goes on.
    ASSERT_GE(row, 0) << text;
    testing::Pick(*list, row);
}

std::vector<std::string> Entries(toolkit::ListBox* list)
{
    std::vector<std::string> e;
    for (int i = 0; i < list->Count(); ++i)
        e.push_back(list->Text(i));
    return e;
}

bool Lists(toolkit::ListBox* list, const std::string& text)
{
    return list->FindStringSameBytes(text) >= 0;
}

// click() runs the button's handler before it returns, so a window opened by the button has
// already closed when the next line of the step is reached.
void Click(toolkit::Dialog& d, int id) { d.ControlAs<QAbstractButton>(id)->click(); }

TEST_F(ScenarioTest, OpenATicDeleteItsFileThenTheTic)
{
    // With settings stored, the main window is the first to come up; without them the settings
    // window does, as the next test shows.
    StoreSettings(files_ + "/", 0);
    dir_.Write("inbound/a.tic", Tic({"Area NASA", "File FNEWS652.ZIP", "Desc News"}));
    dir_.Write("inbound/b.tic", Tic({"Area NASA", "File OTHER.ZIP"}));
    dir_.Write("files/fnews652.zip", "12345");  // a Linux tosser's small letters
    Run(tics_, {
                   [&](QDialog& d) {
                       MainWindow& w = As<MainWindow>(d);
                       Pick(w.List(), "a.tic");
                       // Returns only after the second step below has deleted the file and the
                       // tic, so the checks that follow see the list as it is afterwards.
                       QTest::keyClick(w.List(), Qt::Key_Return);  // opens the TIC window
                       // Back in the main list: rebuilt without the tic.
                       EXPECT_FALSE(Lists(w.List(), "a.tic"));
                       EXPECT_TRUE(Lists(w.List(), "b.tic"));
                       EXPECT_EQ(w.ItemInt(MainId::TicCount), 1);
                       // A tosser writes a tic: the watcher marks the list as stale.
                       Click(w, MainId::Update);
                       // The mark must be off first; otherwise a mark left by the deletion could
                       // pass for the one c.tic is to cause.
                       EXPECT_TRUE(WaitUntil([&] { return !w.IndicatorShowsYes(); }));
                       dir_.Write("inbound/c.tic", Tic({"Area NASA"}));
                       EXPECT_TRUE(WaitUntil([&] { return w.IndicatorShowsYes(); }));
                       // The watcher only marks the list; a new tic appears when the user asks for
                       // an update.
                       EXPECT_FALSE(Lists(w.List(), "c.tic"));
                       Click(w, MainId::Update);
                       EXPECT_TRUE(Lists(w.List(), "c.tic"));
                       Click(w, MainId::Exit);
                   },
                   [&](QDialog& d) {
                       TicWindow& t = As<TicWindow>(d);
                       EXPECT_EQ(t.windowTitle(), QStringLiteral("Tic: a.tic"));
                       EXPECT_EQ(t.ItemText(TicId::File), "FNEWS652.ZIP");
                       // The size is that of the five bytes written to fnews652.zip, so the file
                       // was found although the tic spells it in capitals.
                       EXPECT_EQ(t.ItemText(TicId::Size), "/5");
                       Click(t, TicId::DeleteFile);
                       EXPECT_FALSE(Exists(files_ + "/fnews652.zip"));
                       // After the deletion the open window shows the file as missing, without
                       // being opened again.
                       EXPECT_EQ(t.ItemText(TicId::File), "N/A FNEWS652.ZIP");
                       Click(t, TicId::DeleteTic);
                       EXPECT_FALSE(Exists(tics_ + "/a.tic"));
                   },
               });
}

TEST_F(ScenarioTest, FirstRunAsksForTheFilesPathThenListsTheStartDirectory)
{
    dir_.Write("inbound/a.tic", Tic({"Area NASA"}));
    // No settings are stored here, which is what makes the settings window come first.
    Run(tics_, {
                   [&](QDialog& d) {
                       SettingsWindow& s = As<SettingsWindow>(d);
                       EXPECT_EQ(s.windowTitle(), QStringLiteral("Settings"));  // English
                       // Typed without a final slash; the stored text checked at the end has one.
                       s.SetItemText(SettingsId::FilesPath, files_);
                       Click(s, SettingsId::Ok);
                   },
                   [](QDialog& d) {
                       MainWindow& w = As<MainWindow>(d);
                       EXPECT_TRUE(Lists(w.List(), "a.tic"));
                       EXPECT_EQ(w.ItemInt(MainId::TicCount), 1);
                       QTest::keyClick(&w, Qt::Key_Escape);
                   },
               });
    EXPECT_TRUE(messages_.empty());
    EXPECT_NE(StoredText().find("\"FilePath\"=\"" + files_ + "/\""), std::string::npos);
}

TEST_F(ScenarioTest, AFilterSetInTheSettingsWindowChangesTheMainList)
{
    StoreSettings(files_ + "/", 0);
    dir_.Write("inbound/nasa.tic", Tic({"Area NASA", "File A.ZIP"}));
    dir_.Write("inbound/news.tic", Tic({"Area FIDONEWS", "File B.ZIP"}));
    Run(tics_, {
                   [](QDialog& d) {
                       MainWindow& w = As<MainWindow>(d);
                       EXPECT_EQ(w.ItemInt(MainId::TicCount), 2);
                       // The second step fills in and closes the settings window during this
                       // click, so the list checked next is already filtered.
                       Click(w, MainId::Settings);
                       EXPECT_TRUE(Lists(w.List(), "nasa.tic"));
                       EXPECT_FALSE(Lists(w.List(), "news.tic"));
                       EXPECT_EQ(w.ItemInt(MainId::TicCount), 1);
                       Click(w, MainId::Exit);
                   },
                   [](QDialog& d) {
                       SettingsWindow& s = As<SettingsWindow>(d);
                       auto* keyword = s.ControlAs<QComboBox>(SettingsId::Keyword1);
                       keyword->setCurrentIndex(keyword->findText(QStringLiteral("Area")));
                       // Small letters against NASA in the tic: the match must not depend on case.
                       s.SetItemText(SettingsId::Value1, "nasa");
                       // Keyword and value count only with their stage on; Include then keeps the
                       // tics that match, which leaves nasa.tic out of the two.
                       Click(s, SettingsId::Key1On);
                       Click(s, SettingsId::Include1);
                       Click(s, SettingsId::Ok);
                   },
               });
    EXPECT_TRUE(messages_.empty());
    EXPECT_NE(StoredText().find("\"FilterVal\"=\"nasa\""), std::string::npos);
}

TEST_F(ScenarioTest, FileInfoThenTwoTicsDeletedThere)
{
    StoreSettings(files_ + "/", 0);
    // Three tics announce one file, so the window for that file lists all three and other.tic
    // stays out of it.
    for (const char* name : {"a.tic", "b.tic", "c.tic"})
        dir_.Write(std::string("inbound/") + name, Tic({"Area NASA", "File SAME.ZIP"}));
    dir_.Write("inbound/other.tic", Tic({"Area NASA", "File OTHER.ZIP"}));
    dir_.Write("files/SAME.ZIP", "1");
    Run(tics_,
        {
            [](QDialog& d) {
                MainWindow& w = As<MainWindow>(d);
                Pick(w.List(), "a.tic");
                // Opens three levels: main window, TIC window, same-file window. The TIC window
                // gets two steps: it is busy while FileInfo is open, and only when that click has
                // returned does the last step close it with Escape.
                Click(w, MainId::Show);
                EXPECT_TRUE(Lists(w.List(), "a.tic"));
                EXPECT_FALSE(Lists(w.List(), "b.tic"));
                EXPECT_FALSE(Lists(w.List(), "c.tic"));
                EXPECT_TRUE(Lists(w.List(), "other.tic"));
                EXPECT_EQ(w.ItemInt(MainId::TicCount), 2);
                Click(w, MainId::Exit);
            },
            [](QDialog& d) { Click(As<TicWindow>(d), TicId::FileInfo); },
            [](QDialog& d) {
                SameFileWindow& s = As<SameFileWindow>(d);
                auto* list = s.ControlAs<toolkit::ListBox>(SameFileId::List);
                EXPECT_EQ(Entries(list), (std::vector<std::string>{"a.tic", "b.tic", "c.tic"}));
                // Rows 1 and 2 are b.tic and c.tic. The first call drops any earlier selection,
                // the second adds to it.
                list->selectionModel()->select(list->model()->index(1, 0),
                                               QItemSelectionModel::ClearAndSelect);
                list->selectionModel()->select(list->model()->index(2, 0),
                                               QItemSelectionModel::Select);
                Click(s, SameFileId::Delete);
                EXPECT_EQ(Entries(list), std::vector<std::string>{"a.tic"});
                EXPECT_EQ(s.ItemInt(SameFileId::Count), 1);
                QTest::keyClick(&s, Qt::Key_Escape);
            },
            [](QDialog& d) { QTest::keyClick(&As<TicWindow>(d), Qt::Key_Escape); },
        });
}

TEST_F(ScenarioTest, TheLanguageChosenDuringARunIsStoredHoweverTheMainWindowCloses)
{
    const std::pair<const char*, std::function<void(MainWindow&)>> closings[] = {
        {"Exit", [](MainWindow& w) { w.ControlAs<QPushButton>(MainId::Exit)->click(); }},
        {"Escape", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](MainWindow& w) { w.close(); }},
    };
    for (const auto& [how, close] : closings) {
        // Language 0 is stored afresh for each way of closing, so the 1 found afterwards must come
        // from this run.
        StoreSettings(files_ + "/", 0);
        // The init capture is needed because a structured binding cannot be captured by name
        // before C++20.
        Run(tics_, {[&, close = close](QDialog& d) {
                MainWindow& w = As<MainWindow>(d);
                auto* box = w.ControlAs<QComboBox>(MainId::LanguageBox);
                box->setCurrentIndex(box->findText(QStringLiteral("Russian")));
                // Setting the index from code does not emit activated, which Qt keeps for a user's
                // choice, so it is emitted by hand.
                emit box->activated(box->currentIndex());
                close(w);
            }});
        EXPECT_NE(StoredText().find("\"Language\"=dword:00000001"), std::string::npos) << how;
        ResetSharedState();
    }
}

}  // namespace
}  // namespace brindle::ui

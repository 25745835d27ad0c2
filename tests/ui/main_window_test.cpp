/*
 * Runs the main window over a real directory and checks its list, labels, buttons and keys, and
 * the child windows it opens. A test prepares files and shared state, calls Open(), then acts
 * through the window's methods or its controls and reads the result from labels, list and disk.
 * Child windows are real but driven by a recorder, which notes the opener's state, runs the test's
 * action and ends them with a chosen result. Shared.PendingRefresh links the parts: Refresh
 * rebuilds the list when it is above zero, Update rebuilds regardless, and the indicator label
 * follows it. The remembered entry decides what is current after a rebuild.
 */
#include "ui/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base/code_page.h"
#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "base/text.h"
#include "fixture.h"
#include "settings/settings_store.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;

// Opens every child window for real and notes which; what a child does while it runs
// and how it ends are set by the test.
class RecordingChildren : public ChildWindows {
public:
    using ChildWindows::ChildWindows;

    // One child window as it was when it opened. The opener's state is sampled at that moment
    // because the main window is restored once the child ends, and a later look would miss it.
    struct Opened {
        std::string kind;
        std::string ticName;
        bool openerMinimised;
        bool openerVisible;
    };

    std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName) override
    {
        return Arm("tic", ticName, ChildWindows::CreateTicWindow(ticName));
    }
    std::unique_ptr<QDialog> CreateSettingsWindow() override
    {
        return Arm("settings", "", ChildWindows::CreateSettingsWindow());
    }
    std::unique_ptr<QDialog> CreateAboutWindow() override
    {
        return Arm("about", "", ChildWindows::CreateAboutWindow());
    }

    // Filled when a child opens, not when it is created, so the order is that of opening.
    std::vector<Opened> opened;
    // Runs while the child is up, after its entry has been noted. Tests use it to change the
    // directory behind the main window's back.
    std::function<void()> whileOpen;
    // Set this before the call that opens the child. The default stands for a cancelled window,
    // after which Settings does no refresh.
    int result = QDialog::Rejected;
    // Not owned. Open() sets it; a test that builds its own MainWindow leaves it null, and both
    // flags in Opened are then false.
    QWidget* opener = nullptr;

private:
    // The lambda keeps its own copy of name but just the pointer in kind, so kind has to be a
    // string literal, as it is in the callers above. It also holds this, so the recorder must
    // outlive the dialog.
    std::unique_ptr<QDialog> Arm(const char* kind, const std::string& name,
                                 std::unique_ptr<QDialog> d)
    {
        testing::WhenModalOpens(
            *d,
            [this, kind, name](QDialog&) {
                opened.push_back(
                    {kind, name, opener && opener->isMinimized(), opener && opener->isVisible()});
                if (whileOpen)
                    whileOpen();
            },
            result);
        return d;
    }
};

// The directory holds a.tic, b.tic and sub/, which has an a.tic of its own. The shared name lets a
// test see that the remembered entry survives a change of directory. Files written by a test
// before Open() are in the first list; those written later need a rebuild to appear.
class MainWindowTest : public testing::BrindleTest {
protected:
    MainWindowTest()
    {
        SelectTexts(0);
        // With a files path set, the start opens no Settings window, which would otherwise be the
        // first entry in opened.
        Shared.FilesPath = dir_.Path() + "/";
        dir_.MakeDir("sub");
        dir_.Write("a.tic", Tic({"Area A", "File A.ZIP"}));
        dir_.Write("b.tic", Tic({"Area B"}));
        dir_.Write("sub/a.tic", Tic({"Area A"}));
    }

    // Created and initialised as the modal run would, but driven by the test.
    MainWindow& Open()
    {
        auto children = std::make_unique<RecordingChildren>(session_);
        // Taken before the move hands the recorder to the window. It goes stale when window_ is
        // replaced.
        children_ = children.get();
        window_ = std::make_unique<MainWindow>(std::move(children));
        // Set before Start(), which may already open the Settings window and so have the recorder
        // look at the opener. Showing comes after Start(), so such a child finds the main window
        // not yet visible.
        children_->opener = window_.get();
        window_->Start();
        window_->show();
        return *window_;
    }

    toolkit::ListBox& List() { return *window_->List(); }
    QString Label(int id) { return window_->ControlAs<QLabel>(id)->text(); }

    // Clears the selection, then adds the entries one by one, so that all of them end up selected
    // and the last one is current. An empty list clears the selection and leaves the current entry
    // alone. A missing text fails the test but returns from this helper only, leaving the
    // selection incomplete.
    void Select(std::initializer_list<std::string_view> texts)
    {
        List().clearSelection();
        for (auto t : texts) {
            const int row = List().FindStringExact(t);
            ASSERT_GE(row, 0) << t;
            List().selectionModel()->setCurrentIndex(List().model()->index(row, 0),
                                                     QItemSelectionModel::Select);
        }
    }

    std::vector<std::string> Entries()
    {
        std::vector<std::string> e;
        for (int i = 0; i < List().Count(); ++i)
            e.push_back(List().Text(i));
        return e;
    }

    // An empty string means that no entry is current, since CurSel() is negative then.
    std::string Current() { return List().CurSel() < 0 ? "" : List().Text(List().CurSel()); }

    std::unique_ptr<MainWindow> window_;
    RecordingChildren* children_ = nullptr;
};

TEST_F(MainWindowTest, LayoutOfTemplate106)
{
    MainWindow& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Brindle -=Quarrow=- v1.0"));
    // The size is given in the template's dialog units, 215 by 268, and Units() turns it into
    // pixels for the font in use.
    EXPECT_EQ(w.size(), QSize(w.Units().X(215), w.Units().Y(268)));
    EXPECT_EQ(w.ControlAs<QProgressBar>(MainId::Progress)->value(), 100);
    EXPECT_EQ(testing::TabOrder(w, MainId::Show),
              (std::vector<int>{1, 57665, 1003, 57664, 1013, 1014, 1077, 1054}));
    auto* combo = w.ControlAs<QComboBox>(MainId::LanguageBox);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("English"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Russian"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("English"));
    EXPECT_EQ(w.ControlAs<QPushButton>(MainId::Show)->text(), QStringLiteral("&Show"));
    EXPECT_EQ(Label(MainId::TicsInListLabel), QStringLiteral("Tics in list"));
    EXPECT_EQ(Label(MainId::Indicator), QStringLiteral("No"));
    // Counts a.tic and b.tic. The tic inside sub/ belongs to another directory and is left out.
    EXPECT_EQ(Label(MainId::TicCount), QStringLiteral("2"));
    EXPECT_EQ(Label(MainId::CurrentDirectory), QString::fromUtf8(dir_.Path() + "/"));
    EXPECT_EQ(Label(MainId::FilesPath), QString::fromUtf8(dir_.Path() + "/"));
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(Current(), "../");             // nothing remembered: the first entry
    EXPECT_TRUE(children_->opened.empty());  // a files path is set: no Settings window
}

TEST_F(MainWindowTest, CreationAsksForTheFilesPathFirst)
{
    // Reset before Open(), because the question is put during Start().
    Shared.FilesPath.reset();
    Open();
    ASSERT_EQ(children_->opened.size(), 1u);
    EXPECT_EQ(children_->opened[0].kind, "settings");
    // Not shown yet, the main window stays unmapped while the Settings window is open.
    EXPECT_FALSE(children_->opened[0].openerVisible);
    EXPECT_FALSE(window_->isMinimized());
    // The recorder cancels the Settings window by default, so there is still no path to show.
    EXPECT_EQ(Label(MainId::FilesPath), QString());
}

TEST_F(MainWindowTest, ShowNeedsExactlyOneSelectedEntry)
{
    Open();
    // No entry selected first, then two: neither may open a window. Clearing is needed because a
    // selection from the start would otherwise count.
    Select({});
    window_->Show();
    Select({"a.tic", "b.tic"});
    window_->Show();
    EXPECT_TRUE(children_->opened.empty());

    Select({"b.tic"});
    window_->Show();
    ASSERT_EQ(children_->opened.size(), 1u);
    EXPECT_EQ(children_->opened[0].kind, "tic");
    EXPECT_EQ(children_->opened[0].ticName, "b.tic");
    // Minimised while the TIC window is up, and back to normal after it, as the last check of this
    // group shows.
    EXPECT_TRUE(children_->opened[0].openerMinimised);
    EXPECT_EQ(window_->RememberedSelection(), "b.tic");
    EXPECT_EQ(Current(), "b.tic");  // made current again after the TIC window
    EXPECT_FALSE(window_->isMinimized());

    // The separator is a list entry like the others, a text of 69 dashes, so it can be selected
    // and Show has to pass over it.
    Select({std::string(69, '-')});
    window_->Show();  // the separator does nothing
    EXPECT_EQ(children_->opened.size(), 1u);
}

TEST_F(MainWindowTest, EnterAndDoubleClickShowToo)
{
    Open();
    Select({"a.tic"});
    QTest::keyClick(window_->List(), Qt::Key_Return);
    ASSERT_EQ(children_->opened.size(), 1u);
    EXPECT_EQ(children_->opened[0].ticName, "a.tic");
    // After the first TIC window a.tic is current again, so CurSel() is a valid row to send.
    emit window_->List()->DoubleClicked(List().CurSel());
    EXPECT_EQ(children_->opened.size(), 2u);
}

TEST_F(MainWindowTest, EnteringADirectoryKeepsTheRememberedSelection)
{
    Open();
    Select({"a.tic"});
    window_->Show();  // remembers a.tic
    // Going into a directory must not overwrite the remembered a.tic. If it did, sub/ would be
    // current after coming back through ../ below.
    Select({"sub/"});
    window_->Show();
    EXPECT_EQ(Shared.Directory.Path(), dir_.Path("sub"));
    EXPECT_EQ(Label(MainId::CurrentDirectory), QString::fromUtf8(dir_.Path("sub") + "/"));
    EXPECT_EQ(Current(), "a.tic");  // sub/a.tic has the same name
    EXPECT_EQ(Label(MainId::TicCount), QStringLiteral("1"));
    Select({"../"});
    window_->Show();
    EXPECT_EQ(Shared.Directory.Path(), dir_.Path());
    EXPECT_EQ(Current(), "a.tic");
    // Both changes of directory rebuilt the list, and neither leaves a refresh pending.
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(MainWindowTest, ATicDeletedWhileOpenIsCurrentNoMore)
{
    Open();
    Select({"a.tic"});
    // Runs inside Show(), while the TIC window is up. The raised count is what makes the main
    // window rebuild its list on return; without it the deleted name would stay.
    children_->whileOpen = [&] {
        fs::DeleteFile(Dir(), "a.tic", OwnDeletions);
        Shared.PendingRefresh.fetch_add(1);  // what Delete Tic does
    };
    window_->Show();
    EXPECT_EQ(List().FindStringExact("a.tic"), -1);
    // No neighbour takes the place of the vanished entry: nothing is current and nothing selected,
    // so a key pressed now has no tic to act on.
    EXPECT_EQ(List().CurSel(), -1);
    EXPECT_EQ(List().SelCount(), 0);
}

TEST_F(MainWindowTest, AboutRemembersTheCurrentEntry)
{
    Open();
    Select({"b.tic"});
    window_->About();
    ASSERT_EQ(children_->opened.size(), 1u);
    EXPECT_EQ(children_->opened[0].kind, "about");
    EXPECT_EQ(Current(), "b.tic");
    // A directory stays current after About too, where Show would have gone into it.
    Select({"sub/"});
    window_->About();
    EXPECT_EQ(Current(), "sub/");
}

TEST_F(MainWindowTest, ContextMenuItemAboutReadsTheSameInBothLanguages)
{
    Open();
    SelectTexts(1);
    QString item;
    // Queued before the event is sent, because the menu runs its own loop inside sendEvent and
    // returns only when it closes. The timer fires in that loop, notes the first item's text and
    // chooses it with Return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        item = menu->actions().value(0)->text();
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            window_->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window_.get(), &event);
    // Text table 1 is selected by now, and the caption is still the English one.
    EXPECT_EQ(item, QStringLiteral("&About"));
    ASSERT_EQ(children_->opened.size(), 1u);
    EXPECT_EQ(children_->opened[0].kind, "about");
}

TEST_F(MainWindowTest, UpdateRebuildsTheList)
{
    Open();
    dir_.Write("c.tic", "");
    // Set to zero so that Refresh() has nothing to act on and must keep the old list, although
    // c.tic is already on disk.
    Shared.PendingRefresh = 0;
    window_->Refresh();
    EXPECT_EQ(List().FindStringExact("c.tic"), -1);  // nothing pending: list kept
    window_->Update();
    EXPECT_GE(List().FindStringExact("c.tic"), 0);
    // The two tics of the fixture and c.tic.
    EXPECT_EQ(Label(MainId::TicCount), QStringLiteral("3"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 0);
}

TEST_F(MainWindowTest, DeleteOfAMixedSelection)
{
    dir_.Write("c.tic", "");
    dir_.MakeDir("x.tic");  // a directory named like a tic cannot be deleted
    Open();
    // a.tic, b.tic, c.tic and the directory x.tic, which is listed twice: as a directory to enter,
    // x.tic/, and as a tic, x.tic.
    ASSERT_EQ(Label(MainId::TicCount), QStringLiteral("4"));
    const std::string sep(69, '-');
    // One of each kind of entry. Of these a.tic and c.tic can be deleted, which takes the count
    // from 4 to 2; the others must neither be harmed nor stop the rest.
    Select({"../", "sub/", sep, "a.tic", "c.tic", "x.tic", "/"});
    Shared.PendingRefresh = 5;
    window_->Delete();
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_FALSE(Exists("c.tic"));
    EXPECT_TRUE(Exists("x.tic"));
    EXPECT_EQ(Label(MainId::TicCount), QStringLiteral("2"));
    EXPECT_EQ(Shared.PendingRefresh.load(), 5);  // changes seen before are not forgotten
    const auto entries = Entries();
    // Compares the first seven entries, up to the second separator. What follows depends on the
    // machine and is left out.
    const std::vector<std::string> head(entries.begin(), entries.begin() + 7);
    EXPECT_EQ(head,
              (std::vector<std::string>{"../", "sub/", "x.tic/", sep, "b.tic", "x.tic", sep}));
    EXPECT_EQ(Current(), "../");  // the first selected position

    Select({});
    // A value other than the 5 above, so that a leftover cannot pass for an untouched count.
    Shared.PendingRefresh = 3;
    window_->Delete();  // nothing selected: nothing at all happens
    EXPECT_EQ(Shared.PendingRefresh.load(), 3);
}

// A double press, or the key held down, must not go on to the entries after the one
// the user chose: the next entry becomes current, but nothing is selected.
TEST_F(MainWindowTest, ASecondDeletePressDeletesNothing)
{
    dir_.Write("c.tic", "");
    MainWindow& w = Open();
    Select({"a.tic"});
    auto* button = w.ControlAs<QPushButton>(MainId::Delete);
    // The first click deletes a.tic and makes b.tic current without selecting it. The second finds
    // no selection and does nothing.
    button->click();
    button->click();
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_TRUE(Exists("b.tic"));
    EXPECT_TRUE(Exists("c.tic"));
    EXPECT_EQ(Label(MainId::TicCount), QStringLiteral("2"));
    EXPECT_EQ(Current(), "b.tic");
    EXPECT_EQ(List().SelCount(), 0);

    // The keyboard selects as usual: Space the current entry, Down the next one.
    QTest::keyClick(&List(), Qt::Key_Space);
    // SelItems() gives rows, so the expected row is looked up by name in the list as it is now.
    EXPECT_EQ(List().SelItems(), std::vector<int>{List().FindStringExact("b.tic")});
    QTest::keyClick(&List(), Qt::Key_Down);
    // Down moves the selection instead of extending it, so the click below deletes c.tic and
    // spares b.tic.
    EXPECT_EQ(List().SelItems(), std::vector<int>{List().FindStringExact("c.tic")});
    button->click();
    EXPECT_TRUE(Exists("b.tic"));
    EXPECT_FALSE(Exists("c.tic"));
}

TEST_F(MainWindowTest, NamesDifferingInCaseAreDeletedAndRememberedOneByOne)
{
    // Three separate files whose names are equal once A-Z is folded. A lookup that ignores case
    // could pick any of them and delete the wrong one.
    for (const char* name : {"Abc.tic", "abc.tic", "ABC.tic"})
        dir_.Write(name, "");
    Open();
    // Sorted with A-Z folded, equal names in directory order: find each by its bytes.
    const int row = List().FindStringSameBytes("ABC.tic");
    ASSERT_GE(row, 0);
    testing::Pick(List(), row);
    window_->Delete();
    EXPECT_FALSE(Exists("ABC.tic"));
    std::vector<std::string> left;
    // Collects by the folded name, so ABC.tic would turn up here if the list still held it.
    for (const auto& e : Entries()) {
        if (EqualsFoldingAscii(e, "abc.tic"))
            left.push_back(e);
    }
    // The directory gives equal names in no fixed order, so both sides are compared in byte order,
    // where Abc.tic comes before abc.tic.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Abc.tic", "abc.tic"}));

    // The remembered entry is the one with exactly that name, not its first case-blind twin.
    children_->whileOpen = [] {};
    testing::Pick(List(), List().FindStringSameBytes("abc.tic"));
    window_->Show();
    EXPECT_EQ(Current(), "abc.tic");
}

TEST_F(MainWindowTest, KeyboardAfterTheRememberedEntryVanished)
{
    Open();
    testing::Pick(List(), List().FindStringExact("a.tic"));
    // The remembered tic is deleted while its window is open, which leaves the list with no
    // current entry.
    children_->whileOpen = [this] {
        fs::DeleteFile(Dir(), "a.tic", OwnDeletions);
        Shared.PendingRefresh.fetch_add(1);
    };
    window_->Show();
    ASSERT_EQ(List().CurSel(), -1);
    // Qt's item views make an item current when they get the focus and have none. The list must
    // not do so here, or the Return below would open an entry nobody chose.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&List(), &focusIn);
    EXPECT_EQ(List().CurSel(), -1);
    // Show() has already noted its TIC window. Cleared, so that an entry after Return can only
    // come from that key.
    children_->opened.clear();
    QTest::keyClick(&List(), Qt::Key_Return);
    EXPECT_TRUE(children_->opened.empty());
    // Home gives the keyboard a way back to a current entry.
    QTest::keyClick(&List(), Qt::Key_Home);
    EXPECT_EQ(Current(), "../");
}

TEST_F(MainWindowTest, IndicatorFollowsPendingRefresh)
{
    Open();
    ASSERT_FALSE(window_->IndicatorShowsYes());
    // Only the count is raised and no method called: the window has to notice by itself, so the
    // test waits for the label.
    Shared.PendingRefresh.fetch_add(1);
    EXPECT_TRUE(
        testing::WaitUntil([&] { return Label(MainId::Indicator) == QStringLiteral("Yes"); }));
    EXPECT_TRUE(window_->IndicatorShowsYes());
    // A further change while the label already says Yes must leave it so.
    Shared.PendingRefresh.fetch_add(1);
    window_->Indicator();
    EXPECT_EQ(Label(MainId::Indicator), QStringLiteral("Yes"));
    // The rebuild takes the pending changes off, and the label falls back to No some time later,
    // hence the wait.
    window_->Refresh();
    EXPECT_TRUE(
        testing::WaitUntil([&] { return Label(MainId::Indicator) == QStringLiteral("No"); }));
    EXPECT_FALSE(window_->IndicatorShowsYes());
}

TEST_F(MainWindowTest, LanguageSwitchRelabelsAtOnceButNotTheIndicator)
{
    Open();
    auto* combo = window_->ControlAs<QComboBox>(MainId::LanguageBox);
    // setCurrentIndex() does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it.
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(Shared.Language, 1);
    EXPECT_EQ(Shared.CurrentTexts, &RussianTexts());
    EXPECT_EQ(Label(MainId::TicsInListLabel), QStringLiteral("Tic'ов в списке:"));
    EXPECT_EQ(window_->ControlAs<QPushButton>(MainId::Exit)->text(), QStringLiteral("&Выход"));
    EXPECT_EQ(Label(MainId::Indicator), QStringLiteral("No"));  // until its state changes
    // The indicator is worded when its state changes. Going from none to pending brings the
    // Russian text in, where the switch of language alone left the old word.
    Shared.PendingRefresh.fetch_add(1);
    window_->Indicator();
    EXPECT_EQ(Label(MainId::Indicator), QStringLiteral("Да"));
}

TEST_F(MainWindowTest, EveryCaptionFitsItsControlInBothLanguages)
{
    Open();
    auto* combo = window_->ControlAs<QComboBox>(MainId::LanguageBox);
    for (int index : {0, 1}) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        for (int id :
             {MainId::PathLabel, MainId::FilesPathLabel, MainId::TicsInListLabel,
              MainId::LanguageLabel, MainId::NeedsUpdateLabel, MainId::Show, MainId::Settings,
              MainId::Delete, MainId::Update, MainId::Exit, MainId::About}) {
            QWidget* w = window_->Control(id);
            QString text = window_->ItemText(id).empty()
                               ? QString()
                               : toolkit::FromCp1251(window_->ItemText(id));
            // The ampersand marks the shortcut letter and is not drawn, so it must not add to the
            // width measured.
            text.remove(QLatin1Char('&'));
            // Compares the text with the control's full width, without any margin or frame of a
            // button.
            EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text), w->width())
                << "control " << id << " in language " << index;
        }
    }
}

TEST_F(MainWindowTest, StoredLanguageTwoShowsRussianAndIsStoredAsOne)
{
    // Text table 2 is saved and read back: the window shows it as Russian, and from then on the
    // language is 1.
    Shared.Language = 2;
    SaveSettings();
    LoadSettings();
    Open();
    EXPECT_EQ(window_->ControlAs<QComboBox>(MainId::LanguageBox)->currentText(),
              QStringLiteral("Russian"));
    EXPECT_EQ(Label(MainId::PathLabel), QStringLiteral("Путь:"));
    EXPECT_EQ(Shared.Language, 1);
    SaveSettings();
    // A value that was not saved, so the 1 expected after loading can only have come from the
    // settings file.
    Shared.Language = 7;
    LoadSettings();
    EXPECT_EQ(Shared.Language, 1);
}

TEST_F(MainWindowTest, ALongPathGivesWayAtItsStart)
{
    // 310 characters in all: the leading slash, 300 letters and the nine of /inbound/. That is too
    // wide for the label, so the start is shortened, the end stays readable, and the tool tip
    // keeps the whole path.
    const std::string deep = "/" + std::string(300, 'x') + "/inbound/";
    Shared.FilesPath = deep;
    Open();
    auto* label = window_->ControlAs<QLabel>(MainId::FilesPath);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("/inbound/")));
    EXPECT_LT(label->text().size(), static_cast<qsizetype>(deep.size()));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
    EXPECT_EQ(label->toolTip(), QString::fromUtf8(deep));
}

TEST_F(MainWindowTest, PathLabelAtTheRoot)
{
    // Entered before Open(), so that the first list is already that of the root.
    Enter("/");
    Open();
    // The label adds a slash to the directory's path, and the root's path is itself a slash, hence
    // two. The root has no parent, so its list does not begin with ../.
    EXPECT_EQ(Label(MainId::CurrentDirectory), QStringLiteral("//"));
    EXPECT_NE(List().Text(0), "../");
}

TEST_F(MainWindowTest, SettingsClosedWithCancelCausesNoRefresh)
{
    Open();
    dir_.Write("c.tic", "");
    // With a change pending, a refresh would rebuild the list and show c.tic. Its absence and the
    // count still at 1 prove that cancelling ran none.
    Shared.PendingRefresh = 1;
    children_->result = QDialog::Rejected;
    window_->Settings();
    EXPECT_EQ(List().FindStringExact("c.tic"), -1);
    EXPECT_EQ(Shared.PendingRefresh.load(), 1);
    // The same call after OK does refresh, and the new file appears.
    children_->result = QDialog::Accepted;
    window_->Settings();
    EXPECT_GE(List().FindStringExact("c.tic"), 0);
}

TEST_F(MainWindowTest, ExitEscapeAndCloseEndTheModalRun)
{
    struct Case {
        const char* what;
        std::function<void(MainWindow&)> act;
        int result;
    };
    // Exit ends the run as accepted; Escape and the close box end it as rejected.
    const Case cases[] = {
        {"Exit", [](MainWindow& w) { w.ControlAs<QPushButton>(MainId::Exit)->click(); },
         QDialog::Accepted},
        {"Escape", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](MainWindow& w) { w.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        // Each case gets a window of its own, since the action ends the modal run.
        MainWindow w(std::make_unique<RecordingChildren>(session_));
        // Queued before DoModal(), which blocks until the window ends, so the action happens
        // inside its loop. With w as the context, the timer is dropped if the window goes first.
        QTimer::singleShot(0, &w, [&] { c.act(w); });
        EXPECT_EQ(w.DoModal(), c.result) << c.what;
    }
}

}  // namespace
}  // namespace brindle::ui

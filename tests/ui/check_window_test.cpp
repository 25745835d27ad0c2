/*
 * Runs the check window over a real directory of small tics and archives, and compares what it
 * shows with its model and with the files left on disk. The fixture supplies one faulty tic and
 * one orphan file, and answers yes to the questions asked while noting them. A test sets the
 * window up and waits for the check to end before it touches rows, since rows, captions and counts
 * are not final until then. Rows come in two numberings, the view's and the model's, and the
 * sorting test keeps them apart. Two tests start from the main window instead and reach the check
 * through a recorder that counts it.
 */
#include "ui/check_window.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "fixture.h"
#include "toolkit/toolkit.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;
using windows::CheckColumn;
using windows::CheckWindowModel;

// Picks one row as a click does: current and selected alone; viewRow as shown.
void Pick(CheckTable& table, int viewRow)
{
    // The index names column 0, and the Rows flag widens the selection to the whole row. Setting
    // current and selected in one call matters because Delete goes by the selection, not by the
    // current row.
    table.selectionModel()->setCurrentIndex(
        table.model()->index(viewRow, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString Shown(const windows::CheckCell& cell)
{
    // A cell holds either the bytes of a file name or Windows-1251 text, and the FileName flag
    // tells which. With the wrong decoder, letters outside ASCII would not match what the view
    // shows.
    return cell.FileName ? toolkit::FromFileName(cell.Text) : toolkit::FromCp1251(cell.Text);
}

// Notes the TIC windows opened and ends each at once.
class TicRecorder : public ChildWindows {
public:
    using ChildWindows::ChildWindows;

    std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName) override
    {
        opened.push_back(ticName);
        // Armed before the window is handed back, so the handler is waiting when the caller runs
        // it modally. The empty handler does nothing while the window is up.
        testing::WhenNextModalOpens([](QDialog&) {});
        return ChildWindows::CreateTicWindow(ticName);
    }
    std::unique_ptr<QDialog> CreateCheckWindow() override
    {
        ++checks;
        // whileCheck is looked up when the window opens, not when it is created, so a test may set
        // it at any time before that. The cast relies on the next modal window being the one
        // created here.
        testing::WhenNextModalOpens([this](QDialog& d) {
            if (whileCheck)
                whileCheck(static_cast<CheckWindow&>(d));
        });
        return ChildWindows::CreateCheckWindow();
    }
    // Tic names as passed in, in the order of creation. Comparing the whole vector also proves
    // that no further TIC window was asked for.
    std::vector<std::string> opened;
    int checks = 0;
    // Empty unless a test sets it, hence the test before the call: calling an empty std::function
    // throws.
    std::function<void(CheckWindow&)> whileCheck;
};

// The two archives give one row each. BAD.ZIP holds three bytes, which agrees with Size 3 in
// bad.tic, but its Crc does not fit, so the tic is a problem. LEFT.ZIP is named by no tic, so it
// is an orphan. Tests that add files count their rows from these two.
class CheckWindowTest : public testing::BrindleTest {
protected:
    CheckWindowTest()
    {
        // Text table 0 is the English one, which the literal captions in the tests expect.
        SelectTexts(0);
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
        dir_.Write("files/BAD.ZIP", "bad");
        dir_.Write("files/LEFT.ZIP", "left");
        dir_.Write("bad.tic", Tic({"File BAD.ZIP", "Size 3", "Crc 00000001"}));
        // Returning true answers yes, so deletions go ahead without a box waiting for a user. The
        // texts are kept so that a test can check how often it was asked, and what.
        toolkit::SetQuestionInterceptor([this](const toolkit::MessageRecord& r) {
            questions_.push_back(r.Text);
            return true;
        });
    }
    // The destructor's body runs before questions_ is destroyed, and the interceptor set in the
    // constructor writes into that member.
    ~CheckWindowTest() override { testing::RefuseQuestions(); }

    // Callers wrap this in ASSERT_TRUE: with the check still running, the rows they go on to index
    // may not be there yet.
    bool WaitForCheck(CheckWindow& w)
    {
        return testing::WaitUntil([&] { return !w.Model().Running(); });
    }

    // Takes the inherited session_, which is constructed before this member and destroyed after
    // it. The check windows are locals of the tests and so are gone before the recorder they refer
    // to.
    TicRecorder children_{session_};
    std::vector<QString> questions_;
};

TEST_F(CheckWindowTest, ControlsTextsAndTheRows)
{
    CheckWindow w(children_);
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Check tics"));
    EXPECT_EQ(w.ItemText(CheckId::Open), "&Open");
    EXPECT_EQ(w.ItemText(CheckId::Delete), "&Delete");
    EXPECT_EQ(w.ItemText(CheckId::Rename), "&Rename");
    EXPECT_EQ(w.ItemText(CheckId::RenameBack), "Rename &back");
    // This control has two captions, Cancel while the check runs and Close once it is over, so the
    // wait above decides which one is seen. RussianCaptions looks at both.
    EXPECT_EQ(w.ItemText(CheckId::Cancel), "&Close");
    EXPECT_EQ(w.ControlAs<QProgressBar>(CheckId::Progress)->value(), 100);
    // bad.tic is the one tic checked and the one problem, and LEFT.ZIP is the orphan. Together
    // they make the two rows counted below.
    EXPECT_EQ(w.ItemText(CheckId::Status),
              "Tics checked: 1, Problems: 1, Orphan files: 1 (tics of " + dir_.Path() + "/)");
    CheckTable* table = w.List();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->Count(), 2);
    // The headers and the cells as the model words them.
    QAbstractItemModel* shown = table->model();
    ASSERT_EQ(shown->columnCount(), windows::kCheckColumns);
    for (int c = 0; c < windows::kCheckColumns; ++c) {
        const auto column = static_cast<CheckColumn>(c);
        // Expected headers and cells are taken from the model's own functions, not from literals:
        // the loop checks that the view passes them on unchanged and leaves the wording to the
        // model.
        EXPECT_EQ(shown->headerData(c, Qt::Horizontal).toString(),
                  toolkit::FromCp1251(CheckWindowModel::Header(column, Texts(Shared))));
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(shown->index(r, c).data().toString(),
                      Shown(CheckWindowModel::Cell(w.Model().Rows()[static_cast<std::size_t>(r)],
                                                   column, Texts(Shared))));
        }
    }
    // A literal pins the order, problem before orphan, which the loop above would not notice
    // because both of its sides come from the model.
    EXPECT_EQ(shown->index(0, static_cast<int>(CheckColumn::Tic)).data().toString(),
              QStringLiteral("bad.tic"));
    EXPECT_FALSE(table->isColumnHidden(static_cast<int>(CheckColumn::Also)));
    EXPECT_FALSE(table->horizontalHeader()->isHidden());
    // Current, with nothing selected.
    EXPECT_EQ(table->CurSel(), 0);
    EXPECT_TRUE(table->SelItems().empty());
    EXPECT_EQ(testing::TabOrder(w, CheckId::List),
              (std::vector<int>{CheckId::List, CheckId::Open, CheckId::Delete, CheckId::Rename,
                                CheckId::RenameBack, CheckId::Cancel}));
}

TEST_F(CheckWindowTest, EnterOpensTheTicDeleteKeyDeletesEscapeCloses)
{
    CheckWindow w(children_);
    // Shown first, because the last line expects the window not to be visible, and that would hold
    // for a window never shown.
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    w.List()->setFocus();
    Pick(*w.List(), 0);
    QTest::keyClick(w.List(), Qt::Key_Return);
    EXPECT_EQ(children_.opened, std::vector<std::string>{"bad.tic"});

    // View row 1 is LEFT.ZIP, as the faulty tic comes first.
    Pick(*w.List(), 1);
    QTest::keyClick(w.List(), Qt::Key_Delete);
    // The orphan's deletion was asked for once, with the count.
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_TRUE(questions_[0].startsWith(QStringLiteral("Delete 1 orphan files?")));
    EXPECT_FALSE(Exists("files/LEFT.ZIP"));
    EXPECT_EQ(w.List()->Count(), 1);
    // The row that took its place is current but not selected: a second press deletes nothing.
    EXPECT_TRUE(w.List()->SelItems().empty());
    QTest::keyClick(w.List(), Qt::Key_Delete);
    EXPECT_TRUE(Exists("bad.tic"));

    // Sent to the list, not to the window, so the key has to get past the focused control before
    // it closes anything.
    QTest::keyClick(w.List(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CheckWindowTest, DoubleClickOpensAndTheDeleteButtonDeletes)
{
    CheckWindow w(children_);
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    // Emitting the signal tests the window's answer to it without depending on where the row lies
    // on the screen.
    emit w.List()->DoubleClicked(0);
    EXPECT_EQ(children_.opened, std::vector<std::string>{"bad.tic"});
    Pick(*w.List(), 0);
    w.ControlAs<QPushButton>(CheckId::Delete)->click();
    EXPECT_FALSE(Exists("bad.tic"));
    // Deleting a tic leaves a refresh pending, which is what makes the main window rebuild its
    // list later. The exact count is of no interest here.
    EXPECT_EQ(Shared.PendingRefresh.load() > 0, true);
}

TEST_F(CheckWindowTest, TheRenameButtonsReachTheModel)
{
    // The archive has the four bytes that good.tic describes but the wrong extension, so Rename
    // has a file to turn into GOOD.ZIP.
    dir_.Write("files/GOOD.ZI1", "good");
    dir_.Write("good.tic", Tic({"File GOOD.ZIP", "Size 4", "Crc 6C844E92"}));
    // This tic names LEFT.ZIP, which the fixture wrote, and Rename back can turn held.sec into
    // held.tic.
    dir_.Write("held.sec", Tic({"File LEFT.ZIP"}));
    CheckWindow w(children_);
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_TRUE(w.Control(CheckId::Rename)->isEnabled());
    // Searches the model's rows afresh on each call, because a rename changes them, then turns the
    // model's row into the view's, which is what Pick takes. Gives -1 when no row has the name.
    const auto rowOf = [&w](const std::string& name) {
        const auto& rows = w.Model().Rows();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].Name == name)
                return w.List()->ViewRow(static_cast<int>(r));
        }
        return -1;
    };
    // Stops the test here if the row is missing: -1 would give Pick an invalid index, and the
    // button would then act on nothing.
    ASSERT_GE(rowOf("good.tic"), 0);
    Pick(*w.List(), rowOf("good.tic"));
    w.ControlAs<QPushButton>(CheckId::Rename)->click();
    EXPECT_TRUE(Exists("files/GOOD.ZIP"));
    EXPECT_FALSE(Exists("files/GOOD.ZI1"));
    // With its file under the right name the tic is no problem any more, so its row goes. held.tic
    // below, by contrast, keeps a row under its new name.
    EXPECT_EQ(rowOf("good.tic"), -1);
    ASSERT_GE(rowOf("held.sec"), 0);
    Pick(*w.List(), rowOf("held.sec"));
    w.ControlAs<QPushButton>(CheckId::RenameBack)->click();
    EXPECT_TRUE(Exists("held.tic"));
    EXPECT_FALSE(Exists("held.sec"));
    EXPECT_GE(rowOf("held.tic"), 0);
}

// Sorted by a click on a header, the rows shown still name the model's rows: Open and
// Delete act on the row the user sees, and the rows for Delete come in the model's order.
TEST_F(CheckWindowTest, SortedByAHeaderOpenAndDeleteTakeTheRowsShown)
{
    // GONE.ZIP does not exist, so this tic is a second problem and the list has three rows.
    dir_.Write("a.tic", Tic({"File GONE.ZIP"}));
    CheckWindow w(children_);
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    CheckTable* table = w.List();
    ASSERT_EQ(table->Count(), 3);
    ASSERT_EQ(w.Model().Rows()[1].Name, "a.tic");  // worst first: bad.tic, a.tic, LEFT.ZIP
    QHeaderView* header = table->horizontalHeader();
    const int tic = static_cast<int>(CheckColumn::Tic);
    // The header's geometry is read for the click below, so the window has to be on the screen
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Mouse events go to the header's viewport, and the point is the middle of the Tic section in
    // viewport coordinates.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(tic) + header->sectionSize(tic) / 2,
                             header->height() / 2));
    ASSERT_EQ(header->sortIndicatorSection(), tic);
    // The direction is read back, not assumed. Ascending shows a.tic, bad.tic; descending shows
    // bad.tic, a.tic. Either way the two tics fill view rows 0 and 1.
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const int aShown = order == Qt::AscendingOrder ? 0 : 1;
    EXPECT_EQ(table->model()->index(aShown, tic).data().toString(), QStringLiteral("a.tic"));
    EXPECT_EQ(table->ModelRow(aShown), 1);

    // Both tics selected as shown: the model's rows, ascending.
    table->selectionModel()->select(
        QItemSelection(table->model()->index(0, 0), table->model()->index(1, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Sorted ascending, view rows 0 and 1 are model rows 1 and 0, and yet the answer is 0, 1.
    EXPECT_EQ(table->SelItems(), (std::vector<int>{0, 1}));

    Pick(*table, aShown);
    // Pick takes a view row and CurSel answers with a model row, so a.tic is 1 here whichever way
    // the list is sorted.
    EXPECT_EQ(table->CurSel(), 1);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(children_.opened, std::vector<std::string>{"a.tic"});
    // The rows shown again keep the user's order, the current row where it was.
    ASSERT_EQ(header->sortIndicatorSection(), tic);
    EXPECT_EQ(table->CurSel(), 1);
    Pick(*table, aShown);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_FALSE(Exists("a.tic"));
    EXPECT_TRUE(Exists("bad.tic"));
    EXPECT_EQ(table->Count(), 2);
    EXPECT_TRUE(table->SelItems().empty());
}

TEST_F(CheckWindowTest, TheMainWindowOpensItWithCtrlKAndRefreshesAfterwards)
{
    auto children = std::make_unique<TicRecorder>(session_);
    // Ownership moves to the main window below, so this pointer is good for as long as main lives.
    TicRecorder* recorder = children.get();
    // Runs inside the modal check window. A failed ASSERT leaves this lambda alone, not the test
    // around it.
    recorder->whileCheck = [](CheckWindow& w) {
        ASSERT_TRUE(testing::WaitUntil([&] { return !w.Model().Running(); }));
        Pick(*w.List(), 0);
        w.Model().Delete(w.List()->SelItems());  // bad.tic
    };
    MainWindow main(std::move(children));
    main.show();
    main.activateWindow();
    // Qt matches shortcuts in the active window, so the key must wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.Refresh();
    ASSERT_NE(main.List()->FindStringExact("bad.tic"), -1);
    // The check window runs and ends inside this call, so the effects can be tested right after
    // it.
    QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(recorder->checks, 1);
    // The test itself calls no Refresh after the deletion: the main window did so when the check
    // window closed.
    EXPECT_EQ(main.List()->FindStringExact("bad.tic"), -1);
}

TEST_F(CheckWindowTest, TheContextMenuOffersItBesideAbout)
{
    auto children = std::make_unique<TicRecorder>(session_);
    TicRecorder* recorder = children.get();
    MainWindow main(std::move(children));
    main.show();
    main.Refresh();
    // Switched after the main window was built, so the menu has to take its texts when it opens.
    SelectTexts(1);
    QString item;
    // The menu runs its own event loop inside sendEvent below, so the timer is queued beforehand
    // and fires in that loop. Should no menu with two items be up, nothing is chosen and the count
    // of checks stays 0.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->actions().size() < 2)
            return;
        item = menu->actions().value(1)->text();
        menu->setActiveAction(menu->actions().value(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), main.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&main, &event);
    EXPECT_EQ(toolkit::ToCp1251(item), Text(TextId::CheckMenuItem));
    EXPECT_EQ(recorder->checks, 1);
}

TEST_F(CheckWindowTest, RussianCaptions)
{
    SelectTexts(1);
    CheckWindow w(children_);
    w.SetUp();
    // Read before the wait, while the button still offers to cancel the check. After the wait the
    // same button reads Close.
    EXPECT_EQ(w.ItemText(CheckId::Cancel), Text(TextId::Cancel));
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w.ItemText(CheckId::Cancel), Text(TextId::Close));
    EXPECT_EQ(w.ItemText(CheckId::Open), Text(TextId::Open));
    EXPECT_EQ(toolkit::ToCp1251(w.windowTitle()), Text(TextId::CheckTitle));
}

}  // namespace
}  // namespace brindle::ui

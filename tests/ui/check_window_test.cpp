#include "ui/check_window.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "fixture.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

using testing::Tic;

// Notes the TIC windows opened and ends each at once.
class TicRecorder : public ChildWindows {
public:
    std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName) override
    {
        opened.push_back(ticName);
        testing::WhenNextModalOpens([](QDialog&) {});
        return ChildWindows::CreateTicWindow(ticName);
    }
    std::unique_ptr<QDialog> CreateCheckWindow() override
    {
        ++checks;
        testing::WhenNextModalOpens([this](QDialog& d) {
            if (whileCheck)
                whileCheck(static_cast<CheckWindow&>(d));
        });
        return ChildWindows::CreateCheckWindow();
    }
    std::vector<std::string> opened;
    int checks = 0;
    std::function<void(CheckWindow&)> whileCheck;
};

class CheckWindowTest : public testing::BrindleTest {
protected:
    CheckWindowTest()
    {
        SelectTexts(0);
        dir_.MakeDir("files");
        Shared.FilesPath = dir_.Path("files") + "/";
        dir_.Write("files/BAD.ZIP", "bad");
        dir_.Write("files/LEFT.ZIP", "left");
        dir_.Write("bad.tic", Tic({"File BAD.ZIP", "Size 3", "Crc 00000001"}));
    }

    bool WaitForCheck(CheckWindow& w)
    {
        return testing::WaitUntil([&] { return !w.Model().Running(); });
    }

    TicRecorder children_;
};

TEST_F(CheckWindowTest, ControlsTextsAndTheRows)
{
    CheckWindow w(children_);
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Check tics"));
    EXPECT_EQ(w.ItemText(CheckId::Open), "&Open");
    EXPECT_EQ(w.ItemText(CheckId::Delete), "&Delete");
    EXPECT_EQ(w.ItemText(CheckId::Cancel), "&Close");
    EXPECT_EQ(w.ControlAs<QProgressBar>(CheckId::Progress)->value(), 100);
    EXPECT_EQ(w.ItemText(CheckId::Status), "Tics checked: 1, Problems: 1, Orphan files: 1");
    toolkit::ListBox* list = w.List();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(toolkit::FromFileName(list->Text(0)),
              QStringLiteral("CRC differs: bad.tic \u2014 BAD.ZIP  (Crc 00000001/%1)")
                  .arg(QString::fromLatin1(CrcText(w.Model().Result().Tics[0].RealCrc.value()))));
    EXPECT_EQ(toolkit::FromFileName(list->Text(1)), QStringLiteral("Orphan file: LEFT.ZIP"));
    EXPECT_EQ(list->CurSel(), 0);
    EXPECT_EQ(testing::TabOrder(w, CheckId::List),
              (std::vector<int>{CheckId::List, CheckId::Open, CheckId::Delete, CheckId::Cancel}));
}

TEST_F(CheckWindowTest, EnterOpensTheTicDeleteKeyDeletesEscapeCloses)
{
    CheckWindow w(children_);
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    w.List()->setFocus();
    testing::Pick(*w.List(), 0);
    QTest::keyClick(w.List(), Qt::Key_Return);
    EXPECT_EQ(children_.opened, std::vector<std::string>{"bad.tic"});

    testing::Pick(*w.List(), 1);
    QTest::keyClick(w.List(), Qt::Key_Delete);
    EXPECT_FALSE(fs::Exists("files/LEFT.ZIP"));
    EXPECT_EQ(w.List()->Count(), 1);
    // The row that took its place is current but not selected: a second press deletes nothing.
    EXPECT_EQ(w.List()->SelCount(), 0);
    QTest::keyClick(w.List(), Qt::Key_Delete);
    EXPECT_TRUE(fs::Exists("bad.tic"));

    QTest::keyClick(w.List(), Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CheckWindowTest, DoubleClickOpensAndTheDeleteButtonDeletes)
{
    CheckWindow w(children_);
    w.show();
    w.SetUp();
    ASSERT_TRUE(WaitForCheck(w));
    emit w.List()->DoubleClicked(0);
    EXPECT_EQ(children_.opened, std::vector<std::string>{"bad.tic"});
    testing::Pick(*w.List(), 0);
    w.ControlAs<QPushButton>(CheckId::Delete)->click();
    EXPECT_FALSE(fs::Exists("bad.tic"));
    EXPECT_EQ(Shared.PendingRefresh.load() > 0, true);
}

TEST_F(CheckWindowTest, TheMainWindowOpensItWithCtrlKAndRefreshesAfterwards)
{
    auto children = std::make_unique<TicRecorder>();
    TicRecorder* recorder = children.get();
    recorder->whileCheck = [](CheckWindow& w) {
        ASSERT_TRUE(testing::WaitUntil([&] { return !w.Model().Running(); }));
        testing::Pick(*w.List(), 0);
        w.Model().Delete(w.List()->SelItems());  // bad.tic
    };
    MainWindow main(std::move(children));
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.Refresh();
    ASSERT_NE(main.List()->FindStringExact("bad.tic"), -1);
    QTest::keyClick(&main, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(recorder->checks, 1);
    EXPECT_EQ(main.List()->FindStringExact("bad.tic"), -1);
}

TEST_F(CheckWindowTest, TheContextMenuOffersItBesideAbout)
{
    auto children = std::make_unique<TicRecorder>();
    TicRecorder* recorder = children.get();
    MainWindow main(std::move(children));
    main.show();
    main.Refresh();
    SelectTexts(1);
    QString item;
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
    EXPECT_EQ(w.ItemText(CheckId::Cancel), Text(TextId::Cancel));
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w.ItemText(CheckId::Cancel), Text(TextId::Close));
    EXPECT_EQ(w.ItemText(CheckId::Open), Text(TextId::Open));
    EXPECT_EQ(toolkit::ToCp1251(w.windowTitle()), Text(TextId::CheckTitle));
}

}  // namespace
}  // namespace brindle::ui

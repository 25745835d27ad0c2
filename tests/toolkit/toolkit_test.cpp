#include "toolkit/toolkit.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/code_page.h"
#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "toolkit/dialog.h"
#include "toolkit/list_box.h"
#include "toolkit/up_down.h"
#include "ui/ui_helpers.h"

namespace brindle::toolkit {
namespace {

const DialogTemplate kSmall{
    900,
    100,
    60,
    "MS Sans Serif",
    8,
    "\xD2\xE5\xF1\xF2",
    DialogStyle::None,  // "Тест"
    {
        {1, ControlKind::DefPushButton, 5, 5, 40, 14, "&OK", Style::TabStop},
        {10, ControlKind::Label, 50, 5, 45, 8, "label", Style::Centered},
        {11, ControlKind::Edit, 5, 25, 90, 12, "", Style::TabStop | Style::Number},
        {12, ControlKind::CheckPush, 5, 40, 40, 14, "&Manual", Style::TabStop},
        {13, ControlKind::CheckPush, 50, 40, 40, 14, "&Auto", Style::TabStop | Style::AutoCheck},
        {kNoId, ControlKind::Label, 0, 0, 10, 8, "fixed", Style::None},
    },
    {
        {11, {10, "\xEF\xEE\xEB\xE5"}},  // "поле"
        {13, {12, 13}},
    }};

TEST(DialogUnits, FromFontMetricsAsWindowsDoes)
{
    // Average width 6.9 -> (6 + 1) / 2 = 3 pixels per half character.
    const DialogUnits u = DialogUnits::FromMetrics(180, 13);
    EXPECT_EQ(u.BaseWidth, 3);
    EXPECT_EQ(u.BaseHeight, 13);
    EXPECT_EQ(u.X(4), 3);
    EXPECT_EQ(u.X(60), 45);
    EXPECT_EQ(u.Y(8), 13);
    EXPECT_EQ(u.Y(14), 22);
}

TEST(Dialog, BuiltFromATemplate)
{
    Dialog d(kSmall);
    const QFontMetrics fm(d.font());
    const DialogUnits u = DialogUnits::FromMetrics(
        fm.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
        fm.height());
    EXPECT_EQ(d.Units().BaseWidth, u.BaseWidth);
    EXPECT_EQ(d.size(), QSize(u.X(100), u.Y(60)));
    EXPECT_EQ(d.minimumSize(), d.maximumSize());  // fixed size
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Тест"));

    auto* edit = d.ControlAs<QLineEdit>(11);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(u.X(5), u.Y(25), u.X(90), u.Y(12)));
    ASSERT_NE(d.ControlAs<QPushButton>(1), nullptr);
    EXPECT_TRUE(d.ControlAs<QPushButton>(1)->isDefault());
    EXPECT_EQ(d.ControlAs<QLabel>(10)->text(), QStringLiteral("label"));
    EXPECT_EQ(d.Control(99), nullptr);
    EXPECT_EQ(d.ControlAs<QLabel>(11), nullptr);
    // Tab order follows the template among the tab stops.
    EXPECT_EQ(testing::TabOrder(d, 1), (std::vector<int>{1, 11, 12, 13}));
}

TEST(Dialog, TextsCrossTheBoundaryInWindows1251)
{
    Dialog d(kSmall);
    const std::string russian = Utf8ToCp1251("Файл: ");
    d.SetItemText(10, russian);
    EXPECT_EQ(d.ControlAs<QLabel>(10)->text(), QStringLiteral("Файл: "));
    EXPECT_EQ(d.ItemText(10), russian);
    d.SetItemText(1, "&Show");
    EXPECT_EQ(d.ControlAs<QPushButton>(1)->text(), QStringLiteral("&Show"));
    d.SetItemInt(11, 42);
    EXPECT_EQ(d.ItemInt(11), 42);
    d.SetItemText(10, "<b>not markup</b>");
    EXPECT_EQ(d.ControlAs<QLabel>(10)->textFormat(), Qt::PlainText);
    d.SetItemText(10, "twelve");
    EXPECT_EQ(d.ItemInt(10), 0);  // not a number reads as 0
}

TEST(Dialog, ManualCheckBoxDoesNotToggleItself)
{
    Dialog d(kSmall);
    int clicks = 0;
    QObject::connect(&d, &Dialog::ButtonClicked, [&](int id) { clicks += id == 12; });
    auto* manual = d.ControlAs<QPushButton>(12);
    auto* automatic = d.ControlAs<QPushButton>(13);
    manual->click();
    automatic->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(manual->isChecked());
    EXPECT_TRUE(automatic->isChecked());
    manual->setChecked(true);
    EXPECT_TRUE(manual->isChecked());
}

TEST(MessageBox, CaptionIsTheDisplayNameWithOneOkButton)
{
    Dialog owner(kSmall);
    std::vector<MessageRecord> seen;
    SetMessageInterceptor([&](const MessageRecord& r) { seen.push_back(r); });
    ShowMessage(&owner, Utf8ToCp1251("Ошибка в 'Item 1'"), MessageIcon::Error);
    ShowMessage(&owner, "Warning: Error in 'Path to files'", MessageIcon::Warning);
    // Interface text is read as Windows-1251, a file name as the file system's bytes:
    // the same bytes "\xD0\xB9" are "Р№" in the one and "й" in the other.
    owner.ShowComposedMessage({{Utf8ToCp1251("Файл ") + "\xD0\xB9 ", windows::TextKind::Cp1251},
                               {"/\xD0\xB9.reg", windows::TextKind::FileName}},
                              windows::MessageIcon::Error);
    SetMessageInterceptor(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].Text, QStringLiteral("Файл Р№ /й.reg"));
    EXPECT_EQ(seen[2].Icon, MessageIcon::Error);
    EXPECT_EQ(seen[0].Caption, DisplayName());
    EXPECT_EQ(seen[0].Text, QStringLiteral("Ошибка в 'Item 1'"));
    EXPECT_EQ(seen[0].Icon, MessageIcon::Error);
    EXPECT_EQ(seen[1].Icon, MessageIcon::Warning);

    // The real box: one OK button, the icon asked for, the display name as caption.
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    testing::WhenNextModalOpens([&](QDialog& box) {
        auto& m = static_cast<QMessageBox&>(box);
        caption = m.windowTitle();
        icon = m.icon();
        buttons = static_cast<int>(m.buttons().size());
    });
    ShowMessage(&owner, "x", MessageIcon::Warning);
    EXPECT_EQ(caption, DisplayName());
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(buttons, 1);
}

TEST(WhenNextModalOpens, WaitsForADialogThatOpensLate)
{
    Dialog d(kSmall);
    bool acted = false;
    testing::WhenNextModalOpens([&](QDialog& open) { acted = &open == &d; }, QDialog::Accepted);
    int result = -1;
    QTimer::singleShot(100, [&] { result = d.exec(); });
    // Ended with a result of its own if the action never came, so that a miss fails
    // instead of hanging.
    QTimer::singleShot(5000, &d, [&] { d.done(42); });
    ASSERT_TRUE(testing::WaitUntil([&] { return result != -1; }));
    EXPECT_TRUE(acted);
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST(WhenNextModalOpens, FailsSayingWhatDidNotOpen)
{
    EXPECT_NONFATAL_FAILURE(
        {
            testing::WhenNextModalOpens([](QDialog&) {}, QDialog::Rejected, 50);
            testing::WaitUntil([] { return false; }, 300);
        },
        "a modal dialog did not open within 50 ms");
    auto child = std::make_unique<Dialog>(kSmall);
    EXPECT_NONFATAL_FAILURE(
        {
            testing::WhenModalOpens(
                *child, [](QDialog&) {}, QDialog::Rejected, 50);
            testing::WaitUntil([] { return false; }, 300);
        },
        "the dialog brindle::toolkit::Dialog did not open");
    // A dialog destroyed without having run ends the wait quietly.
    testing::WhenModalOpens(
        *child, [](QDialog&) {}, QDialog::Rejected, 50);
    child.reset();
    testing::WaitUntil([] { return false; }, 300);
}

// The failure names the line that armed the wait, whichever helper armed it.
TEST(WhenNextModalOpens, FailsAtTheLineThatArmedIt)
{
    auto child = std::make_unique<Dialog>(kSmall);
    // Each arms a wait that fails, and says the line it armed it on.
    const std::vector<std::function<int()>> arms = {
        [] {
            const int line = __LINE__ + 1;
            testing::WhenNextModalOpens([](QDialog&) {}, QDialog::Rejected, 50);
            return line;
        },
        [&] {
            const int line = __LINE__ + 1;
            testing::WhenModalOpens(
                *child, [](QDialog&) {}, QDialog::Rejected, 50);
            return line;
        },
    };
    for (const auto& arm : arms) {
        ::testing::TestPartResultArray failures;
        int line = 0;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            line = arm();
            testing::WaitUntil([] { return false; }, 300);
        }
        ASSERT_EQ(failures.size(), 1);
        const ::testing::TestPartResult& failure = failures.GetTestPartResult(0);
        EXPECT_STREQ(failure.file_name(), __FILE__);
        EXPECT_EQ(failure.line_number(), line);
    }
}

// A mnemonic clicks before the next key is handled: Alt+A then Enter, typed at once,
// switch the check button on before the default button runs.
TEST(Dialog, MnemonicsClickAtOnceInTheOrderTyped)
{
    Dialog d(kSmall);
    std::vector<int> clicked;
    QObject::connect(&d, &Dialog::ButtonClicked, [&](int id) { clicked.push_back(id); });
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* manual = d.ControlAs<QPushButton>(12);
    auto* automatic = d.ControlAs<QPushButton>(13);

    QTest::keyClick(&d, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(automatic->isChecked());
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(clicked, (std::vector<int>{13, 1}));
    EXPECT_EQ(QApplication::focusWidget(), automatic);

    // A manual check button reports its click and stays as the window leaves it.
    QTest::keyClick(&d, Qt::Key_M, Qt::AltModifier);
    QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(clicked, (std::vector<int>{13, 1, 12, 1}));
    EXPECT_FALSE(manual->isChecked());
    // Nothing is left over to land later.
    QTest::qWait(150);
    EXPECT_EQ(clicked.size(), 4u);
    EXPECT_TRUE(automatic->isChecked());
}

// Qt's own texts, the edit's context menu and the message box's button, speak the
// interface language; a switch back to English drops the translations again.
TEST(FollowLanguage, QtsOwnTextsInTheInterfaceLanguage)
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!QFileInfo::exists(dir + QStringLiteral("/qtbase_ru.qm")))
        GTEST_SKIP() << "Qt's Russian translations are not installed (qt6-translations-l10n)";
    // The texts of this state are the interface's, as a session's are in the program.
    SharedState shared;
    FollowTextsOf(&shared);
    struct Case {
        int language;
        QString copy;
        QString selectAll;
    };
    for (const Case& c : {Case{1, QStringLiteral("&Копировать"), QStringLiteral("Выделить всё")},
                          Case{0, QStringLiteral("&Copy"), QStringLiteral("Select All")},
                          Case{1, QStringLiteral("&Копировать"), QStringLiteral("Выделить всё")},
                          Case{0, QStringLiteral("&Copy"), QStringLiteral("Select All")}}) {
        SCOPED_TRACE(c.language);
        SelectTexts(shared, c.language);
        Dialog d(kSmall);
        std::unique_ptr<QMenu> menu(d.ControlAs<QLineEdit>(11)->createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            texts.push_back(a->text());
        EXPECT_EQ(texts.filter(c.copy).size(), 1) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(texts.filter(c.selectAll).size(), 1)
            << texts.join(QLatin1Char('|')).toStdString();
    }
    // A message box made under Russian has its button from Qt's Russian texts (whose
    // "OK" reads as in English; "Cancel" shows that they are in force).
    SelectTexts(shared, 1);
    QString button;
    testing::WhenNextModalOpens(
        [&](QDialog& box) { button = static_cast<QMessageBox&>(box).buttons().front()->text(); });
    ShowMessage(nullptr, "x", MessageIcon::Warning);
    EXPECT_EQ(button, QCoreApplication::translate("QPlatformTheme", "OK"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    SelectTexts(shared, 0);
    FollowLanguage();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    FollowTextsOf(nullptr);
}

TEST(FocusOut, ReportedWithoutAnyChangeOfText)
{
    Dialog d(kSmall);
    d.show();
    int lost = 0;
    OnFocusOut(d.Control(11), [&] { ++lost; });
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(d.Control(11), &out);
    QApplication::sendEvent(d.Control(11), &out);
    EXPECT_EQ(lost, 2);
}

TEST(RunModalChild, OpenerIsMinimisedWhileTheChildRuns)
{
    Dialog opener(kSmall);
    opener.show();
    Dialog child(kSmall);
    bool minimisedDuring = false;
    bool childVisible = false;
    testing::WhenNextModalOpens(
        [&](QDialog& d) {
            minimisedDuring = opener.isMinimized();
            childVisible = d.isVisible();
        },
        QDialog::Accepted);
    EXPECT_EQ(RunModalChild(&opener, child), QDialog::Accepted);
    EXPECT_TRUE(minimisedDuring);
    EXPECT_TRUE(childVisible);
    EXPECT_FALSE(opener.isMinimized());
}

TEST(ListBox, EntriesSelectionAndSearch)
{
    ListBox list;
    list.AddStrings({"../", "a.tic", "B.TIC", "\xD0\xB0.tic", "a.tic"});
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Text(3), "\xD0\xB0.tic");  // raw bytes kept
    EXPECT_EQ(list.model()->index(3, 0).data().toString(), QStringLiteral("а.tic"));
    EXPECT_EQ(list.FindStringExact("A.TIC"), 1);
    EXPECT_EQ(list.FindStringExact("b.tic"), 2);
    EXPECT_EQ(list.FindStringExact("c.tic"), -1);

    // In a list of several selections, making an entry current selects nothing: only
    // the user selects, so no Delete takes an entry nobody chose.
    list.SetCurSel(2);
    EXPECT_EQ(list.CurSel(), 2);
    EXPECT_EQ(list.SelCount(), 0);
    list.selectionModel()->select(list.model()->index(4, 0), QItemSelectionModel::Select);
    list.selectionModel()->select(list.model()->index(0, 0), QItemSelectionModel::Select);
    EXPECT_EQ(list.SelCount(), 2);
    EXPECT_EQ(list.SelItems(), (std::vector<int>{0, 4}));
    list.SetCurSel(1);  // the user's selection stays as it was
    EXPECT_EQ(list.CurSel(), 1);
    EXPECT_EQ(list.SelItems(), (std::vector<int>{0, 4}));
    list.SetCurSel(-1);
    EXPECT_EQ(list.CurSel(), -1);
    EXPECT_EQ(list.SelItems(), (std::vector<int>{0, 4}));
    // The first Down from there selects as usual.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.SelItems(), std::vector<int>{0});
    // A single-selection list selects what is made current.
    ListBox single;
    single.setSelectionMode(QAbstractItemView::SingleSelection);
    single.AddStrings({"x", "y"});
    single.SetCurSel(1);
    EXPECT_EQ(single.SelItems(), std::vector<int>{1});
}

TEST(ListBox, ARowMadeCurrentIsInViewAfterALongFirstFillAndAfterARefill)
{
    // A long first fill is laid out a batch at a time once shown; the first row is in
    // view at once, and once the events ran, so is any row; a refill is laid out whole,
    // so that a row far down made current at once is scrolled to.
    auto names = [] {
        std::vector<std::string> texts;
        for (int i = 0; i < 30000; ++i)
            texts.push_back(std::to_string(100000 + i) + ".tic");
        return texts;
    };
    auto inView = [](ListBox& list, int row) {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        return rect.isValid() && list.viewport()->rect().contains(rect.center());
    };
    ListBox list;
    list.resize(200, 300);
    list.show();
    list.AddStrings(names());
    list.SetCurSel(0);
    EXPECT_TRUE(inView(list, 0));
    for (int i = 0; i < 100; ++i)
        QApplication::processEvents();
    list.SetCurSel(29990);
    EXPECT_TRUE(inView(list, 29990));
    list.ResetContent();
    list.AddStrings(names());
    list.SetCurSel(25000);
    EXPECT_EQ(list.CurSel(), 25000);
    EXPECT_TRUE(inView(list, 25000));
    EXPECT_EQ(list.Text(29999), "129999.tic");
}

TEST(ListBox, DeletingRowsAtTheirPositions)
{
    // Entries that differ only in letter case are different files.
    ListBox list;
    list.AddStrings({"x.tic", "Abc.tic", "abc.tic", "ABC.tic", "b.tic"});
    list.SetCurSel(2);
    list.DeleteRows({3, 2, 99, -1});
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(0), "x.tic");
    EXPECT_EQ(list.Text(1), "Abc.tic");
    EXPECT_EQ(list.Text(2), "b.tic");
    EXPECT_EQ(list.Text(list.CurSel()), "b.tic");  // took the place of the current one
    EXPECT_EQ(list.FindStringSameBytes("ABC.tic"), -1);
    EXPECT_EQ(list.FindStringExact("ABC.tic"), 1);
    list.DeleteRows({2});
    EXPECT_EQ(list.Text(list.CurSel()), "Abc.tic");  // the last entry went: the new last
}

TEST(ListBox, NoCurrentEntryStaysSoUntilTheKeyboardMoves)
{
    ListBox list;
    list.AddStrings({"../", "a.tic", "b.tic"});
    list.SetCurSel(1);
    list.SetCurSel(-1);
    // Qt would make row 0 current when the view gets the focus.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&list, &focusIn);
    EXPECT_EQ(list.CurSel(), -1);
    EXPECT_EQ(list.SelCount(), 0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.CurSel(), 0);
    EXPECT_EQ(list.SelItems(), std::vector<int>{0});
    list.SetCurSel(-1);
    QTest::keyClick(&list, Qt::Key_End);
    QTest::keyClick(&list, Qt::Key_Home);
    EXPECT_EQ(list.CurSel(), 0);
    EXPECT_EQ(list.SelCount(), 1);
}

TEST(ListBox, SortedListPlacesEachEntry)
{
    ListBox list;
    list.SetSorted(true);
    for (const char* name : {"c.tic", "A.tic", "b.TIC", "a.tic"})
        list.AddString(name);
    EXPECT_EQ(list.Text(0), "A.tic");
    EXPECT_EQ(list.Text(1), "a.tic");
    EXPECT_EQ(list.Text(2), "b.TIC");
    EXPECT_EQ(list.Text(3), "c.tic");
    // Many at once land where one by one would have put them.
    list.AddStrings({"B.tic", "0.tic", "a.TIC"});
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i)
        texts.push_back(list.Text(i));
    EXPECT_EQ(texts, (std::vector<std::string>{"0.tic", "A.tic", "a.tic", "a.TIC", "b.TIC", "B.tic",
                                               "c.tic"}));
    EXPECT_EQ(list.model()->index(2, 0).data().toString(), QStringLiteral("a.tic"));
}

TEST(ComboBox, SortedItemsAndPrefixSelection)
{
    QComboBox combo;
    AddComboItem(&combo, "Russian", true);
    AddComboItem(&combo, "English", true);
    AddComboItem(&combo, "area", true);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("area"));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("English"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("Russian"));
    EXPECT_EQ(SelectComboString(&combo, "RUSS"), 2);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(SelectComboString(&combo, "German"), -1);
    EXPECT_EQ(combo.currentIndex(), 2);
}

TEST(UpDown, HandlerSeesEachStepThenItWraps)
{
    QLineEdit buddy;
    UpDown ud;
    ud.SetBuddy(&buddy);
    ud.SetRange(1, 12);
    ud.SetPos(12);
    std::vector<std::pair<int, int>> seen;
    ud.SetDeltaHandler([&](int& pos, int step) { seen.emplace_back(pos, step); });
    ud.Step(+1);
    EXPECT_EQ(ud.Pos(), 1);
    EXPECT_EQ(buddy.text(), QStringLiteral("1"));
    ud.Step(-1);
    EXPECT_EQ(ud.Pos(), 12);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{12, 1}, {1, -1}}));
    // The handler may move the position first.
    ud.SetDeltaHandler([](int& pos, int) { pos = 5; });
    ud.Step(+1);
    EXPECT_EQ(ud.Pos(), 6);
}

TEST(UpDown, TypedNumberWithinTheRangeIsThePosition)
{
    QLineEdit buddy;
    UpDown ud;
    ud.SetBuddy(&buddy);
    ud.SetRange(0, 31);
    ud.SetPos(4);
    int seen = -99;
    ud.SetDeltaHandler([&](int& pos, int) { seen = pos; });
    const std::pair<const char*, int> cases[] = {
        {"20", 20}, {"31", 31}, {"32", 4}, {"", 4}, {"x", 4}};
    for (const auto& [typed, position] : cases) {
        ud.SetPos(4);
        buddy.setText(QString::fromLatin1(typed));
        EXPECT_EQ(ud.Pos(), position) << typed;
        ud.SetPos(4);
        buddy.setText(QString::fromLatin1(typed));
        ud.Step(-1);
        EXPECT_EQ(seen, position) << typed;  // the step starts from it
        EXPECT_EQ(ud.Pos(), position - 1) << typed;
    }
}

TEST(ComboBox, FindStringExactComparesWholeTextsFoldingAToZ)
{
    QComboBox combo;
    for (const char* item : {"Area", "File", "Replaces"})
        AddComboItem(&combo, item, true);
    EXPECT_EQ(FindComboStringExact(&combo, "AREA"), 0);
    EXPECT_EQ(FindComboStringExact(&combo, "replaces"), 2);
    EXPECT_EQ(FindComboStringExact(&combo, "Repl"), -1);  // a prefix is not enough
    EXPECT_EQ(FindComboStringExact(&combo, ""), -1);
    EXPECT_EQ(combo.currentIndex(), 0);  // finding selects nothing
}

}  // namespace
}  // namespace brindle::toolkit

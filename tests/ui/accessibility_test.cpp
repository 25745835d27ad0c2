/*
 * Checks the names a screen reader gets for the controls of six windows, in both interface
 * languages. Spoken asks Qt's accessibility interface for one name, and ExpectEveryControlNamed
 * applies it to the controls in a dialog's template. The first test brings each window to its
 * filled state before checking it, then compares chosen names with the interface texts. The second
 * switches the language in an open main window and expects the names to follow.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include <set>

#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "fixture.h"
#include "tic/tic_record.h"
#include "toolkit/toolkit.h"
#include "toolkit/up_down.h"
#include "ui/about_window.h"
#include "ui/check_window.h"
#include "ui/child_windows.h"
#include "ui/main_window.h"
#include "ui/same_file_window.h"
#include "ui/settings_window.h"
#include "ui/tic_window.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

// What a screen reader hears for the widget. A combo box speaks its current item as
// its name; what it is comes from the label tied to it.
QString Spoken(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a)
        return {};
    if (qobject_cast<QComboBox*>(w)) {
        // Each relation pairs an interface with its kind, so first is the label itself. A box
        // without a label yields an empty name, which the caller reports as a failure.
        const auto labels = a->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
    }
    return a->text(QAccessible::Name);
}

// Every control a user can reach or read a value from is named, and within one window
// no two of the fields, lists and boxes share a name.
void ExpectEveryControlNamed(const toolkit::Dialog& d)
{
    std::set<QString> fields;
    for (const auto& c : d.Template().Controls) {
        QWidget* w = d.Control(c.Id);
        if (!w)
            continue;
        // Only these kinds must have names of their own; buttons and up-downs need a name but may
        // share one, and controls of other kinds, such as plain labels, are skipped.
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w);
        if (!field && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<toolkit::UpDown*>(w))
            continue;
        const QString name = Spoken(w);
        EXPECT_FALSE(name.isEmpty()) << "control " << c.Id;
        if (field) {
            // insert() reports false in second when the name is already in the set, that is, when
            // an earlier field of this window has it.
            EXPECT_TRUE(fields.insert(name).second)
                << "control " << c.Id << ": " << name.toStdString();
        }
        if (qobject_cast<toolkit::UpDown*>(w)) {
            const auto arrows = w->findChildren<QToolButton*>();
            // A failed ASSERT leaves only this helper: the window's remaining controls go
            // unchecked, but the calling test runs on.
            ASSERT_EQ(arrows.size(), 2);
            EXPECT_NE(Spoken(arrows[0]), Spoken(arrows[1]));
            for (QToolButton* arrow : arrows)
                EXPECT_TRUE(Spoken(arrow).startsWith(name + QLatin1Char(' '))) << c.Id;
        }
    }
}

class AccessibilityTest : public testing::BrindleTest {
protected:
    AccessibilityTest()
    {
        Shared.FilesPath = dir_.Path() + "/";
        // Both tics name A.ZIP, so the window built later from a.tic's record has a second tic for
        // the same file.
        dir_.Write("a.tic", testing::Tic({"Area A", "File A.ZIP", "Desc x"}));
        dir_.Write("b.tic", testing::Tic({"File A.ZIP"}));
    }
    // A test here can end with the Russian texts selected, so language 0 is put back.
    ~AccessibilityTest() override { SelectTexts(0); }

    // An interface text of the session's language as a screen reader hears it.
    QString T(TextId id) const
    {
        // Drops the mnemonic marks, trims the ends and collapses runs of spaces: "&Path  to" would
        // become "Path to".
        return toolkit::FromCp1251(Text(id)).remove(QLatin1Char('&')).simplified();
    }

    ChildWindows children_{session_};
};

TEST_F(AccessibilityTest, EveryWindowNamesItsControlsInBothLanguages)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language);
        SelectTexts(language);
        Shared.Language = language;

        // The main window takes ownership of its ChildWindows, so it gets one of its own; the
        // other windows borrow children_, which outlives them.
        MainWindow main(std::make_unique<ChildWindows>(session_));
        main.Creation();
        main.Refresh();
        ExpectEveryControlNamed(main);
        EXPECT_EQ(Spoken(main.Control(MainId::LanguageBox)), T(TextId::LanguageLabel));
        EXPECT_EQ(Spoken(main.Control(MainId::List)), T(TextId::PathLabel));

        TicWindow tic("a.tic", children_);
        ASSERT_TRUE(tic.SetUp());
        ExpectEveryControlNamed(tic);
        const QString file = T(TextId::FilePrefix);
        // Time alone would name both the file's and the tic's field, so the group's text goes in
        // front, which keeps the names within the window distinct.
        EXPECT_EQ(Spoken(tic.Control(TicId::File)), file + QLatin1Char(' ') + T(TextId::Name));
        EXPECT_EQ(Spoken(tic.Control(TicId::FileTime)), file + QLatin1Char(' ') + T(TextId::Time));
        EXPECT_EQ(Spoken(tic.Control(TicId::TicTime)), QStringLiteral("Tic: ") + T(TextId::Time));
        EXPECT_EQ(Spoken(tic.Control(TicId::AreaDesc)), QStringLiteral("Tic: Area desc"));

        TicRecord record;
        ASSERT_TRUE(ParseTic(record, "a.tic"));
        SameFileWindow same(record, children_);
        same.SetUp();
        ExpectEveryControlNamed(same);
        EXPECT_EQ(Spoken(same.Control(SameFileId::List)), T(TextId::TicsInList));

        AboutWindow about(session_);
        ExpectEveryControlNamed(about);

        CheckWindow check(children_);
        check.SetUp();
        // The check goes on after SetUp() returns, so its end is awaited before the controls are
        // read.
        ASSERT_TRUE(testing::WaitUntil([&] { return !check.Model().Running(); }));
        ExpectEveryControlNamed(check);
        EXPECT_EQ(Spoken(check.Control(CheckId::List)), T(TextId::CheckTitle));
        EXPECT_EQ(Spoken(check.Control(CheckId::Progress)), T(TextId::CheckProgress));

        SettingsWindow settings(session_);
        settings.show();
        ExpectEveryControlNamed(settings);
        EXPECT_EQ(Spoken(settings.Control(SettingsId::Value1)),
                  QStringLiteral("Item 1 ") + T(TextId::Value));
        EXPECT_EQ(Spoken(settings.Control(SettingsId::Include2)),
                  QStringLiteral("Item 2 ") + T(TextId::Include2));
        EXPECT_EQ(Spoken(settings.Control(SettingsId::Day)), T(TextId::Day));
        EXPECT_EQ(Spoken(settings.Control(SettingsId::FilesPath)), T(TextId::PathToFiles));
        // Relies on the order of the children: the first arrow is up, the second down. With the
        // day's text "Day" they would be heard as "Day up" and "Day down".
        const auto arrows = settings.Control(SettingsId::DayUpDown)->findChildren<QToolButton*>();
        ASSERT_EQ(arrows.size(), 2);
        EXPECT_EQ(Spoken(arrows[0]),
                  T(TextId::Day) + (language ? QStringLiteral(" вверх") : QStringLiteral(" up")));
        EXPECT_EQ(Spoken(arrows[1]),
                  T(TextId::Day) + (language ? QStringLiteral(" вниз") : QStringLiteral(" down")));
    }
}

TEST_F(AccessibilityTest, NamesFollowALanguageSwitch)
{
    SelectTexts(0);
    MainWindow main(std::make_unique<ChildWindows>(session_));
    main.Creation();
    main.Refresh();
    EXPECT_EQ(Spoken(main.Control(MainId::LanguageBox)), QStringLiteral("Language:"));
    auto* combo = main.ControlAs<QComboBox>(MainId::LanguageBox);
    combo->setCurrentIndex(combo->findText(QStringLiteral("Russian")));
    // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to set off the switch.
    emit combo->activated(combo->currentIndex());
    // Read straight from the Russian table and not through T, whose result depends on the selected
    // language: had the switch done nothing, T would still agree with the old name.
    EXPECT_EQ(Spoken(main.Control(MainId::LanguageBox)),
              toolkit::FromCp1251(RussianTexts()[static_cast<int>(TextId::LanguageLabel)]));
    EXPECT_EQ(Spoken(main.Control(MainId::List)),
              toolkit::FromCp1251(RussianTexts()[static_cast<int>(TextId::PathLabel)]));
}

}  // namespace
}  // namespace brindle::ui

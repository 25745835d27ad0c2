/*
 * Drives the about window against temporary directories, so that the readme it saves lands beside
 * an empty file posing as the executable. The fixture sets up those paths and each test selects
 * the interface texts before it builds a window. The tests then press its buttons and keys,
 * compare the saved bytes and the dialog results, and check the widget settings and the factory in
 * ChildWindows.
 */
#include "ui/about_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "windows/readme_file.h"
#include "base/shared_state.h"
#include "fixture.h"
#include "ui/child_windows.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

class AboutWindowTest : public testing::BrindleTest {
protected:
    AboutWindowTest() : exe_(bin_.Write("brindle", "")), dataHome_("XDG_DATA_HOME", data_.Path())
    {
        session_.ExecutablePath = exe_;
    }

    // Members are initialised in the order declared here: exe_ needs bin_ and dataHome_ needs
    // data_, so both directories must stay above them.
    testing::TempDir bin_;
    testing::TempDir data_;
    std::string exe_;
    testing::ScopedEnv dataHome_;
};

TEST_F(AboutWindowTest, SaveWritesTheShownTextAndStaysOpen)
{
    for (const std::int32_t language : {0, 1}) {
        // The language has to be set before the window is built, because the window keeps the text
        // it was built with, as the second save below checks.
        SelectTexts(language);
        Shared.Language = language;
        AboutWindow about(session_);
        about.show();
        // Starts from a long old file: if the help text is shorter than 10000 bytes, a save that
        // did not truncate would leave dots at the end and fail the comparison.
        bin_.Write("readme.txt", std::string(10000, '.'));
        about.ControlAs<QPushButton>(AboutId::Save)->click();
        EXPECT_TRUE(about.isVisible());
        const auto saved = fs::ReadFile(Dir(), bin_.Path("readme.txt"), 1 << 20);
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, ReadmeBytes(about.HelpText())) << language;
        // A language switched while the window is open does not reach its text.
        SelectTexts(1 - language);
        Shared.Language = 1 - language;
        about.ControlAs<QPushButton>(AboutId::Save)->click();
        EXPECT_EQ(fs::ReadFile(Dir(), bin_.Path("readme.txt"), 1 << 20), saved);
        about.close();
    }
}

TEST_F(AboutWindowTest, OkEnterEscapeAndTheCloseBox)
{
    SelectTexts(0);
    struct Case {
        const char* how;
        std::function<void(AboutWindow&)> close;
        int result;
    };
    const Case cases[] = {
        {"OK", [](AboutWindow& w) { w.ControlAs<QPushButton>(AboutId::Ok)->click(); },
         QDialog::Accepted},
        {"Enter", [](AboutWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }, QDialog::Accepted},
        {"Enter in the text",
         [](AboutWindow& w) {
             // The key goes to the edit itself, so this case also needs the edit to let Enter
             // through to the dialog.
             auto* edit = w.ControlAs<QPlainTextEdit>(AboutId::HelpEdit);
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Return);
         },
         QDialog::Accepted},
        {"Escape", [](AboutWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](AboutWindow& w) { w.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        AboutWindow about(session_);
        int result = -1;
        // Ended with a result of its own if the key did nothing, so that no case passes
        // by accident.
        constexpr int kUntouched = 42;
        // Armed before exec(), which blocks until the dialog has ended; the action runs while it
        // is open.
        testing::WhenNextModalOpens([&](QDialog&) { c.close(about); }, kUntouched);
        // Only the first result counts. OK gives 1, and the helper's later 42 cannot replace it; a
        // key without effect leaves 42, which matches no case.
        QObject::connect(&about, &QDialog::finished, [&](int r) {
            if (result == -1)
                result = r;
        });
        about.exec();
        EXPECT_EQ(result, c.result) << c.how;
    }
    EXPECT_FALSE(Exists(bin_.Path("readme.txt")));
}

TEST_F(AboutWindowTest, ReadOnlyNotATabStopAndAboveTheOthers)
{
    SelectTexts(0);
    AboutWindow about(session_);
    auto* edit = about.ControlAs<QPlainTextEdit>(AboutId::HelpEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // Masked, since the alignment may carry vertical flags as well.
    EXPECT_EQ(edit->document()->defaultTextOption().alignment() & Qt::AlignHCenter,
              Qt::AlignHCenter);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_TRUE(about.ControlAs<QPushButton>(AboutId::Ok)->isDefault());
}

TEST_F(AboutWindowTest, TheMainWindowsChildIsTheAboutWindow)
{
    SelectTexts(0);
    auto window = ChildWindows(session_).CreateAboutWindow();
    EXPECT_NE(dynamic_cast<AboutWindow*>(window.get()), nullptr);
}

}  // namespace
}  // namespace brindle::ui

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
#include "toolkit/resources.h"
#include "ui/child_windows.h"
#include "ui_helpers.h"

namespace brindle::ui {
namespace {

TEST(HelpTexts, EveryLineEndsWithCrLfAndNothingIsCutWhenSaved)
{
    for (const int id : {res::kHelpEnglish, res::kHelpRussian}) {
        const std::string text = res::HelpText(id);
        ASSERT_FALSE(text.empty()) << id;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << id;
        EXPECT_EQ(text.find('\0'), std::string::npos) << id;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << id << " at " << i;
            } else if (text[i] == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << id << " at " << i;
            }
        }
        // Lines fit the width of readme.txt, so the file is the text and one line end.
        EXPECT_EQ(ReadmeBytes(text), text + "\r\n") << id;
    }
    const std::string english = res::HelpText(res::kHelpEnglish);
    EXPECT_TRUE(std::all_of(english.begin(), english.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // "Версия 1.0" in Windows-1251, not in UTF-8.
    EXPECT_NE(res::HelpText(res::kHelpRussian).find("\xC2\xE5\xF0\xF1\xE8\xFF 1.0\r\n"),
              std::string::npos);
    EXPECT_TRUE(res::HelpText(99).empty());
}

TEST(HelpTexts, TheContactIsTheMakerWithItsFidoNetAddress)
{
    EXPECT_NE(res::HelpText(res::kHelpEnglish)
                  .find("\r\nAuthor\r\n------\r\nQuarrow\r\nFidoNet: 2:9999/999\r\n"),
              std::string::npos);
    // "Автор" in Windows-1251.
    EXPECT_NE(res::HelpText(res::kHelpRussian)
                  .find("\r\n\xC0\xE2\xF2\xEE\xF0\r\n-----\r\nQuarrow\r\nFidoNet: 2:9999/999\r\n"),
              std::string::npos);
}

class AboutWindowTest : public testing::BrindleTest {
protected:
    AboutWindowTest() : exe_(bin_.Write("brindle", "")), dataHome_("XDG_DATA_HOME", data_.Path()) {}

    testing::TempDir bin_;
    testing::TempDir data_;
    std::string exe_;
    testing::ScopedEnv dataHome_;
};

TEST_F(AboutWindowTest, LanguageChoosesTheHelpText)
{
    struct Case {
        std::int32_t language;
        int help;
    };
    for (const Case c : {Case{0, res::kHelpEnglish}, Case{1, res::kHelpRussian},
                         Case{2, res::kHelpRussian}, Case{-1, res::kHelpRussian}}) {
        SelectTexts(c.language);
        Shared.Language = c.language;
        AboutWindow about(exe_);
        EXPECT_EQ(about.HelpText(), res::HelpText(c.help)) << c.language;
        EXPECT_EQ(about.ItemText(AboutId::HelpEdit), res::HelpText(c.help)) << c.language;
        EXPECT_EQ(about.ItemText(AboutId::Save), Text(TextId::SaveReadme)) << c.language;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("Brindle -=Quarrow=- v1.0"));
    }
}

TEST_F(AboutWindowTest, SaveWritesTheShownTextAndStaysOpen)
{
    for (const std::int32_t language : {0, 1}) {
        SelectTexts(language);
        Shared.Language = language;
        AboutWindow about(exe_);
        about.show();
        bin_.Write("readme.txt", std::string(10000, '.'));
        about.ControlAs<QPushButton>(AboutId::Save)->click();
        EXPECT_TRUE(about.isVisible());
        const auto saved = fs::ReadFile(bin_.Path("readme.txt"), 1 << 20);
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, ReadmeBytes(about.HelpText())) << language;
        // A language switched while the window is open does not reach its text.
        SelectTexts(1 - language);
        Shared.Language = 1 - language;
        about.ControlAs<QPushButton>(AboutId::Save)->click();
        EXPECT_EQ(fs::ReadFile(bin_.Path("readme.txt"), 1 << 20), saved);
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
             auto* edit = w.ControlAs<QPlainTextEdit>(AboutId::HelpEdit);
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Return);
         },
         QDialog::Accepted},
        {"Escape", [](AboutWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](AboutWindow& w) { w.close(); }, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        AboutWindow about(exe_);
        int result = -1;
        // Ended with a result of its own if the key did nothing, so that no case passes
        // by accident.
        constexpr int kUntouched = 42;
        testing::WhenNextModalOpens([&](QDialog&) { c.close(about); }, kUntouched);
        QObject::connect(&about, &QDialog::finished, [&](int r) {
            if (result == -1)
                result = r;
        });
        about.exec();
        EXPECT_EQ(result, c.result) << c.how;
    }
    EXPECT_FALSE(fs::Exists(bin_.Path("readme.txt")));
}

TEST_F(AboutWindowTest, ReadOnlyNotATabStopAndAboveTheOthers)
{
    SelectTexts(0);
    AboutWindow about(exe_);
    auto* edit = about.ControlAs<QPlainTextEdit>(AboutId::HelpEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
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
    auto window = ChildWindows().CreateAboutWindow();
    EXPECT_NE(dynamic_cast<AboutWindow*>(window.get()), nullptr);
}

}  // namespace
}  // namespace brindle::ui

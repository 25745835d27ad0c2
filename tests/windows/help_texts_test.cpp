/*
 * Checks the help texts byte by byte: line ends, encoding, the contact lines and the form saved as
 * readme.txt. The last test runs the about window's model on a FakeWindow to see which text and
 * button label a language number leads to.
 */
#include "windows/help_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/interface_texts.h"
#include "fake_front_end.h"
#include "windows/about_window_model.h"
#include "windows/readme_file.h"

namespace brindle::windows {
namespace {

TEST(HelpTexts, EveryLineEndsWithCrLfAndNothingIsCutWhenSaved)
{
    for (const int id : {kHelpEnglish, kHelpRussian}) {
        const std::string text = HelpText(id);
        // Stops the test here, as the size less 2 would wrap round for an empty text and substr
        // would throw.
        ASSERT_FALSE(text.empty()) << id;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << id;
        EXPECT_EQ(text.find('\0'), std::string::npos) << id;
        // Looks from both sides, so a lone line feed and a lone carriage return both fail.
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
    const std::string english = HelpText(kHelpEnglish);
    // Where plain char is signed, bytes from 0x80 up are negative and would pass without the cast.
    EXPECT_TRUE(std::all_of(english.begin(), english.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    // "Версия 1.0" in Windows-1251, not in UTF-8.
    EXPECT_NE(HelpText(kHelpRussian).find("\xC2\xE5\xF0\xF1\xE8\xFF 1.0\r\n"),
              std::string::npos);
    EXPECT_TRUE(HelpText(99).empty());
}

TEST(HelpTexts, TheContactIsTheMakerWithItsFidoNetAddress)
{
    // The heading's underline is part of the match, one dash for each letter: six here, five for
    // the Russian word.
    EXPECT_NE(HelpText(kHelpEnglish)
                  .find("\r\nAuthor\r\n------\r\nQuarrow\r\nFidoNet: 2:9999/999\r\n"),
              std::string::npos);
    // "Автор" in Windows-1251.
    EXPECT_NE(HelpText(kHelpRussian)
                  .find("\r\n\xC0\xE2\xF2\xEE\xF0\r\n-----\r\nQuarrow\r\nFidoNet: 2:9999/999\r\n"),
              std::string::npos);
}

TEST(AboutWindowModel, TheLanguageChoosesTheHelpText)
{
    struct Case {
        int language;
        int help;
    };
    // Of these numbers only 0 gives English. 2 and -1 get the Russian help, whereas
    // MainWindowModel::PickLanguage turns both into 0.
    for (const Case c : {Case{0, kHelpEnglish}, Case{1, kHelpRussian}, Case{2, kHelpRussian},
                         Case{-1, kHelpRussian}}) {
        // A new window for each case, so no text left by the one before can satisfy a check.
        testing::FakeWindow w;
        AboutWindowModel about(w, c.language, "/nowhere/brindle");
        about.SetUp();
        EXPECT_EQ(about.HelpText(), HelpText(c.help)) << c.language;
        EXPECT_EQ(w.texts[AboutId::HelpEdit], HelpText(c.help)) << c.language;
        EXPECT_EQ(w.texts[AboutId::Save], Text(TextsFor(c.language), TextId::SaveReadme))
            << c.language;
    }
}

}  // namespace
}  // namespace brindle::windows

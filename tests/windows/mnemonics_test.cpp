/*
 * Checks which letter a caption's ampersand marks and what pressing that letter does in a dialog.
 * Single captions go to MnemonicLetter; rows of captions, focus and letter go to PressMnemonic,
 * whose control index and acting flag are compared. Russian text passes through Cp first, so that
 * each letter is one byte and fits the char that both functions deal in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/code_page.h"
#include "windows/dialog_template.h"

namespace brindle::windows {
namespace {

std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

TEST(Mnemonics, TheUnderlinedLetterFoldedAndNoneForAnAmpersandShown)
{
    EXPECT_EQ(MnemonicLetter("&OK"), 'o');
    EXPECT_EQ(MnemonicLetter("In&clude"), 'c');
    // The doubled ampersand is a shown one and marks nothing, so the search has to go on past it
    // to reach the Q.
    EXPECT_EQ(MnemonicLetter("Save && &Quit"), 'q');
    EXPECT_EQ(MnemonicLetter("A && B"), 0);
    EXPECT_EQ(MnemonicLetter("Trailing&"), 0);
    EXPECT_EQ(MnemonicLetter(""), 0);
    EXPECT_EQ(MnemonicLetter(Cp("&До")), Cp("д")[0]);
    EXPECT_EQ(MnemonicLetter(Cp("&Ёлка")), Cp("ё")[0]);
}

// Each row: the captions in template order, where the focus is, the letter pressed, and
// what the press must do.
struct Case {
    const char* What;
    std::vector<std::string> Captions;
    // Index into Captions, or -1 when no control has the focus.
    int Focused;
    std::string Letter;
    // Index of the control reached, or -1 when no caption owns the letter.
    int Control;
    bool Acts;
};

TEST(Mnemonics, AnOwnedLetterActsASharedOneOnlyMovesTheFocusOnward)
{
    // By index, c belongs to 1 and 3, e to 4 and 5, and i to 6 alone. Pressing c at 3 finds no
    // later owner and goes round to 1.
    const std::vector<std::string> settings = {"&OK",      "&Cancel", "",       "In&clude",
                                               "&Exclude", "It&em 2", "&Item 1"};
    // Captions 0, 1 and 3 share a letter, so the press from 1 skips 2 and lands on 3.
    const std::vector<std::string> russian = {Cp("&Да"), Cp("&До"), Cp("&После"),
                                              Cp("Время/&Дата Tic'а")};
    const std::vector<Case> cases = {
        {"one owner acts", settings, 0, "i", 6, true},
        {"one owner acts, capital typed", settings, 3, "I", 6, true},
        {"one owner acts though it has the focus", settings, 6, "i", 6, true},
        {"shared: first owner from no focus", settings, -1, "c", 1, false},
        {"shared: next owner after the focus", settings, 1, "c", 3, false},
        {"shared: round to the first", settings, 3, "c", 1, false},
        {"shared: from a control before both", settings, 0, "e", 4, false},
        {"shared: from between them", settings, 4, "e", 5, false},
        {"shared: from past the last", settings, 6, "e", 4, false},
        {"nobody's letter", settings, 0, "z", -1, false},
        {"Russian shared, folded", russian, -1, Cp("Д"), 0, false},
        {"Russian shared, onward", russian, 1, Cp("д"), 3, false},
        {"Russian owned", russian, 0, Cp("п"), 2, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> captions(c.Captions.begin(), c.Captions.end());
        const MnemonicPress press = PressMnemonic(captions, c.Focused, c.Letter[0]);
        EXPECT_EQ(press.Control, c.Control) << c.What;
        EXPECT_EQ(press.Acts, c.Acts) << c.What;
    }
}

}  // namespace
}  // namespace brindle::windows

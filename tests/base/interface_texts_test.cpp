/*
 * Checks the two interface text tables by entry number, the bytes the Russian one is stored in,
 * and how a language number picks between them.
 */
#include "base/interface_texts.h"

#include <gtest/gtest.h>

#include "base/code_page.h"

namespace brindle {
namespace {

TEST(InterfaceTexts, EntriesInBothLanguages)
{
    struct Case {
        int n;
        const char* english;
        const char* russianUtf8;
    };
    const Case cases[] = {
        {0, "Language:", "Язык:"},
        {3, "Tics in list", "Tic'ов в списке:"},
        {11, "File: ", "Файл: "},
        {15, "N/A ", "N/A "},
        {17, "N/A", "N/A"},
        {18, "", ""},
        {19, "", ""},
        {20, " (Error in Path)", " (Ошибка в пути)"},
        {21, "Error in Path to ", "Ошибка в пути к "},
        {36, "Warning: Cannon access 'Path to files'",
         "Предупреждение: Нет доступа к 'Путь к Файлам'"},
        {47, "Yes", "Да"},
        {48, "No", "Нет"},
        {49, "English", "Russian"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnglishTexts()[c.n], c.english) << c.n;
        // The table holds Windows-1251 bytes and the expected literals are UTF-8, so the entry is
        // converted before comparing.
        EXPECT_EQ(Cp1251ToUtf8(RussianTexts()[c.n]), c.russianUtf8) << c.n;
    }
}

TEST(InterfaceTexts, RussianIsHeldInWindows1251)
{
    // Я з ы к : in Windows-1251.
    EXPECT_EQ(RussianTexts()[0], "\xDF\xE7\xFB\xEA:");
    EXPECT_EQ(RussianTexts()[4], "&\xCE \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE5");
    // A genuine question mark in a Russian entry would fail here too.
    for (const auto& text : RussianTexts())
        EXPECT_EQ(text.find('?'), std::string::npos) << "a character did not convert: " << text;
}

TEST(InterfaceTexts, LanguageZeroIsEnglishAnyOtherRussian)
{
    SharedState shared;
    for (int language : {0, 1, 2, -1}) {
        SelectTexts(shared, language);
        // Addresses are compared, so both accessors must return the same table object on each
        // call.
        EXPECT_EQ(shared.CurrentTexts, language == 0 ? &EnglishTexts() : &RussianTexts());
        EXPECT_EQ(Text(shared, TextId::LanguageName), language == 0 ? "English" : "Russian");
    }
    // The loop ended on -1, with Russian selected; without a table, Text must fall back to
    // English.
    shared.CurrentTexts = nullptr;
    EXPECT_EQ(Text(shared, TextId::Yes), "Yes");
}

}  // namespace
}  // namespace brindle

/*
 * Serves the interface's wording in two languages. Two constant arrays hold the strings in the
 * same order, and each is turned once, on first request, into a static TextTable: the English one
 * copied as it stands, the Russian one converted from UTF-8 to Windows-1251. A language number
 * picks a table, SelectTexts keeps a pointer to it in the SharedState, and later lookups go
 * through that pointer, or to English while it is null. A TextId's number is the index into
 * whichever table is current, so both arrays must keep the same order as the ids.
 */
#include "base/interface_texts.h"

#include <array>
#include <string_view>

#include "base/code_page.h"

namespace brindle {
namespace {

// The position is the key: the entry at 12 is "None" here and must be its counterpart in
// kRussianUtf8. A new text therefore goes into both arrays at the same place. Adjacent literals
// join, which is how the long help texts are written, but a comma lost between two entries also
// joins them and moves every later text down by one without a compile error, as a short list just
// leaves the last entries empty. Ampersands and {} are stored as plain characters. The help texts
// name letters marked elsewhere, such as Alt+F for "Delete &File", so the two change together.
constexpr std::array<std::string_view, kTextCount> kEnglish = {
    "Language:",
    "Path:",
    "Files path:",
    "Tics in list",
    "&About",
    "&Exit",
    "Needs update:",
    "&Delete",
    "&Update",
    "Se&ttings",
    "&Show",
    "File: ",
    "None",
    "Name",
    "Size",
    "N/A ",
    "Time",
    "N/A",
    "",
    "",
    " (Error in Path)",
    "Error in Path to ",
    "Delete &File",
    "Delete &Tic",
    "File &Info",
    "&Save to readme.txt",
    "Settings",
    "Error in 'Item 1'",
    "Error in 'Item 2'",
    "Value",
    "&Exclude",
    "E&xclude",
    "&Till",
    "&After",
    "I&nclude",
    "In&clude",
    "Warning: Cannon access 'Path to files'",
    "Warning: Error in 'Path to files'",
    "Tic's Time/&Date",
    "Day",
    "Month",
    "Year",
    "Hour",
    "Minute",
    "Cancel &Filter",
    "&Cancel",
    "Path to Files:",
    "Yes",
    "No",
    "English",
    "Check tics",
    "Chec&k tics",
    "&Open",
    "&Close",
    "Checking...",
    "Check cancelled",
    "Cannot read the current directory",
    "Cannot read the files path",
    "Tics checked: ",
    "Problems: ",
    "Orphan files: ",
    "CRC differs",
    "Size differs",
    "Cannot be read",
    "File missing",
    "No File line",
    "No Crc line",
    "No files path",
    "Several tics for one file",
    "Orphan file",
    "waiting ",
    " d",
    " h",
    " min",
    "also in ",
    "Sharing a file: ",
    "Check progress",
    "Problem",
    "Tic",
    "File",
    "Size",
    "CRC",
    "Waiting",
    "Also in",
    "tics of ",
    "Delete {} orphan files? They are files no tic of this directory announces; tics of "
    "other directories may still announce them.",
    "Cannot save the settings to ",
    "Keys",
    "F1 Keys  Space/Ins Mark  Del Delete  / Search  Alt+letter Press  F10 Quit",
    "Tab, Shift+Tab     next, previous control\n"
    "Enter              the focused button, else the default one\n"
    "Escape             closes the window, a second later\n"
    "Escape Escape      closes it at once\n"
    "Alt+letter         the control whose letter is underlined\n"
    "Escape, letter     the same, within a second\n"
    "Ctrl+L             repaints the screen\n"
    "F1, ?              these keys\n"
    "F10                leaves the program",
    "In a list:\n"
    "arrows, PgUp, PgDn, Home, End   move; moving marks nothing\n"
    "Space              marks or unmarks the entry\n"
    "Insert             marks or unmarks it and moves on\n"
    "Shift+arrows       mark while moving\n"
    "letters            the first entry that starts with them\n"
    "/ text Enter       searches; n then finds the next match\n"
    "Enter              opens the current entry",
    "Delete             deletes the marked tics\n"
    "Ctrl+K             checks the tics against their files",
    "Alt+F              deletes the file\n"
    "Alt+T              deletes the tic\n"
    "Alt+I              the tics of the same file",
    "Delete             deletes the marked tics\n"
    "Enter on the list  opens the current tic",
    "Up, Down           step a number field\n"
    "Space              presses a button, opens a drop-down list\n"
    "Alt+C, Alt+E       letters several controls share: each press moves on",
    "Delete             deletes the marked tics and orphans\n"
    "Enter              opens the current tic",
    "Up, Down, PgUp, PgDn   scroll the text",
    "Search: ",
    "Renamed copy",
    "&Rename",
    "Rename &back",
    "Set aside: bad tic",
    "Set aside: unknown link or password",
    "Set aside: file not opened or moved",
    "Set aside: not to us",
    "Found as",
    "Replaces",
    "found as ",
    "replaces ",
};

// Written readably here and converted to Windows-1251 once, on first use.
constexpr std::array<std::string_view, kTextCount> kRussianUtf8 = {
    "Язык:",
    "Путь:",
    "Файлы в:",
    "Tic'ов в списке:",
    "&О программе",
    "&Выход",
    "Треб. обновление:",
    "У&далить",
    "Об&новить",
    "&Установки",
    "&Показать",
    "Файл: ",
    "Отсутствует",
    "Имя",
    "Разм.",
    "N/A ",
    "Время",
    "N/A",
    "",
    "",
    " (Ошибка в пути)",
    "Ошибка в пути к ",
    "Удалить &Файл",
    "Удалить &Tic",
    "&Инф. о файле",
    "&Записать в readme.txt",
    "Установки",
    "Ошибка в 'Item 1'",
    "Ошибка в 'Item 2'",
    "Значен.",
    "&Исключить",
    "И&сключить",
    "&До",
    "&После",
    "В&ключить",
    "Вк&лючить",
    "Предупреждение: Нет доступа к 'Путь к Файлам'",
    "Предупреждение: Ошибка в 'Путь к Файлам'",
    "Время/&Дата Tic'а",
    "День",
    "Месяц",
    "Год",
    "Часов",
    "Минут",
    "Отменить &Фильтр",
    "&Отменить",
    "Путь к Файлам:",
    "Да",
    "Нет",
    "Russian",
    "Проверка tic'ов",
    "&Проверить tic'и",
    "&Открыть",
    "&Закрыть",
    "Проверка...",
    "Проверка прервана",
    "Нет доступа к текущему каталогу",
    "Нет доступа к пути к файлам",
    "Проверено tic'ов: ",
    "Проблем: ",
    "Файлов без tic'а: ",
    "CRC не совпадает",
    "Размер не совпадает",
    "Не читается",
    "Нет файла",
    "Нет строки File",
    "Нет строки Crc",
    "Не задан путь к файлам",
    "Несколько tic'ов на файл",
    "Файл без tic'а",
    "ждёт ",
    " дн.",
    " ч",
    " мин",
    "также в ",
    "С общим файлом: ",
    "Ход проверки",
    "Проблема",
    "Tic",
    "Файл",
    "Размер",
    "CRC",
    "Ждёт",
    "Также в",
    "tic'и ",
    "Удалить файлы без tic'а: {}. Их не объявляет ни один tic этого каталога, но tic'и "
    "других каталогов могут их объявлять.",
    "Не удалось записать установки в ",
    "Клавиши",
    "F1 Клавиши  Space/Ins Отметить  Del Удалить  / Поиск  F10 Выход",
    "Tab, Shift+Tab     следующий, предыдущий элемент\n"
    "Enter              кнопка в фокусе, иначе основная\n"
    "Escape             закрывает окно через секунду\n"
    "Escape Escape      закрывает его сразу\n"
    "Alt+буква          элемент с подчёркнутой буквой\n"
    "Escape, буква      то же, в течение секунды\n"
    "Ctrl+L             перерисовывает экран\n"
    "F1, знак вопроса   эти клавиши\n"
    "F10                выход из программы",
    "В списке:\n"
    "стрелки, PgUp, PgDn, Home, End   перемещение, без отметки\n"
    "Space              отмечает или снимает отметку\n"
    "Insert             то же и переходит дальше\n"
    "Shift+стрелки      отмечают при перемещении\n"
    "буквы              первая строка, которая с них начинается\n"
    "/ текст Enter      поиск; n — следующее совпадение\n"
    "Enter              открывает текущую строку",
    "Delete             удаляет отмеченные tic'и\n"
    "Ctrl+K             проверка tic'ов по их файлам",
    "Alt+Ф              удаляет файл\n"
    "Alt+T              удаляет tic\n"
    "Alt+И              tic'и того же файла",
    "Delete             удаляет отмеченные tic'и\n"
    "Enter в списке     открывает текущий tic",
    "Up, Down           меняют число в поле\n"
    "Space              нажимает кнопку, открывает список\n"
    "Alt+буква          общая для нескольких: каждое нажатие — к следующему",
    "Delete             удаляет отмеченные tic'и и файлы\n"
    "Enter              открывает текущий tic",
    "Up, Down, PgUp, PgDn   прокрутка текста",
    "Поиск: ",
    "Копия под другим именем",
    "Переи&меновать",
    "&Вернуть tic",
    "Отложен: испорченный tic",
    "Отложен: чужой линк или пароль",
    "Отложен: файл не открыт или не перенесён",
    "Отложен: не нам",
    "Найден как",
    "Заменяет",
    "найден как ",
    "заменяет ",
};

}  // namespace

// The reference is to one table that lives until the program ends, so callers may keep it and must
// not free it.
const TextTable& EnglishTexts()
{
    // The lambda runs on the first call only. The language makes other threads arriving meanwhile
    // wait for it, so none sees a half-filled table; if it throws, the next call tries again.
    static const TextTable table = [] {
        TextTable t;
        // The same i reads and writes, which carries the array's order over to the table. The
        // strings are plain ASCII and need no conversion.
        for (int i = 0; i < kTextCount; ++i)
            t[i] = std::string(kEnglish[i]);
        return t;
    }();
    return table;
}

// Each string returned from this table is in Windows-1251, one byte a letter, and must not be
// handled as UTF-8.
const TextTable& RussianTexts()
{
    // Built apart from the English table, so the conversion is paid for only once Russian is asked
    // for, and never again when the language is switched back and forth.
    static const TextTable table = [] {
        TextTable t;
        for (int i = 0; i < kTextCount; ++i)
            t[i] = Utf8ToCp1251(kRussianUtf8[i]);
        return t;
    }();
    return table;
}

// 0 is English and any other number is Russian: 1, 7 and -1 all give the same table, so no value
// is refused.
const TextTable& TextsFor(std::int32_t language)
{
    return language == 0 ? EnglishTexts() : RussianTexts();
}

// Only a pointer is stored. Both tables are static, so it cannot dangle while the program runs,
// and the table replaced needs no release. The first choice of a language also builds its table
// here.
void SelectTexts(SharedState& shared, std::int32_t language)
{
    shared.CurrentTexts = &TextsFor(language);
}

const TextTable& Texts(const SharedState& shared)
{
    // Null means that no language was selected, so texts can be asked for before SelectTexts is
    // called.
    return shared.CurrentTexts ? *shared.CurrentTexts : EnglishTexts();
}

// The result refers into the given table and is valid as long as that table is.
const std::string& Text(const TextTable& texts, TextId id)
{
    // at checks the index, so an id beyond the table ends in an exception instead of a read past
    // its end.
    return texts.at(static_cast<std::size_t>(id));
}

// Looks the table up anew on each call: id 12 gives "None" while nothing is selected, and
// "Отсутствует" after SelectTexts(shared, 1). A reference taken before the switch stays valid but
// keeps the old language, so texts on display have to be fetched again.
const std::string& Text(const SharedState& shared, TextId id) { return Text(Texts(shared), id); }

}  // namespace brindle

#include "base/interface_texts.h"

#include <array>
#include <string_view>

#include "base/code_page.h"

namespace brindle {
namespace {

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

const TextTable& EnglishTexts()
{
    static const TextTable table = [] {
        TextTable t;
        for (int i = 0; i < kTextCount; ++i)
            t[i] = std::string(kEnglish[i]);
        return t;
    }();
    return table;
}

const TextTable& RussianTexts()
{
    static const TextTable table = [] {
        TextTable t;
        for (int i = 0; i < kTextCount; ++i)
            t[i] = Utf8ToCp1251(kRussianUtf8[i]);
        return t;
    }();
    return table;
}

const TextTable& TextsFor(std::int32_t language)
{
    return language == 0 ? EnglishTexts() : RussianTexts();
}

void SelectTexts(SharedState& shared, std::int32_t language)
{
    shared.CurrentTexts = &TextsFor(language);
}

const TextTable& Texts(const SharedState& shared)
{
    return shared.CurrentTexts ? *shared.CurrentTexts : EnglishTexts();
}

const std::string& Text(const TextTable& texts, TextId id)
{
    return texts.at(static_cast<std::size_t>(id));
}

const std::string& Text(const SharedState& shared, TextId id) { return Text(Texts(shared), id); }

}  // namespace brindle

#pragma once

#include <cstdint>
#include <string>

#include "base/shared_state.h"

namespace brindle {

// The interface texts by name; the value is the entry's index in both tables.
enum class TextId : int {
    LanguageLabel = 0,
    PathLabel = 1,
    FilesPathLabel = 2,
    TicsInList = 3,
    About = 4,
    Exit = 5,
    NeedsUpdate = 6,
    Delete = 7,
    Update = 8,
    Settings = 9,
    Show = 10,
    FilePrefix = 11,
    NoLdesc = 12,
    Name = 13,
    Size = 14,
    NotFoundMarker = 15,
    Time = 16,
    NoReplaces = 17,
    Unused18 = 18,
    Unused19 = 19,
    ErrorInPathSuffix = 20,
    NoFilesPathMarker = 21,
    DeleteFile = 22,
    DeleteTic = 23,
    FileInfo = 24,
    SaveReadme = 25,
    SettingsTitle = 26,
    ErrorItem1 = 27,
    ErrorItem2 = 28,
    Value = 29,
    Exclude1 = 30,
    Exclude2 = 31,
    Till = 32,
    After = 33,
    Include1 = 34,
    Include2 = 35,
    WarnCannotAccessPath = 36,
    WarnErrorInPath = 37,
    TicTimeDate = 38,
    Day = 39,
    Month = 40,
    Year = 41,
    Hour = 42,
    Minute = 43,
    CancelFilter = 44,
    Cancel = 45,
    PathToFiles = 46,
    Yes = 47,
    No = 48,
    LanguageName = 49,
    // The check of tics against their files.
    CheckTitle = 50,
    CheckMenuItem = 51,
    Open = 52,
    Close = 53,
    Checking = 54,
    CheckCancelled = 55,
    CannotReadDirectory = 56,
    CannotReadFilesPath = 57,
    TicsChecked = 58,
    ProblemsFound = 59,
    OrphansFound = 60,
    CrcDiffers = 61,
    SizeDiffers = 62,
    Unreadable = 63,
    FileMissing = 64,
    NoFileLine = 65,
    NoCrc = 66,
    NoFilesPath = 67,
    SeveralTics = 68,
    OrphanFile = 69,
    Waiting = 70,
    Days = 71,
    Hours = 72,
    Minutes = 73,
    AlsoIn = 74,
    SharingFile = 75,
    CheckProgress = 76,
    // The headers of the Check window's columns.
    ColumnProblem = 77,
    ColumnTic = 78,
    ColumnFile = 79,
    ColumnSize = 80,
    ColumnCrc = 81,
    ColumnWaiting = 82,
    ColumnAlso = 83,
    // The check's orphans: whose tics they were compared with, and the question before
    // they are deleted ("{}" stands for the count).
    TicsOf = 84,
    DeleteOrphansQuestion = 85,
    // Followed by the settings file's name, ": " and the system's reason.
    SettingsNotSaved = 86,
    // The terminal's keys: the title of their window, the hint at the foot of the screen,
    // the keys of every window and of every list, each window's own, the search prompt.
    KeysTitle = 87,
    KeysHint = 88,
    KeysCommon = 89,
    KeysList = 90,
    KeysMain = 91,
    KeysTic = 92,
    KeysSameFile = 93,
    KeysSettings = 94,
    KeysCheck = 95,
    KeysAbout = 96,
    SearchPrompt = 97,
    // The check as an inbound doctor: a payload under another name, the tics a tosser
    // set aside and why, and the files a Replaces line will take.
    Renamed = 98,
    Rename = 99,
    RenameBack = 100,
    SetAsideBad = 101,
    SetAsideSec = 102,
    SetAsideAcs = 103,
    SetAsideNtu = 104,
    ColumnFound = 105,
    ColumnReplaces = 106,
    FoundAs = 107,
    Replaces = 108,
};

// The two fixed tables of interface texts; the Russian one is held in Windows-1251.
const TextTable& EnglishTexts();
const TextTable& RussianTexts();

// 0 selects English, any other value Russian.
const TextTable& TextsFor(std::int32_t language);
void SelectTexts(SharedState& shared, std::int32_t language);

// The entry of the table shared has selected. Before any table is selected the English
// one answers, so that no caller can ever follow a null table.
const std::string& Text(const SharedState& shared, TextId id);
const std::string& Text(const TextTable& texts, TextId id);
// The table shared has selected, English before any.
const TextTable& Texts(const SharedState& shared);

}  // namespace brindle

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/shared_state.h"
#include "browse/browser_list.h"
#include "browse/session.h"
#include "windows/front_end.h"

namespace brindle::windows {

// Control ids of the main window's template.
namespace MainId {
inline constexpr int Show = 1;
// Escape and the close box, as a dialog's Cancel.
inline constexpr int Cancel = 2;
inline constexpr int List = 1003;
inline constexpr int Progress = 1004;
inline constexpr int Settings = 1013;
inline constexpr int Delete = 1014;
inline constexpr int CurrentDirectory = 1025;
inline constexpr int LanguageBox = 1054;
inline constexpr int TicCount = 1070;
inline constexpr int FilesPath = 1071;
inline constexpr int Update = 1077;
inline constexpr int Indicator = 1078;
inline constexpr int NeedsUpdateLabel = 1079;
inline constexpr int LanguageLabel = 1080;
inline constexpr int TicsInListLabel = 1081;
inline constexpr int PathLabel = 1082;
inline constexpr int FilesPathLabel = 1083;
inline constexpr int About = 57664;
inline constexpr int Exit = 57665;
}  // namespace MainId

// The main window as its model needs it.
class MainWindowControls : public virtual WindowControls {
public:
    virtual ListControl& MainList() = 0;
    // The window's icon (the program's icon) for the title bar and the task switcher.
    virtual void SetWindowIcon() = 0;
    virtual void SetProgress(int id, int position) = 0;
    // From now on the front end calls Indicator every periodMs.
    virtual void StartIndicatorTimer(int periodMs) = 0;
    // Fills the language box with these items (Windows-1251), current picked, or none for
    // -1. The box only reports the index the user picks.
    virtual void SetLanguageItems(const std::vector<std::string>& items, int current) = 0;
    // For a front end that can draw the window before its own loop does: the most rows
    // of the main list it may show at once; 0 for one that cannot.
    virtual std::size_t RowsShownAtMost() const { return 0; }
    // Draws the window as it stands now, ahead of the front end's loop.
    virtual void DrawNow() {}
};

// The program's only top-level window: the list of the current directory and the
// commands on it. Its modal run is the working life of the program.
class MainWindowModel {
public:
    MainWindowModel(MainWindowControls& window, ChildWindows& children, Session& session);

    // Everything before the window is first shown: Creation, then the first Refresh.
    void Start();
    // A control's action by its id; false for an id that has none.
    bool Command(int id);
    // The item index picked in the language box; one out of range picks English.
    void PickLanguage(int index);

    // Before the window is first shown: without a files path, the Settings window first.
    void Creation();
    // The window's initialisation, and again after Show, Update, Settings and About.
    bool Refresh();
    // Enter, the Show button, an entry activated.
    void Show();
    // The entry the list activates (Enter or a double click on it): the current one,
    // whatever else is marked.
    void OpenEntry(int row);
    void About();
    // The context menu's Check and Ctrl+K.
    void Check();
    void Settings();
    void Delete();
    void Update();
    void Exit();
    // Every kIndicatorPeriodMs.
    void Indicator();

    bool IndicatorShowsYes() const { return indicatorShowsYes_; }
    const std::string& RememberedSelection() const { return rememberedSelection_; }
    const BrowserList& Browser() const { return browser_; }
    int TicCount() const { return ticCount_; }
    // 0 English, 1 Russian.
    int Language() const { return language_; }
    // What the language box holds, in its order.
    static std::vector<std::string> LanguageItems();

    static constexpr int kIndicatorPeriodMs = 300;

private:
    // Relabels the window in language_ and makes its texts the program's.
    void ApplyLanguage();
    // Shows the window with how the first listing begins, taken from it while its names
    // are still put in order, where the front end can and the beginning fills the list.
    void ShowListingBeginning(std::int32_t pending);

    MainWindowControls& window_;
    ChildWindows& children_;
    Session& session_;
    SharedState& shared_;
    BrowserList browser_;
    bool firstInit_ = false;
    bool filled_ = false;  // the list was filled once
    bool indicatorShowsYes_ = false;
    int ticCount_ = 0;
    int language_ = 0;
    std::string rememberedSelection_;
};

}  // namespace brindle::windows

#pragma once

#include <QIcon>
#include <QTimer>

#include <memory>
#include <string>

#include "app/toolkit/dialog.h"
#include "browse/browser_list.h"
#include "ui/child_windows.h"

namespace brindle::toolkit {
class ListBox;
}

namespace brindle::ui {

// Control ids of the main window's template.
namespace MainId {
inline constexpr int Show = 1;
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

// The program's only top-level window: the list of the current directory and the
// commands on it. Its modal run is the working life of the program.
class MainWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    explicit MainWindow(std::unique_ptr<ChildWindows> children = std::make_unique<ChildWindows>());

    // Creation, the first Refresh, then the modal run until Exit, Escape or the close box.
    int DoModal();

    void Creation();
    bool Refresh();
    void Show();
    void About();
    void Check();
    void Settings();
    void Delete();
    void Update();
    void ApplyLanguage();
    void Indicator();

    bool IndicatorShowsYes() const { return indicatorShowsYes_; }
    const std::string& RememberedSelection() const { return rememberedSelection_; }
    toolkit::ListBox* List() const;
    const BrowserList& Browser() const { return browser_; }

    static constexpr int kIndicatorPeriodMs = 300;

protected:
    // The context menu stands in for the system menu's extra item "&About".
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<ChildWindows> children_;
    QIcon icon_;
    BrowserList browser_;
    QTimer indicatorTimer_;
    bool firstInit_ = false;
    bool indicatorShowsYes_ = false;
    std::string rememberedSelection_;
};

}  // namespace brindle::ui

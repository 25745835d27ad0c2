#pragma once

#include <QIcon>
#include <QTimer>

#include <memory>
#include <string>

#include "toolkit/dialog.h"
#include "ui/child_windows.h"
#include "windows/main_window_model.h"

namespace brindle::toolkit {
class ListBox;
}

namespace brindle::ui {

namespace MainId = windows::MainId;

// The main window on Qt: template 106's controls, their events passed to the model,
// and what the model asks shown.
class MainWindow : public toolkit::Dialog, public windows::MainWindowControls {
    Q_OBJECT

public:
    explicit MainWindow(std::unique_ptr<ChildWindows> children);

    // The model's start, then the modal run until Exit, Escape or the close box.
    int DoModal();

    // The model's actions, for the tests and the benchmark to reach as the controls do.
    void Start() { model_.Start(); }
    void Creation() { model_.Creation(); }
    bool Refresh() { return model_.Refresh(); }
    void Show() { model_.Show(); }
    void About() { model_.About(); }
    void Check() { model_.Check(); }
    void Settings() { model_.Settings(); }
    void Delete() { model_.Delete(); }
    void Update() { model_.Update(); }
    void Indicator() { model_.Indicator(); }

    bool IndicatorShowsYes() const { return model_.IndicatorShowsYes(); }
    const std::string& RememberedSelection() const { return model_.RememberedSelection(); }
    toolkit::ListBox* List() const;
    const BrowserList& Browser() const { return model_.Browser(); }

    static constexpr int kIndicatorPeriodMs = windows::MainWindowModel::kIndicatorPeriodMs;

    // What the model asks of the window.
    windows::ListControl& MainList() override;
    void SetWindowIcon() override;
    void SetProgress(int id, int position) override;
    void StartIndicatorTimer(int periodMs) override;
    void SetLanguageItems(const std::vector<std::string>& items, int current) override;
    void BringToForeground() override;
    // Escape and the close box.
    void reject() override;

protected:
    // The context menu stands in for the system menu's extra item "&About".
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<ChildWindows> children_;
    QIcon icon_;
    QTimer indicatorTimer_;
    windows::MainWindowModel model_;
};

}  // namespace brindle::ui

#pragma once

#include <QTimer>

#include "toolkit/dialog.h"
#include "windows/check_window_model.h"

namespace brindle::toolkit {
class ListBox;
}

namespace brindle::ui {

class ChildWindows;

namespace CheckId = windows::CheckId;

// Every tic of the current directory checked against its file: the view of
// CheckWindowModel, which holds the rules.
class CheckWindow : public toolkit::Dialog, private windows::CheckWindowFront {
    Q_OBJECT

public:
    // children makes the TIC windows that Open runs; it outlives this window.
    explicit CheckWindow(ChildWindows& children);

    // Starts the check, then runs modally.
    int exec() override;
    // Sets the texts and starts the check; exec does this first.
    void SetUp();

    windows::CheckWindowModel& Model() { return model_; }
    toolkit::ListBox* List() const;

    static constexpr int kPollPeriodMs = 50;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;  // the close box

private:
    void ShowProgress(int percent) override;
    void ShowStatus(const std::string& textCp1251) override;
    void ShowRows(const std::vector<windows::CheckRow>& rows, int current) override;
    int CurrentRow() const override;
    void ShowRunning(bool running) override;
    void OpenTicWindow(const std::string& ticName) override;
    void CloseWindow() override;

    ChildWindows& children_;
    windows::CheckWindowModel model_;
    QTimer poll_;
    bool running_ = false;
};

// The text of one row as the list shows it.
QString CheckRowText(const windows::CheckRow& row, const SharedState& shared);

}  // namespace brindle::ui

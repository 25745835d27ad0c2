#pragma once

#include <QTableView>
#include <QTimer>

#include "toolkit/dialog.h"
#include "windows/check_window_model.h"

namespace brindle::ui {

class ChildWindows;

// The Check window's rows as a table: a column per field, the cells as the model words
// them, sorted by a click on a header. Rows are named by their position in the model's
// list, whatever the order shown.
class CheckTable : public QTableView {
    Q_OBJECT

public:
    explicit CheckTable(QWidget* parent = nullptr);

    // Shows these rows in place of the ones shown, in the order the user chose, and makes
    // the row current (-1: none) with nothing selected.
    void SetRows(const std::vector<windows::CheckRow>& rows, int current);
    int Count() const;
    int CurSel() const;                 // the current row, or -1
    std::vector<int> SelItems() const;  // ascending
    // Where a row of the model's list is shown, and the other way round.
    int ViewRow(int row) const;
    int ModelRow(int viewRow) const;

signals:
    void DoubleClicked(int row);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    class Model;
    Model* model_;
};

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
    CheckTable* List() const;

    static constexpr int kPollPeriodMs = 50;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;  // the close box

private:
    void ShowProgress(int percent) override;
    void ShowStatus(const std::vector<windows::CheckCell>& status) override;
    bool Confirm(const std::string& questionCp1251) override;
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

}  // namespace brindle::ui

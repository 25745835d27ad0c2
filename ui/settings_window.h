#pragma once

#include "toolkit/dialog.h"
#include "windows/settings_window_model.h"

namespace brindle::toolkit {
class UpDown;
}

namespace brindle::ui {

namespace SettingsId = windows::SettingsId;
using windows::DaysInMonth;
using windows::kFilterKeywords;

// The Settings window on Qt, a view over its model.
class SettingsWindow : public toolkit::Dialog, public windows::SettingsWindowControls {
    Q_OBJECT

public:
    explicit SettingsWindow(Session& session);

    // Escape, the close box and the Cancel button all end here.
    void reject() override;

    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void AddComboItem(int id, std::string_view text, bool sorted) override;
    void SelectComboExact(int id, const std::string* text) override;
    void SetUpDownRange(int id, int low, int high) override;
    int UpDownPos(int id) override;
    void SetFocus(int id) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    toolkit::UpDown* UpDownOf(int id) const;

    windows::SettingsWindowModel model_;
    bool firstShow_ = true;
};

}  // namespace brindle::ui

#pragma once

#include "toolkit/dialog.h"
#include "windows/same_file_window_model.h"

namespace brindle::toolkit {
class ListBox;
}

namespace brindle::ui {

class ChildWindows;

namespace SameFileId = windows::SameFileId;

// The same-file window on Qt, a view over its model.
class SameFileWindow : public toolkit::Dialog, public windows::SameFileWindowControls {
    Q_OBJECT

public:
    // source is the opening TIC window's record; children makes the TIC windows that
    // Open runs. Both outlive this window.
    SameFileWindow(const TicRecord& source, ChildWindows& children);

    int exec() override;

    void SetUp() { model_.SetUp(); }
    void Open() { model_.Open(); }
    void Delete() { model_.Delete(); }

    toolkit::ListBox* List() const;

    windows::ListControl& TicList() override;
    void ShowMaximized() override { showMaximized(); }
    // Escape and the close box.
    void reject() override;

private:
    windows::SameFileWindowModel model_;
};

}  // namespace brindle::ui

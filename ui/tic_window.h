#pragma once

#include <string>

#include "toolkit/dialog.h"
#include "windows/tic_window_model.h"

namespace brindle::ui {

class ChildWindows;

namespace TicId = windows::TicId;

// The TIC window on Qt, a view over its model.
class TicWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    // children makes the same-file window for File Info; it outlives this window.
    TicWindow(std::string ticName, ChildWindows& children);

    // Sets up, then runs modally; a tic that no longer exists closes the window at once,
    // without showing it.
    int exec() override;

    bool SetUp() { return model_.SetUp(); }
    void DeleteFile() { model_.DeleteFile(); }
    void DeleteTic() { model_.DeleteTic(); }
    void FileInfo() { model_.FileInfo(); }
    // Escape and the close box.
    void reject() override;

private:
    windows::TicWindowModel model_;
};

}  // namespace brindle::ui

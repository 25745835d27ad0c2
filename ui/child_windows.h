#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace brindle {
struct TicRecord;
}

namespace brindle::ui {

// Makes the child windows: those of the main window, and the TIC and same-file windows
// that open each other. Openers ask here so that each window is built where it belongs
// and a test can watch what was opened.
class ChildWindows {
public:
    virtual ~ChildWindows() = default;
    virtual std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName);
    virtual std::unique_ptr<QDialog> CreateSettingsWindow();
    virtual std::unique_ptr<QDialog> CreateAboutWindow();
    virtual std::unique_ptr<QDialog> CreateCheckWindow();
    // For the File Info of a TIC window; record outlives the window.
    virtual std::unique_ptr<QDialog> CreateSameFileWindow(const TicRecord& record);
};

}  // namespace brindle::ui

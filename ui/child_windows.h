#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace brindle::ui {

// Makes the windows that the main window opens. The main window asks here so that
// each window is built where it belongs and a test can watch what was opened.
class ChildWindows {
public:
    virtual ~ChildWindows() = default;
    virtual std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName);
    virtual std::unique_ptr<QDialog> CreateSettingsWindow();
    virtual std::unique_ptr<QDialog> CreateAboutWindow();
};

}  // namespace brindle::ui

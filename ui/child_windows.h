#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "browse/session.h"
#include "windows/front_end.h"

namespace brindle {
struct TicRecord;
}

namespace brindle::ui {

// Makes the child windows: those of the main window, and the TIC and same-file windows
// that open each other, and runs each modally over its opener. Openers ask here so that
// each window is built where it belongs and a test can watch what was opened.
class ChildWindows : public windows::ChildWindows {
public:
    explicit ChildWindows(brindle::Session& session);
    ~ChildWindows() override;

    brindle::Session& Session() const { return session_; }

    virtual std::unique_ptr<QDialog> CreateTicWindow(const std::string& ticName);
    virtual std::unique_ptr<QDialog> CreateSettingsWindow();
    virtual std::unique_ptr<QDialog> CreateAboutWindow();
    virtual std::unique_ptr<QDialog> CreateCheckWindow();
    // For the File Info of a TIC window; record outlives the window.
    virtual std::unique_ptr<QDialog> CreateSameFileWindow(const TicRecord& record);

    windows::Outcome RunTicWindow(windows::WindowControls& opener,
                                  const std::string& ticName) override;
    windows::Outcome RunSettingsWindow(windows::WindowControls& opener) override;
    windows::Outcome RunAboutWindow(windows::WindowControls& opener) override;
    windows::Outcome RunCheckWindow(windows::WindowControls& opener) override;
    windows::Outcome RunSameFileWindow(windows::WindowControls& opener,
                                       const TicRecord& record) override;

private:
    brindle::Session& session_;
    const SharedState* followedBefore_;
};

}  // namespace brindle::ui

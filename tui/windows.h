#pragma once

#include <memory>

#include "app/application.h"
#include "base/shared_state.h"
#include "windows/front_end.h"

// The five windows in the terminal: views over their models.
namespace brindle::tui {

// Runs each child window over its opener: only the child is drawn until it closes.
class ChildWindows : public windows::ChildWindows {
public:
    explicit ChildWindows(Session& session) : session_(session) {}
    windows::Outcome RunTicWindow(windows::WindowControls& opener,
                                  const std::string& ticName) override;
    windows::Outcome RunSettingsWindow(windows::WindowControls& opener) override;
    windows::Outcome RunAboutWindow(windows::WindowControls& opener) override;
    windows::Outcome RunCheckWindow(windows::WindowControls& opener) override;
    windows::Outcome RunSameFileWindow(windows::WindowControls& opener,
                                       const TicRecord& record) override;

private:
    Session& session_;
};

std::unique_ptr<MainWindowFactory> MakeMainWindowFactory();

}  // namespace brindle::tui

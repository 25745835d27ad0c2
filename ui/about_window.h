#pragma once

#include <string>

#include "base/shared_state.h"
#include "toolkit/dialog.h"
#include "windows/about_window_model.h"

namespace brindle::ui {

namespace AboutId = windows::AboutId;

// The About window on Qt, a view over its model.
class AboutWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    // readme.txt goes beside executablePath (or to the fallback directory).
    explicit AboutWindow(std::string executablePath = RunningExecutable(),
                         QWidget* parent = nullptr, const SharedState& shared = Shared);

    // The window's own copy of the help text, bytes as compiled in.
    const std::string& HelpText() const { return model_.HelpText(); }
    void Save() { model_.Save(); }

    static std::string RunningExecutable();

protected:
    void showEvent(QShowEvent* event) override;

private:
    windows::AboutWindowModel model_;
    bool firstShow_ = true;
};

}  // namespace brindle::ui

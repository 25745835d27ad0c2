#pragma once

#include <string>

#include "browse/session.h"
#include "toolkit/dialog.h"
#include "windows/about_window_model.h"

namespace brindle::ui {

namespace AboutId = windows::AboutId;

// The About window on Qt, a view over its model.
class AboutWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    // In the session's language; readme.txt goes beside the session's executable (or to
    // the fallback directory).
    explicit AboutWindow(const Session& session, QWidget* parent = nullptr);

    // The window's own copy of the help text, bytes as compiled in.
    const std::string& HelpText() const { return model_.HelpText(); }
    void Save() { model_.Save(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    windows::AboutWindowModel model_;
    bool firstShow_ = true;
};

}  // namespace brindle::ui

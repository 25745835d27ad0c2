#pragma once

#include <string>

#include "app/toolkit/dialog.h"

namespace brindle::ui {

namespace AboutId {
inline constexpr int Ok = 1;
inline constexpr int Save = 1077;
inline constexpr int HelpEdit = 1006;
}  // namespace AboutId

// The built-in help in the language of the moment, and Save to readme.txt. The
// language is fixed when the window is made: a later switch does not reach it.
class AboutWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    // readme.txt goes beside executablePath (or to the fallback directory).
    explicit AboutWindow(std::string executablePath = RunningExecutable(),
                         QWidget* parent = nullptr);

    // The window's own copy of the help text, bytes as compiled in.
    const std::string& HelpText() const { return helpText_; }
    // Writes readme.txt; a failure is not reported, as nothing else is here.
    void Save();

    static std::string RunningExecutable();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string helpText_;
    std::string executablePath_;
    bool firstShow_ = true;
};

}  // namespace brindle::ui

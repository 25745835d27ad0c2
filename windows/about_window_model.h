#pragma once

#include <string>

#include "windows/front_end.h"

namespace brindle::windows {

namespace AboutId {
inline constexpr int Ok = 1;
inline constexpr int Save = 1077;
inline constexpr int HelpEdit = 1006;
}  // namespace AboutId

// The built-in help in the language of the moment, and Save to readme.txt. The
// language is fixed when the window is made: a later switch does not reach it.
class AboutWindowModel {
public:
    // The help of language (0 English, any other value Russian), fixed from then on;
    // readme.txt goes beside executablePath (or to the fallback directory).
    AboutWindowModel(WindowControls& window, int language, std::string executablePath);

    void SetUp();
    void Ok();
    // Writes readme.txt; a failure is not reported, as nothing else is here.
    void Save();

    const std::string& HelpText() const { return helpText_; }

private:
    WindowControls& window_;
    int language_;
    std::string helpText_;
    std::string executablePath_;
};

}  // namespace brindle::windows

#pragma once

#include <memory>

#include "app/application.h"

namespace brindle::ui {

// Makes the program's main window, with the real child windows behind it.
std::unique_ptr<MainWindowFactory> MakeMainWindowFactory();

// Runs the whole program: the Qt application object, then start-up, the main window
// and shutdown. Returns the exit status.
int RunBrindle(int argc, char** argv);

}  // namespace brindle::ui

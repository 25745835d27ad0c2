#pragma once

namespace brindle::ui {

// Runs the whole program: the Qt application object, then start-up, the main window
// and shutdown. Returns the exit status.
int RunBrindle(int argc, char** argv);

}  // namespace brindle::ui

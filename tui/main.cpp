#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/application.h"
#include "base/fs.h"
#include "tui/dialog.h"
#include "tui/terminal.h"
#include "tui/text.h"
#include "tui/windows.h"

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "1.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: brindle-tui [--config FILE] [START_PATH]\n"
    "       brindle-tui --help | --version\n"
    "\n"
    "Brindle's windows in a terminal: lists the TIC files of a directory that pass its\n"
    "filter, shows them field by field and deletes them and the files they announce.\n"
    "\n"
    "  START_PATH  the directory to list first; the rest of the command line, taken\n"
    "              as it stands (default: the current directory)\n"
    "  --config FILE, --config=FILE\n"
    "              read the settings from FILE at start and store them there at the\n"
    "              end, in place of the default file; only before START_PATH\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Keys: Tab and Shift+Tab move between the controls, Enter opens a list's entry or\n"
    "presses the default button, Escape closes a window, Alt+letter (or Escape, then\n"
    "the letter) acts on the control whose letter is underlined; in lists Space or\n"
    "Insert marks, Delete deletes what is marked, / searches; F1 shows the keys, F10\n"
    "leaves. See brindle-tui(1).\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Quarrow/Brindle.reg (~/.config/Quarrow/Brindle.reg).\n";

}  // namespace

int main(int argc, char** argv)
{
    brindle::fs::FixAllocatorThresholds();
    std::vector<std::string> arguments(argv, argv + argc);
    if (const auto status =
            brindle::AnswerStartOptions(arguments, "brindle-tui", BRINDLE_VERSION, kUsage))
        return *status;
    // The terminal's character set comes from the locale.
    std::setlocale(LC_ALL, "");

    brindle::Application app(std::move(arguments));
    // A large directory's first screen is drawn from the beginning of its listing while
    // the rest is put in order: as many tics as the terminal has lines.
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
        app.Session().StartupListing.AskEarly(size.ws_row);
    // Before the terminal is set up, so that the first listing of the directory runs
    // beside that; the application ends its threads also when the terminal fails.
    app.StartUp();
    std::string error;
    std::unique_ptr<brindle::tui::Terminal> terminal = brindle::tui::Terminal::Open(error);
    if (!terminal) {
        std::fprintf(stderr, "brindle-tui: %s\n", error.c_str());
        return 1;
    }
    brindle::tui::SetDisplayName(app.DisplayName());
    app.InitInstance(*brindle::tui::MakeMainWindowFactory());
    terminal->Restore();
    if (const auto message = app.ShutdownSaveMessage()) {
        const std::string text = brindle::tui::ForStream(brindle::tui::FromMessageParts(*message));
        std::fprintf(stderr, "brindle-tui: %s\n", text.c_str());
        return 1;
    }
    return 0;
}

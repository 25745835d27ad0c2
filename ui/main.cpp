#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "base/fs.h"
#include "ui/qt_application.h"

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "1.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: brindle [--config FILE] [START_PATH]\n"
    "       brindle --help | --version\n"
    "\n"
    "Brindle lists the TIC files of a directory that pass its filter, shows them field\n"
    "by field and deletes them and the files they announce.\n"
    "\n"
    "  START_PATH  the directory to list first; the rest of the command line, taken\n"
    "              as it stands (default: the current directory)\n"
    "  --config FILE, --config=FILE\n"
    "              read the settings from FILE at start and store them there at the\n"
    "              end, in place of the default file; only before START_PATH\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Quarrow/Brindle.reg (~/.config/Quarrow/Brindle.reg).\n"
    "See brindle(1); brindle-cli --help for the terminal tool.\n";

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Without a display Qt would abort with a message about its platform plugin; a sysop on
// an SSH session is better told where to go. A platform chosen explicitly (offscreen for
// the tests) is Qt's to judge.
bool NoDisplay() { return !Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM"); }

}  // namespace

int main(int argc, char** argv)
{
    brindle::fs::FixAllocatorThresholds();
    // No window is made for these.
    const std::vector<std::string> arguments(argv, argv + argc);
    if (const auto status =
            brindle::AnswerStartOptions(arguments, "brindle", BRINDLE_VERSION, kUsage))
        return *status;
    if (NoDisplay()) {
        std::fputs(
            "brindle: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "brindle-tui and brindle-cli work in a terminal\n",
            stderr);
        return 1;
    }
    return brindle::ui::RunBrindle(argc, argv);
}

#include <cstdio>
#include <cstring>

#include "ui/qt_application.h"

#ifndef BRINDLE_VERSION
#define BRINDLE_VERSION "1.0"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: brindle [START_PATH]\n"
    "       brindle --help | --version\n"
    "\n"
    "Brindle lists the TIC files of a directory that pass its filter, shows them field\n"
    "by field and deletes them and the files they announce.\n"
    "\n"
    "  START_PATH  the directory to list first; the rest of the command line, taken\n"
    "              as it stands (default: the current directory)\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Settings: $XDG_CONFIG_HOME/Quarrow/Brindle.reg (~/.config/Quarrow/Brindle.reg).\n"
    "See brindle(1); brindle-cli --help for the terminal tool.\n";

}  // namespace

int main(int argc, char** argv)
{
    // Only as the whole command line: anything else is a start path, and none of those
    // starts with "--". No window is made for either.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("brindle " BRINDLE_VERSION "\n", stdout);
        return 0;
    }
    return brindle::ui::RunBrindle(argc, argv);
}

#pragma once

#include <string>
#include <string_view>

namespace brindle {

// Text that is safe to write to a terminal: valid UTF-8 (malformed bytes become U+FFFD)
// in which no control character survives, so that no byte of a tic or a file name can
// move the cursor, retitle the window or ring the bell. C0 controls and DEL are shown
// in caret form (ESC as "^[", BEL as "^G"), C1 controls as U+FFFD. Line breaks are
// controls too: split multi-line values before passing the lines here.
std::string TerminalText(std::string_view utf8);

// A file name (raw bytes in the file system's encoding, UTF-8 here) for the terminal.
std::string TerminalFileName(std::string_view bytes);
// The same appended to out, for long lists.
void AppendTerminalFileName(std::string& out, std::string_view bytes);
// A text of the program's own (Windows-1251) for the terminal.
std::string TerminalCp1251(std::string_view bytes);

}  // namespace brindle

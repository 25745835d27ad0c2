#include "tui/terminal.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <cwchar>
#include <exception>
#include <string>
#include <term.h>
#include <termios.h>

namespace brindle::tui {
namespace {

volatile std::sig_atomic_t g_quit = 0;
Terminal* g_terminal = nullptr;

// How long the rest of a key's bytes may lag behind its ESC, and how long an Escape waits
// for a letter that makes it Alt and the letter (as mc does, for terminals whose Alt sends
// nothing).
constexpr int kSequenceMs = 150;
constexpr auto kEscapeWait = std::chrono::milliseconds(1000);

// What a fatal signal writes to put the terminal back: prepared beforehand, since a
// signal handler may only write bytes.
char g_restoreBytes[256];
std::size_t g_restoreLength = 0;
struct termios g_savedModes;
bool g_haveModes = false;

void OnQuitSignal(int) { g_quit = 1; }

void OnFatalSignal(int signal)
{
    if (g_restoreLength > 0)
        (void)!::write(STDOUT_FILENO, g_restoreBytes, g_restoreLength);
    if (g_haveModes)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedModes);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void AppendCapability(const char* name)
{
    char* value = ::tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1))
        return;
    const std::size_t n = std::strlen(value);
    if (g_restoreLength + n < sizeof g_restoreBytes) {
        std::memcpy(g_restoreBytes + g_restoreLength, value, n);
        g_restoreLength += n;
    }
}

void InstallHandlers()
{
    struct sigaction quit {};
    quit.sa_handler = OnQuitSignal;
    sigemptyset(&quit.sa_mask);
    // No SA_RESTART: a wait for a key returns at once, and the main loop sees the flag.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(s, &quit, nullptr);
    struct sigaction fatal {};
    fatal.sa_handler = OnFatalSignal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(s, &fatal, nullptr);
}

// The rest of an ESC [ or ESC O sequence, as a curses key code; 0 for one not known.
int ReadSequence(wchar_t introducer)
{
    std::wstring body;
    for (int i = 0; i < 16; ++i) {
        wint_t c = 0;
        if (::get_wch(&c) != OK)
            break;
        if (c >= 0x40 && c <= 0x7E && !(introducer == L'[' && body.empty() && c == L'[')) {
            const bool shift = body.find(L";2") != std::wstring::npos;
            switch (c) {
                case L'A': return shift ? KEY_SR : KEY_UP;
                case L'B': return shift ? KEY_SF : KEY_DOWN;
                case L'C': return KEY_RIGHT;
                case L'D': return KEY_LEFT;
                case L'H': return shift ? KEY_SHOME : KEY_HOME;
                case L'F': return shift ? KEY_SEND : KEY_END;
                case L'Z': return KEY_BTAB;
                case L'M': return introducer == L'O' ? KEY_ENTER : 0;  // keypad Enter
                case L'~': {
                    const int n = std::wcstol(body.c_str(), nullptr, 10);
                    switch (n) {
                        case 1:
                        case 7: return KEY_HOME;
                        case 2: return KEY_IC;
                        case 3: return KEY_DC;
                        case 4:
                        case 8: return KEY_END;
                        case 5: return shift ? KEY_SPREVIOUS : KEY_PPAGE;
                        case 6: return shift ? KEY_SNEXT : KEY_NPAGE;
                        default: return 0;
                    }
                }
                default: return 0;
            }
        }
        body += static_cast<wchar_t>(c);
    }
    return 0;
}

bool Set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

Terminal& Screen() { return *g_terminal; }

bool Terminal::QuitRequested() { return g_quit != 0; }

void Terminal::RequestQuit() { g_quit = 1; }

void Terminal::Repaint() { ::clearok(curscr, TRUE); }

std::unique_ptr<Terminal> Terminal::Open(std::string& error)
{
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (!term || !*term) {
        error = "TERM is not set; set it to the type of this terminal (for example TERM=vt100)";
        return nullptr;
    }
    int status = 0;
    if (::setupterm(term, STDOUT_FILENO, &status) != OK) {
        error = std::string("unknown terminal type '") + term +
                "': set TERM to one the terminfo database knows (for example TERM=vt100)";
        return nullptr;
    }
    g_haveModes = ::tcgetattr(STDIN_FILENO, &g_savedModes) == 0;
    g_restoreLength = 0;
    AppendCapability("sgr0");
    // Outside UTF-8 the frames are drawn in the line-drawing set, which sgr0 does not
    // leave on every terminal.
    AppendCapability("rmacs");
    AppendCapability("cnorm");
    AppendCapability("rmcup");
    AppendCapability("rmkx");
    // The description read for the check goes; curses reads its own.
    ::del_curterm(cur_term);
    cur_term = nullptr;
    // The handlers go in before curses starts: it installs its own only where none is.
    InstallHandlers();

    std::unique_ptr<Terminal> t(new Terminal);
    SCREEN* screen = ::newterm(term, stdout, stdin);
    if (!screen) {
        error = std::string("cannot use the terminal type '") + term + "'";
        return nullptr;
    }
    t->screen_ = screen;
    t->active_ = true;
    g_terminal = t.get();
    std::set_terminate([] {
        if (g_terminal)
            g_terminal->Restore();
        std::fputs("brindle-tui: fatal error\n", stderr);
        std::abort();
    });

    // Long enough for the bytes of one key that the link splits to come together; an
    // Escape that nothing follows waits out its second in ReadKey, where the timers run on.
    ::set_escdelay(kSequenceMs);
    ::cbreak();
    ::noecho();
    ::nonl();
    ::keypad(stdscr, TRUE);
    ::meta(stdscr, TRUE);
    ::intrflush(stdscr, FALSE);
    ::curs_set(0);
    ::mousemask(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED |
                    BUTTON_SHIFT | BUTTON_CTRL,
                nullptr);
    ::mouseinterval(200);
    t->colour_ = ::has_colors() && !Set("NO_COLOR");
    if (t->colour_) {
        ::start_color();
        ::use_default_colors();
        ::init_pair(1, COLOR_BLACK, COLOR_CYAN);    // fields
        ::init_pair(2, COLOR_WHITE, COLOR_BLUE);    // selected entries
        ::init_pair(3, COLOR_WHITE, COLOR_RED);     // error box
        ::init_pair(4, COLOR_BLACK, COLOR_YELLOW);  // warning box
        ::init_pair(5, COLOR_BLUE, -1);             // frame
    }
    return t;
}

Terminal::~Terminal()
{
    Restore();
    if (screen_) {
        ::delscreen(static_cast<SCREEN*>(screen_));
        if (cur_term) {
            ::del_curterm(cur_term);
            cur_term = nullptr;
        }
    }
    if (g_terminal == this)
        g_terminal = nullptr;
}

void Terminal::Restore()
{
    if (!active_)
        return;
    active_ = false;
    ::curs_set(1);
    ::endwin();
    std::fflush(stdout);
}

int Terminal::Attr(Look look) const
{
    if (!colour_) {
        switch (look) {
            case Look::Normal:
            case Look::Frame: return A_NORMAL;
            case Look::Field: return A_UNDERLINE;
            case Look::Focus:
            case Look::SelectedFocus: return A_REVERSE;
            case Look::Selected: return A_BOLD | A_UNDERLINE;
            case Look::Title:
            case Look::Default:
            case Look::Error:
            case Look::Warning: return A_BOLD;
        }
        return A_NORMAL;
    }
    switch (look) {
        case Look::Normal: return A_NORMAL;
        case Look::Frame: return static_cast<int>(COLOR_PAIR(5));
        case Look::Title: return A_BOLD;
        case Look::Field: return static_cast<int>(COLOR_PAIR(1));
        case Look::Focus: return A_REVERSE;
        case Look::Selected: return static_cast<int>(COLOR_PAIR(2));
        case Look::SelectedFocus: return static_cast<int>(COLOR_PAIR(2)) | A_BOLD;
        case Look::Default: return A_BOLD;
        case Look::Error: return static_cast<int>(COLOR_PAIR(3)) | A_BOLD;
        case Look::Warning: return static_cast<int>(COLOR_PAIR(4));
    }
    return A_NORMAL;
}

int Terminal::AddTimer(int periodMs, std::function<void()> callback)
{
    const auto period = std::chrono::milliseconds(periodMs);
    timers_.push_back(
        {period, std::chrono::steady_clock::now() + period, std::move(callback), nextTimer_});
    return nextTimer_++;
}

void Terminal::RemoveTimer(int id)
{
    // Only marked here: a timer may be removed from inside a callback that RunTimers runs.
    for (Timer& t : timers_) {
        if (t.Id == id)
            t.Callback = nullptr;
    }
}

void Terminal::RunTimers()
{
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].Callback && timers_[i].Due <= now) {
            timers_[i].Due = now + timers_[i].Period;
            auto callback = timers_[i].Callback;  // the callback may add or remove timers
            callback();
        }
    }
    std::erase_if(timers_, [](const Timer& t) { return !t.Callback; });
}

Key Terminal::ReadKey()
{
    Key key;
    for (;;) {
        if (g_quit) {
            key.Kind = KeyKind::Quit;
            return key;
        }
        auto wait = std::chrono::milliseconds(500);
        const auto now = std::chrono::steady_clock::now();
        for (const Timer& t : timers_) {
            wait =
                std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(t.Due - now));
        }
        if (escapePending_)
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(escapeDue_ - now));
        ::timeout(static_cast<int>(std::max<long long>(0, wait.count())));
        wint_t ch = 0;
        const int r = ::get_wch(&ch);
        RunTimers();
        if (g_quit) {
            key.Kind = KeyKind::Quit;
            return key;
        }
        if (r == ERR && escapePending_ && std::chrono::steady_clock::now() >= escapeDue_) {
            escapePending_ = false;
            key.Kind = KeyKind::Function;
            key.Code = kEscape;
            return key;
        }
        if (r == ERR) {
            // A timer tick: the caller redraws what it may have changed.
            key.Kind = KeyKind::None;
            return key;
        }
        if (escapePending_) {
            escapePending_ = false;
            if (AfterEscape(r, ch, key))
                return key;
            continue;
        }
        if (r == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                key.Kind = KeyKind::Resize;
                return key;
            }
            if (ch == KEY_MOUSE) {
                MEVENT m;
                if (::getmouse(&m) != OK)
                    continue;
                key.Kind = KeyKind::Mouse;
                key.Mouse.X = m.x;
                key.Mouse.Y = m.y;
                key.Mouse.Click = (m.bstate & BUTTON1_CLICKED) != 0;
                key.Mouse.DoubleClick = (m.bstate & BUTTON1_DOUBLE_CLICKED) != 0;
                key.Mouse.WheelUp = (m.bstate & BUTTON4_PRESSED) != 0;
                key.Mouse.WheelDown = (m.bstate & BUTTON5_PRESSED) != 0;
                key.Mouse.Shift = (m.bstate & BUTTON_SHIFT) != 0;
                key.Mouse.Ctrl = (m.bstate & BUTTON_CTRL) != 0;
                return key;
            }
            key.Kind = KeyKind::Function;
            key.Code = static_cast<int>(ch);
            return key;
        }
        if (ch == kEscape) {
            // Alt+key arrives as ESC and the key in one write; an ESC alone waits.
            ::timeout(0);
            wint_t next = 0;
            const int n = ::get_wch(&next);
            if (n == ERR) {
                escapePending_ = true;
                escapeDue_ = std::chrono::steady_clock::now() + kEscapeWait;
                continue;
            }
            if (AfterEscape(n, next, key))
                return key;
            continue;
        }
        key.Kind = KeyKind::Char;
        key.Char = static_cast<wchar_t>(ch);
        return key;
    }
}

bool Terminal::AfterEscape(int result, wint_t ch, Key& key)
{
    if (result == KEY_CODE_YES) {
        // A key of its own: the Escape first, the key read next.
        ::ungetch(static_cast<int>(ch));
        key.Kind = KeyKind::Function;
        key.Code = kEscape;
        return true;
    }
    if (ch == L'[' || ch == L'O') {
        // A cursor key whose bytes came apart, or one the terminfo entry does not name (a
        // terminal not in keypad mode sends these): read the rest of the sequence here.
        ::timeout(kSequenceMs);
        const int code = ReadSequence(static_cast<wchar_t>(ch));
        if (code == 0)
            return false;
        key.Kind = KeyKind::Function;
        key.Code = code;
        return true;
    }
    if (ch == kEscape) {
        // Escape twice is Escape at once.
        key.Kind = KeyKind::Function;
        key.Code = kEscape;
        return true;
    }
    key.Kind = KeyKind::Char;
    key.Char = static_cast<wchar_t>(ch);
    key.Alt = true;
    return true;
}

}  // namespace brindle::tui

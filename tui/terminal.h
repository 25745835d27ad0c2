#pragma once

#include <chrono>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The terminal for the whole run: set up once, restored on every way out (an orderly end,
// Ctrl+C, SIGTERM, SIGHUP, a fatal signal, an uncaught error).
namespace brindle::tui {

enum class KeyKind { None, Char, Function, Mouse, Resize, Quit };

struct MouseEvent {
    int X = 0, Y = 0;
    bool Click = false, DoubleClick = false, WheelUp = false, WheelDown = false;
    bool Shift = false, Ctrl = false;
};

struct Key {
    KeyKind Kind = KeyKind::None;
    wchar_t Char = 0;  // KeyKind::Char
    int Code = 0;      // KeyKind::Function: a curses key code; 27 alone is Escape
    bool Alt = false;  // sent as ESC and then the key
    MouseEvent Mouse;
};

inline constexpr int kEscape = 27;

// What a part of the screen is drawn as; each maps to the terminal's own colours, or to
// plain attributes on a monochrome terminal or with NO_COLOR set.
enum class Look {
    Normal,
    Frame,
    Title,
    Field,
    Focus,
    Selected,
    SelectedFocus,
    Default,
    Error,
    Warning
};

class Terminal {
public:
    // Sets the terminal up; on failure (no terminal, unknown TERM) returns nullptr and
    // puts the reason into error.
    static std::unique_ptr<Terminal> Open(std::string& error);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Waits for a key, a mouse event, a resize or a quit request, at most until the next
    // timer is due; runs the timers that are due.
    Key ReadKey();
    int Attr(Look look) const;
    bool Colour() const { return colour_; }

    // A periodic callback, run from ReadKey (never from a signal); the number names it
    // for RemoveTimer.
    int AddTimer(int periodMs, std::function<void()> callback);
    void RemoveTimer(int id);

    // Set by Ctrl+C, SIGTERM and SIGHUP: every window ends its run and the program shuts
    // down in order, storing the settings.
    static bool QuitRequested();
    // Asks for that same orderly end from inside the program (F10, Escape on the notice
    // that the terminal is too small).
    static void RequestQuit();
    // The next drawing repaints every cell, whatever another program wrote meanwhile.
    static void Repaint();

    // Puts the terminal back as it was before Open; safe to call more than once.
    void Restore();

private:
    Terminal() = default;
    void RunTimers();
    // What follows an Escape: a sequence the link split, Alt and a key, or Escape itself.
    bool AfterEscape(int result, wint_t ch, Key& key);

    struct Timer {
        std::chrono::milliseconds Period;
        std::chrono::steady_clock::time_point Due;
        std::function<void()> Callback;
        int Id = 0;
    };
    int nextTimer_ = 1;
    std::vector<Timer> timers_;
    // An Escape read with nothing after it yet: it is Escape once the second has passed,
    // Alt and the key when one comes first.
    bool escapePending_ = false;
    std::chrono::steady_clock::time_point escapeDue_;
    bool colour_ = false;
    bool active_ = false;
    void* screen_ = nullptr;
};

// The terminal of this run, for the windows.
Terminal& Screen();

}  // namespace brindle::tui

#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindle {
struct TicRecord;
}

// What a window's model asks of the front end that draws it. The models hold the rules of
// the windows; a front end (the Qt windows, the terminal) builds the template's controls,
// forwards the user's actions to its model and carries out these requests. Controls are
// named by their id in the window's template, as the rules name them.
namespace brindle::windows {

enum class MessageIcon { Error, Warning };

// How a modal run ended: the OK and Cancel results of a dialog.
enum class Outcome { Ok, Cancel };

// How a text given to a control is to be shown: interface texts and tic values are
// Windows-1251; paths and file names are bytes in the file system's encoding.
enum class TextKind { Cp1251, FileName };

// A piece of a message, so that an interface text can name a file: each piece is
// converted as its kind says, and the pieces are shown joined.
struct MessagePart {
    std::string Text;
    TextKind Kind = TextKind::Cp1251;
};
using MessageParts = std::vector<MessagePart>;

// A list box with extended selection, entries kept as their raw bytes.
class ListControl {
public:
    virtual ~ListControl() = default;

    virtual void ResetContent() = 0;
    // Appends the entries in their order, all at once.
    virtual void AddStrings(std::vector<std::string> texts) = 0;
    virtual int Count() const = 0;
    virtual std::string Text(int row) const = 0;
    virtual int SelCount() const = 0;
    virtual std::vector<int> SelItems() const = 0;  // ascending
    // The focused entry, or -1.
    virtual int CurSel() const = 0;
    // Makes row current, focused and in view, the selection left as the user made it (every
    // list of these windows takes several selections): nothing nobody chose is ever
    // selected for a Delete to take. -1 leaves no entry current.
    virtual void SetCurSel(int row) = 0;
    // Makes row current without touching the selection, focused and in view; -1 leaves
    // no entry current.
    virtual void MoveCurrent(int row) = 0;
    // First entry from the top equal to text with A-Z folded, or -1.
    virtual int FindStringExact(std::string_view text) const = 0;
    // First entry from the top with exactly these bytes, or -1.
    virtual int FindStringSameBytes(std::string_view text) const = 0;
    // Deletes the entries at these ascending positions in one pass. The current entry stays
    // current (when it went, the one that took its place), and nothing is selected, so
    // that a second Delete press finds nothing to delete.
    virtual void DeleteRows(const std::vector<int>& rows) = 0;
};

// One window of the front end, as its model sees it.
class WindowControls {
public:
    virtual ~WindowControls() = default;

    virtual void SetItemText(int id, std::string_view text, TextKind kind = TextKind::Cp1251) = 0;
    virtual std::string ItemText(int id, TextKind kind = TextKind::Cp1251) const = 0;
    virtual void SetTitle(std::string_view text, TextKind kind = TextKind::Cp1251) = 0;
    // A message box owned by this window, captioned with the display name, one OK button;
    // it returns when the user has closed it.
    virtual void ShowMessage(std::string_view textCp1251, MessageIcon icon) = 0;
    // The same box for a text made of pieces of either kind.
    virtual void ShowComposedMessage(const MessageParts& parts, MessageIcon icon) = 0;
    // Ends the window's modal run.
    virtual void EndModal(Outcome outcome) = 0;
    virtual void BringToForeground() = 0;
    // The wait cursor, or what stands for it, while busy is true.
    virtual void SetBusy(bool busy) = 0;

    void SetItemInt(int id, int value) { SetItemText(id, std::to_string(value)); }
    // The number a control shows; a text that is no number, or one too large for an int,
    // reads as 0.
    int ItemInt(int id) const;
};

// Text that reads as a number the way a dialog's integer fields do: blanks, a sign, then
// digits up to the first other character; no digit at all, or more than an int holds,
// gives 0.
int ReadDialogInt(std::string_view text);

// An up-down control's step from position, wrapping round its range (low and high in
// either order): past the top to the bottom, below the bottom to the top.
int WrapStep(int low, int high, int position, int step);

// Holds the wait cursor for its life.
class BusyScope {
public:
    explicit BusyScope(WindowControls& window) : window_(window) { window_.SetBusy(true); }
    ~BusyScope() { window_.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    WindowControls& window_;
};

// The child windows a model opens. Each runs modally over its opener: the opener waits
// minimised and is restored when the child has closed. Returns how the child ended.
class ChildWindows {
public:
    virtual ~ChildWindows() = default;
    virtual Outcome RunTicWindow(WindowControls& opener, const std::string& ticName) = 0;
    virtual Outcome RunSettingsWindow(WindowControls& opener) = 0;
    virtual Outcome RunAboutWindow(WindowControls& opener) = 0;
    // The check of the current directory's tics against their files.
    virtual Outcome RunCheckWindow(WindowControls& opener) = 0;
    // For File Info of a TIC window; record outlives the child.
    virtual Outcome RunSameFileWindow(WindowControls& opener, const TicRecord& record) = 0;
};

}  // namespace brindle::windows

// The window's keys and the mouse: the focus and Tab order, mnemonics, Enter and Escape,
// and what each kind of control does with a key.
#include <algorithm>
#include <curses.h>
#include <utility>

#include "tui/dialog.h"
#include "tui/dialog_parts.h"
#include "tui/text.h"

namespace brindle::tui {
namespace {

namespace Style = windows::Style;
using detail::Lower;

// Routes keyboard and mouse input through a window and its controls. HandleKey deals first with
// the window-wide keys, then with those that move the focus or press a button, and hands the rest
// to the focused control through HandleControlKey; a function key refused there scrolls a help
// text or walks the focus. HandleMouse finds the control under the pointer and ends in the same
// Press, OpenCombo, StepUpDown and list calls as the keys. Both work on the shared controls_ and
// focus_, an index into it that is negative when nothing has the focus. OpenCombo, SearchList and
// ShowKeys run their own loops, reading keys until they close.
bool IsErase(wchar_t ch) { return ch == 127 || ch == 8; }

// A list: moving never selects; Shift extends, Space and Insert mark.
bool ListKey(ListBox& list, int rows, const Key& key)
{
    // A negative value means no current row: the arrows, Insert and Space then start at row 0, so
    // the first Down lands on row 0 and not on row 1.
    const int cur = list.CurSel();
    if (key.Kind == KeyKind::Function) {
        switch (key.Code) {
            case KEY_UP: list.MoveTo(cur < 0 ? 0 : cur - 1, false); return true;
            case KEY_DOWN: list.MoveTo(cur < 0 ? 0 : cur + 1, false); return true;
            case KEY_SR: list.MoveTo(cur < 0 ? 0 : cur - 1, true); return true;
            case KEY_SF: list.MoveTo(cur < 0 ? 0 : cur + 1, true); return true;
            case KEY_HOME: list.MoveTo(0, false); return true;
            case KEY_END: list.MoveTo(list.Count() - 1, false); return true;
            case KEY_SHOME: list.MoveTo(0, true); return true;
            case KEY_SEND: list.MoveTo(list.Count() - 1, true); return true;
            // A page is one row less than is shown: with 10 rows, row 12 goes to 3 or to 21. The
            // target is handed to MoveTo unclamped, so Page Up from row 3 asks for row -6.
            case KEY_PPAGE: list.MoveTo(std::max(0, cur) - (rows - 1), false); return true;
            case KEY_NPAGE: list.MoveTo(std::max(0, cur) + (rows - 1), false); return true;
            case KEY_SPREVIOUS: list.MoveTo(std::max(0, cur) - (rows - 1), true); return true;
            case KEY_SNEXT: list.MoveTo(std::max(0, cur) + (rows - 1), true); return true;
            case KEY_IC:
                // As in the two-panel file managers: select and go on.
                list.Toggle(cur < 0 ? 0 : cur);
                // On the last row Insert marks and stays where it is.
                if (list.CurSel() + 1 < list.Count())
                    list.MoveCurrent(list.CurSel() + 1);
                return true;
            default: return false;
        }
    }
    // Alt with Space is left alone here, since Alt marks a mnemonic.
    if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L' ') {
        list.Toggle(cur < 0 ? 0 : cur);
        return true;
    }
    return false;
}

// A multi-line field only scrolls.
bool ScrollKey(Control& c, const Key& key)
{
    if (key.Kind != KeyKind::Function)
        return false;
    // The lines are counted again on each key, so the limits follow the present text and height.
    const int lines = static_cast<int>(detail::EditLines(c).size());
    const int last = std::max(0, lines - c.H);
    // Scroll is brought into range before the step, or a stale offset past the end would swallow
    // the first presses of Up. With 30 lines in 10 rows, the last offset is 20.
    c.Scroll = std::clamp(c.Scroll, 0, last);
    switch (key.Code) {
        case KEY_UP: c.Scroll = std::max(0, c.Scroll - 1); return true;
        case KEY_DOWN: c.Scroll = std::min(last, c.Scroll + 1); return true;
        // The inner max keeps a field one row high moving by a line, where H - 1 would be 0.
        case KEY_PPAGE: c.Scroll = std::max(0, c.Scroll - std::max(1, c.H - 1)); return true;
        case KEY_NPAGE: c.Scroll = std::min(last, c.Scroll + std::max(1, c.H - 1)); return true;
        case KEY_HOME: c.Scroll = 0; return true;
        case KEY_END: c.Scroll = last; return true;
        default: return false;
    }
}

// A key that types or erases replaces a text selected whole; any other key just ends the
// selection. True when the key was an erase, which has then done all it does.
bool ReplaceSelected(Control& c, const Key& key)
{
    // The flag must be read before the next line drops it. A read-only text loses its selection
    // too, but is not cleared.
    const bool replacing = c.AllSelected && !c.Has(Style::ReadOnly);
    c.AllSelected = false;
    if (!replacing)
        return false;
    // Only a character that Type would accept clears the text: a letter pressed in a Number field
    // leaves the selected digits in place, and Type then beeps.
    if (key.Kind == KeyKind::Char && !key.Alt &&
        (IsErase(key.Char) ||
         (key.Char >= L' ' && (!c.Has(Style::Number) || (key.Char >= L'0' && key.Char <= L'9'))))) {
        c.Text.clear();
        c.Cursor = 0;
        // False after a typed character, so that LineEditKey goes on and inserts it into the
        // emptied text; true after an erase, or a second erase would follow.
        return IsErase(key.Char);
    }
    if (key.Kind == KeyKind::Function && (key.Code == KEY_BACKSPACE || key.Code == KEY_DC)) {
        c.Text.clear();
        c.Cursor = 0;
        return true;
    }
    return false;
}

// The cursor keys and the erasing keys in a one-line field.
bool MoveOrErase(Control& c, int code)
{
    const bool readOnly = c.Has(Style::ReadOnly);
    const int len = static_cast<int>(c.Text.size());
    switch (code) {
        // The cursor keys count as handled even at the ends of the text; otherwise HandleKey would
        // take Left at position 0 for a step to the previous control.
        case KEY_LEFT: c.Cursor = std::max(0, c.Cursor - 1); return true;
        case KEY_RIGHT: c.Cursor = std::min(len, c.Cursor + 1); return true;
        case KEY_HOME: c.Cursor = 0; return true;
        case KEY_END: c.Cursor = len; return true;
        case KEY_BACKSPACE:
            // The cursor steps back before the erase: in "abc" with the cursor at 2, "b" goes and
            // the cursor ends at 1.
            if (!readOnly && c.Cursor > 0)
                c.Text.erase(static_cast<std::size_t>(--c.Cursor), 1);
            return true;
        case KEY_DC:
            if (!readOnly && c.Cursor < len)
                c.Text.erase(static_cast<std::size_t>(c.Cursor), 1);
            return true;
        default: return false;
    }
}

// A character typed into a one-line field.
bool Type(Control& c, wchar_t ch)
{
    // In a read-only field an erase is swallowed without effect, while other characters are
    // reported as not handled.
    const bool readOnly = c.Has(Style::ReadOnly);
    if (IsErase(ch)) {
        if (!readOnly && c.Cursor > 0)
            c.Text.erase(static_cast<std::size_t>(--c.Cursor), 1);
    } else if (ch == 21 && !readOnly) {  // Ctrl+U clears, as in a shell
        c.Text.clear();
        c.Cursor = 0;
    } else if (ch >= L' ' && !readOnly) {
        // A refused character only beeps, and still counts as handled.
        if (c.Has(Style::Number) && (ch < L'0' || ch > L'9'))
            beep();
        else
            c.Text.insert(static_cast<std::size_t>(c.Cursor++), 1, ch);
    } else {
        return false;
    }
    return true;
}

// Shifts the field's horizontal offset by the least that shows the cursor. It relies on Cursor
// being within the text already.
void KeepCursorInView(Control& c)
{
    // The cursor may stand in the last cell, W - 1. In a field 10 wide with Scroll 0, a cursor at
    // 12 is more than 9 away, so Scroll becomes 3.
    const int room = std::max(1, c.W - 1);
    if (c.Cursor < c.Scroll)
        c.Scroll = c.Cursor;
    else if (c.Cursor - c.Scroll > room)
        c.Scroll = c.Cursor - room;
}

}  // namespace

// Goes through SetFocusIndex, so that an edit losing the focus is told. An id that no control has
// leaves the focus alone; if several share it, the last of them ends up with the focus.
void Dialog::Focus(int id)
{
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].Id == id)
            SetFocusIndex(static_cast<int>(i));
    }
}

// The one place here that changes focus_. The new index is stored before OnFocusLeft is called, so
// the handler already sees the new focus; setting the same index again reports nothing. The index
// isn't checked, so callers must pass a valid one.
void Dialog::SetFocusIndex(int index)
{
    if (index == focus_)
        return;
    const int left = focus_;
    focus_ = index;
    if (left >= 0 && controls_[static_cast<std::size_t>(left)].Kind == ControlKind::Edit)
        OnFocusLeft(controls_[static_cast<std::size_t>(left)].Id);
}

void Dialog::MoveFocus(int direction)
{
    if (tabOrder_.empty())
        return;
    // tabOrder_ holds indexes into controls_, not ids. A focus outside the round starts it at the
    // first stop going forward and at the last going back.
    const auto it = std::find(tabOrder_.begin(), tabOrder_.end(), focus_);
    int at = it == tabOrder_.end() ? -1 : static_cast<int>(it - tabOrder_.begin());
    const int n = static_cast<int>(tabOrder_.size());
    // Adding n keeps the remainder from going negative: with 4 stops, going back from stop 0 gives
    // (0 - 1 + 4) % 4 = 3.
    at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
    SetFocusIndex(tabOrder_[static_cast<std::size_t>(at)]);
    // An edit reached by Tab has its whole text selected, as in a dialog: what is typed
    // then takes its place.
    Control& c = controls_[static_cast<std::size_t>(focus_)];
    if (c.Kind == ControlKind::Edit && !c.Has(Style::MultiLine)) {
        c.AllSelected = !c.Text.empty();
        // The cursor goes to the end, so an arrow key that drops the selection moves on from
        // there.
        c.Cursor = static_cast<int>(c.Text.size());
    }
}

void Dialog::OnEnter()
{
    if (focus_ >= 0) {
        Control& f = controls_[static_cast<std::size_t>(focus_)];
        if (f.Kind == ControlKind::ListBox) {
            // Enter in a list opens its current entry, as a double click does.
            OnListActivated(f.Id);
            return;
        }
        if (f.Kind == ControlKind::PushButton || f.Kind == ControlKind::DefPushButton) {
            Press(f);
            return;
        }
    }
    // With the focus on any other control, an edit or a check box for instance, or on none, Enter
    // presses the first default button.
    for (Control& c : controls_) {
        if (c.Kind == ControlKind::DefPushButton) {
            Press(c);
            return;
        }
    }
}

// Changes the button's state first and calls OnButton last, so the handler reads the new state.
// The control must be an element of controls_, not a copy, because its position is worked out from
// its address.
void Dialog::Press(Control& c)
{
    if (c.Kind == ControlKind::CheckPush && c.Has(Style::AutoCheck))
        c.Checked = !c.Checked;
    if (c.Kind == ControlKind::RadioPush && c.Has(Style::AutoCheck)) {
        // The run of radio buttons it stands in is one exclusive group.
        auto self = controls_.begin() + (&c - controls_.data());
        // The group is found by position alone: first and last spread from the button over
        // neighbours of the same kind, and a control of another kind between two radio buttons
        // splits them into two groups.
        auto first = self, last = self;
        while (first != controls_.begin() && (first - 1)->Kind == ControlKind::RadioPush)
            --first;
        while (last + 1 != controls_.end() && (last + 1)->Kind == ControlKind::RadioPush)
            ++last;
        // The end is inclusive, as last points at a button and not past it.
        for (auto it = first; it <= last; ++it)
            it->Checked = it == self;
    }
    OnButton(c.Id);
}

bool Dialog::Mnemonic(wchar_t ch)
{
    // The rule is the windows' own (a letter several controls share only moves the focus);
    // here only the captions that are captions count, not what an edit holds.
    std::vector<std::string> captions;
    captions.reserve(controls_.size());
    for (const Control& c : controls_) {
        const bool captioned = c.Kind == ControlKind::Label || detail::IsButton(c.Kind);
        // Controls without a caption get an empty string instead of being skipped, so an index
        // into captions is also an index into controls_.
        captions.push_back(captioned ? ToCp1251(c.Text) : std::string());
    }
    // The views point into captions, which must stay unchanged for as long as they are used.
    const std::vector<std::string_view> views(captions.begin(), captions.end());
    const std::string letter = ToCp1251(std::wstring(1, Lower(ch)));
    // A label's letter leads to the control after it.
    const auto leadsTo = [this](std::size_t i) {
        if (controls_[i].Kind != ControlKind::Label)
            return static_cast<int>(i);
        for (std::size_t k = i + 1; k < controls_.size(); ++k) {
            if (controls_[k].Focusable())
                return static_cast<int>(k);
        }
        return -1;
    };
    // Where the focus stands among the owners: at the control itself, or at the label
    // that leads to it.
    int focused = focus_;
    // If label 4 leads to edit 5 and the edit has the focus, focused becomes 4. The edit's own
    // entry is empty, so without this the search would not know which owner of the letter it
    // stands at.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        // The typed letter goes through MnemonicLetter as well, so both sides are compared in the
        // same form.
        if (controls_[i].Kind == ControlKind::Label && leadsTo(i) == focus_ &&
            windows::MnemonicLetter(views[i]) == windows::MnemonicLetter("&" + letter))
            focused = static_cast<int>(i);
    }
    const windows::MnemonicPress press = windows::PressMnemonic(views, focused, letter[0]);
    if (press.Control < 0)
        return false;
    Control& c = controls_[static_cast<std::size_t>(press.Control)];
    // A button is pressed without taking the focus.
    if (press.Acts && detail::IsButton(c.Kind)) {
        Press(c);
        return true;
    }
    // A label with no focusable control after it gives -1: the focus stays, but the letter still
    // counts as found.
    const int target = leadsTo(static_cast<std::size_t>(press.Control));
    if (target >= 0)
        SetFocusIndex(target);
    return true;
}

// Finds the first multi-line text that is not a Tab stop. HandleKey scrolls it with function keys
// the focused control refuses; null lets the arrows walk the controls instead.
Control* Dialog::ScrollTarget()
{
    for (Control& c : controls_) {
        if (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine) && !c.TabStop)
            return &c;
    }
    return nullptr;
}

// Runs the drop-down until something is picked or it is dismissed. The choice is held in pick and
// reaches c.Selection only at the end, so Escape, a click outside or a resize leaves the combo as
// it was and reports no change.
void Dialog::OpenCombo(Control& c)
{
    if (c.Items.empty())
        return;
    int pick = std::max(0, c.Selection);
    const int n = static_cast<int>(c.Items.size());
    for (;;) {
        Draw();
        // The drop-down list below the box, or above it where there is no room.
        const int x = left_ + 1 - scrollX_ + c.X;
        int y = top_ + 1 - scrollY_ + c.Y + 1;
        // With 24 lines, a box on row 20 and 5 items, the list would start at 21 and end past the
        // screen, so it starts at 15 and ends just above the box. The max keeps a longer list from
        // starting above row 0.
        if (y + n > LINES)
            y = std::max(0, top_ + 1 - scrollY_ + c.Y - n);
        detail::DrawDropDown(c.Items, y, x, c.W, pick);
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit || k.Kind == KeyKind::Resize)
            return;
        if (k.Kind == KeyKind::Mouse) {
            // The row is counted from the y just drawn, so it is right for a list above the box
            // too.
            const int i = k.Mouse.Y - y;
            if ((k.Mouse.Click || k.Mouse.DoubleClick) && i >= 0 && i < n && k.Mouse.X >= x &&
                k.Mouse.X < x + c.W) {
                pick = i;
            } else if (k.Mouse.Click) {
                // A click outside closes the list; the wheel and other mouse events leave it open.
                return;
            } else {
                continue;
            }
        } else if (k.Kind == KeyKind::Function) {
            if (k.Code == KEY_UP)
                pick = std::max(0, pick - 1);
            else if (k.Code == KEY_DOWN)
                pick = std::min(n - 1, pick + 1);
            else if (k.Code == KEY_HOME || k.Code == KEY_PPAGE)
                pick = 0;
            else if (k.Code == KEY_END || k.Code == KEY_NPAGE)
                pick = n - 1;
            else if (k.Code == kEscape)
                return;
            else if (k.Code != KEY_ENTER)
                continue;
        } else if (k.Kind == KeyKind::Char) {
            if (k.Char != L'\r' && k.Char != L'\n' && k.Char != L' ')
                continue;
        } else {
            continue;
        }
        // Keys that moved pick go round again to be drawn. Only Enter, Space or a click on an item
        // gets past this point.
        if (k.Kind == KeyKind::Function && k.Code != KEY_ENTER)
            continue;
        if (pick != c.Selection) {
            c.Selection = pick;
            OnComboChanged(c.Id);
        }
        return;
    }
}

// False means the control has no use for the key, which lets HandleKey try it on a help text or on
// the focus.
bool Dialog::HandleControlKey(Control& c, const Key& key)
{
    switch (c.Kind) {
        case ControlKind::ListBox: return ListControlKey(c, key);
        case ControlKind::ComboDropList: return ComboKey(c, key);
        case ControlKind::Edit:
            return c.Has(Style::MultiLine) ? ScrollKey(c, key) : LineEditKey(c, key);
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckPush:
        case ControlKind::RadioPush:
            if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L' ') {
                Press(c);
                return true;
            }
            return false;
        default: return false;
    }
}

// Changes the selection with the list closed; only F4 and Space open it. Each step that changes
// the selection is reported at once, unlike moves in the open list.
bool Dialog::ComboKey(Control& c, const Key& key)
{
    const bool fn = key.Kind == KeyKind::Function;
    const int code = key.Code;
    const int n = static_cast<int>(c.Items.size());
    int pick = c.Selection;
    if (fn && code == KEY_UP)
        pick = std::max(0, pick - 1);
    else if (fn && code == KEY_DOWN)
        pick = std::min(n - 1, pick + 1);
    else if (fn && (code == KEY_HOME || code == KEY_PPAGE))
        pick = 0;
    else if (fn && (code == KEY_END || code == KEY_NPAGE))
        pick = n - 1;
    else if ((fn && code == KEY_F(4)) ||
             (key.Kind == KeyKind::Char && !key.Alt && key.Char == L' ')) {
        OpenCombo(c);
        return true;
    } else if (key.Kind == KeyKind::Char && !key.Alt && key.Char > L' ') {
        // Type-ahead: the first item that starts with the letter.
        for (int i = 0; i < n; ++i) {
            // The search starts at the first item on every press, so the same letter again stays
            // where it is.
            const std::wstring item = FromCp1251(c.Items[static_cast<std::size_t>(i)]);
            if (!item.empty() && Lower(item[0]) == Lower(key.Char)) {
                pick = i;
                break;
            }
        }
    } else {
        return false;
    }
    // In an empty combo Down gives a pick of -1 and Home gives 0; the check on n keeps either from
    // being stored. Up on the first item is handled but reports nothing.
    if (n > 0 && pick != c.Selection) {
        c.Selection = pick;
        OnComboChanged(c.Id);
    }
    return true;
}

bool Dialog::LineEditKey(Control& c, const Key& key)
{
    // Has to come before the ordinary handling, which would otherwise erase or insert one
    // character in a text selected whole.
    if (ReplaceSelected(c, key))
        return true;
    // The erase and insert calls below need a cursor within the text, as std::wstring throws on a
    // position past its end.
    c.Cursor = std::clamp(c.Cursor, 0, static_cast<int>(c.Text.size()));
    bool handled = false;
    // Up and Down step the up-down controls tied to this field. Without one they count as not
    // handled, and HandleKey can move the focus with them.
    if (key.Kind == KeyKind::Function && (key.Code == KEY_UP || key.Code == KEY_DOWN))
        handled = StepBuddiesOf(c.Id, key.Code == KEY_UP ? +1 : -1);
    else if (key.Kind == KeyKind::Function)
        handled = MoveOrErase(c, key.Code);
    else if (key.Kind == KeyKind::Char && !key.Alt)
        handled = Type(c, key.Char);
    KeepCursorInView(c);
    return handled;
}

// Matches by the edit's id and steps every up-down control that names it as its buddy. The result
// tells whether there was one, not whether a value changed.
bool Dialog::StepBuddiesOf(int edit, int step)
{
    bool stepped = false;
    for (Control& u : controls_) {
        if (u.Kind == ControlKind::UpDown && u.Buddy == edit) {
            StepUpDown(u.Id, step);
            stepped = true;
        }
    }
    return stepped;
}

bool Dialog::ListControlKey(Control& c, const Key& key)
{
    ListBox& list = *c.List;
    // Taking the flag clears it, so a key that is neither a repeat nor a finished search ends the
    // run. Without a search just before, n is an ordinary type-ahead letter.
    const bool repeats = std::exchange(searchRepeats_, false);
    if (key.Kind == KeyKind::Char && !key.Alt && key.Char > L' ' && key.Char != 0x7F) {
        if (key.Char == L'/') {
            SearchList(c);
        } else if (key.Char == L'n' && repeats) {
            if (!list.FindNext(search_))
                beep();
            // Set again even when nothing was found, so n can be pressed several times in a row.
            searchRepeats_ = true;
        } else if (!list.TypeAhead(key.Char)) {
            beep();
        }
        return true;
    }
    return ListKey(list, detail::ListRows(c), key);
}

void Dialog::HandleKey(const Key& key)
{
    // n right after a search finds the next match; any other key ends that.
    const bool repeats = std::exchange(searchRepeats_, false);
    Control* f = focus_ >= 0 ? &controls_[static_cast<std::size_t>(focus_)] : nullptr;
    if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L'\x0c') {
        Terminal::Repaint();
        return;
    }
    // In a one-line edit the question mark is text to type, so only F1 opens the key help there.
    if ((key.Kind == KeyKind::Function && key.Code == KEY_F(1)) ||
        (key.Kind == KeyKind::Char && !key.Alt && key.Char == L'?' &&
         !(f && f->Kind == ControlKind::Edit && !f->Has(Style::MultiLine)))) {
        ShowKeys();
        return;
    }
    if (key.Kind == KeyKind::Function && key.Code == KEY_F(10)) {
        OnExitKey();
        return;
    }
    // The window's own OnKey comes before Escape, Tab, Enter and the focused control, and can take
    // any of them over; repaint, help and F10 are settled before it.
    if (OnKey(key))
        return;
    if (key.Kind == KeyKind::Function && key.Code == kEscape) {
        OnCancel();
        return;
    }
    // A letter with Alt stops here even when no caption has it, so it doesn't reach the focused
    // control.
    if (key.Kind == KeyKind::Char && key.Alt) {
        Mnemonic(key.Char);
        return;
    }
    if (key.Kind == KeyKind::Char && (key.Char == L'\t')) {
        MoveFocus(+1);
        return;
    }
    if (key.Kind == KeyKind::Function && key.Code == KEY_BTAB) {
        MoveFocus(-1);
        return;
    }
    if ((key.Kind == KeyKind::Char && (key.Char == L'\r' || key.Char == L'\n')) ||
        (key.Kind == KeyKind::Function && key.Code == KEY_ENTER)) {
        OnEnter();
        return;
    }
    if (f && f->Kind == ControlKind::ListBox && key.Kind == KeyKind::Function &&
        key.Code == KEY_DC) {
        // The Delete key is the window's Delete button; it takes what is marked.
        if (Control* button = Find(deleteButton_))
            Press(*button);
        return;
    }
    // The flag was cleared at the top so that the early returns end a search run. It is put back
    // for ListControlKey to read, and cleared again below if the control refuses the key.
    searchRepeats_ = repeats;
    if (f && HandleControlKey(*f, key))
        return;
    searchRepeats_ = false;
    if (key.Kind == KeyKind::Function) {
        // Keys the focused control leaves alone: a help text that is no stop on the Tab
        // round scrolls with them; elsewhere the arrows walk the controls.
        if (Control* s = ScrollTarget()) {
            const bool was = s->TabStop;
            s->TabStop = true;
            // The result is not looked at: while such a text is present, a refused arrow does not
            // move the focus, even when the text is already at its end.
            HandleControlKey(*s, key);
            s->TabStop = was;
            return;
        }
        if (key.Code == KEY_DOWN || key.Code == KEY_RIGHT)
            MoveFocus(+1);
        else if (key.Code == KEY_UP || key.Code == KEY_LEFT)
            MoveFocus(-1);
        return;
    }
    // A letter goes to the focused control alone: on a button it does nothing, since
    // a mnemonic needs Alt (or Escape first).
}

// Asks for the search text on the bottom screen line. Escape drops what was typed and keeps the
// earlier search_. A resize simply goes round the loop, which draws the window and the prompt
// again.
void Dialog::SearchList(Control& c)
{
    std::wstring text;
    for (;;) {
        Draw();
        const std::wstring prompt = Texted(TextId::SearchPrompt) + text;
        move(LINES - 1, 0);
        clrtoeol();
        const std::wstring shown = Showable(prompt);
        detail::Put(LINES - 1, 0, shown, std::min(COLS, static_cast<int>(shown.size())),
                    Screen().Attr(Look::Title), 0, COLS);
        curs_set(1);
        move(LINES - 1, std::min(COLS - 1, static_cast<int>(shown.size())));
        refresh();
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit || (k.Kind == KeyKind::Function && k.Code == kEscape))
            return;
        if ((k.Kind == KeyKind::Char && (k.Char == L'\r' || k.Char == L'\n')) ||
            (k.Kind == KeyKind::Function && k.Code == KEY_ENTER)) {
            // Enter on an empty prompt keeps search_, and so looks for the earlier text again.
            if (!text.empty())
                search_ = text;
            if (!c.List->FindNext(search_))
                beep();
            searchRepeats_ = true;
            return;
        }
        if ((k.Kind == KeyKind::Char && IsErase(k.Char)) ||
            (k.Kind == KeyKind::Function && k.Code == KEY_BACKSPACE)) {
            if (!text.empty())
                text.pop_back();
        } else if (k.Kind == KeyKind::Char && k.Char == 21) {
            text.clear();
        } else if (k.Kind == KeyKind::Char && !k.Alt && k.Char >= L' ') {
            text += k.Char;
        }
    }
}

std::wstring Dialog::Texted(TextId id) const
{
    // Empty until SetKeys has supplied the shared state.
    return shared_ ? FromCp1251(Text(*shared_, id)) : std::wstring();
}

void Dialog::SetKeys(const SharedState& shared, TextId own)
{
    // Only the address is kept, so the shared state must outlive its use by the dialog.
    shared_ = &shared;
    keys_ = own;
}

// Shows the window's own key text, the list keys if it has a list, and the common keys in a box
// that scrolls. The layout is worked out on each pass, so the box follows a resize, and it closes
// if the screen becomes too small.
void Dialog::ShowKeys()
{
    std::wstring text = Texted(keys_);
    const bool hasList = std::any_of(controls_.begin(), controls_.end(), [](const Control& c) {
        return c.Kind == ControlKind::ListBox;
    });
    if (hasList)
        text += L"\n\n" + Texted(TextId::KeysList);
    text += L"\n\n" + Texted(TextId::KeysCommon);
    const std::vector<std::wstring> lines = detail::Wrap(text, 0, false);
    int first = 0;
    for (;;) {
        Draw();
        if (detail::TooSmall())
            return;
        int widest = 0;
        for (const auto& l : lines)
            widest = std::max(widest, static_cast<int>(Showable(l).size()));
        const std::wstring title = Texted(TextId::KeysTitle);
        const int w = std::min(COLS - 2, std::max(widest, static_cast<int>(title.size()) + 2));
        const int h = std::min(LINES - 2, static_cast<int>(lines.size()));
        // The single place where the offset is limited; the keys below may overshoot. End sets it
        // to the line count: with 40 lines and 22 shown, this brings it back to 18.
        first = std::clamp(first, 0, std::max(0, static_cast<int>(lines.size()) - h));
        const int x = (COLS - w - 2) / 2, y = (LINES - h - 2) / 2;
        const int attr = Screen().Attr(Look::Normal);
        // Blanks the whole box with its border, h + 2 rows of w + 2 cells, before the frame and
        // text go on top.
        for (int r = 0; r < h + 2; ++r)
            detail::Put(y + r, x, L"", w + 2, attr, 0, COLS);
        detail::Frame(y, x, h, w, Screen().Attr(Look::Frame));
        const std::wstring t = L" " + title + L" ";
        detail::Put(y, x + 1 + std::max(0, (w - static_cast<int>(t.size())) / 2), t,
                    std::min(w, static_cast<int>(t.size())), Screen().Attr(Look::Title), 0, COLS);
        for (int r = 0; r < h; ++r)
            detail::Put(y + 1 + r, x + 1, lines[static_cast<std::size_t>(first + r)], w, attr, 0,
                        COLS);
        curs_set(0);
        refresh();
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit)
            return;
        // Function keys that don't scroll close the box, as do characters other than Ctrl+L and
        // mouse clicks; the wheel does not.
        if (k.Kind == KeyKind::Function) {
            if (k.Code == KEY_UP)
                --first;
            else if (k.Code == KEY_DOWN)
                ++first;
            else if (k.Code == KEY_PPAGE)
                first -= h - 1;
            else if (k.Code == KEY_NPAGE)
                first += h - 1;
            else if (k.Code == KEY_HOME)
                first = 0;
            else if (k.Code == KEY_END)
                first = static_cast<int>(lines.size());
            else
                return;
        } else if (k.Kind == KeyKind::Char && k.Char == L'\x0c') {
            Terminal::Repaint();
        } else if (k.Kind == KeyKind::Char || (k.Kind == KeyKind::Mouse && k.Mouse.Click)) {
            return;
        }
    }
}

void Dialog::HandleMouse(const MouseEvent& m)
{
    // From screen to window coordinates, undoing the frame and the scrolling: with left_ 10 and
    // scrollX_ 0, screen column 15 is column 4.
    const int x = m.X - (left_ + 1 - scrollX_);
    const int y = m.Y - (top_ + 1 - scrollY_);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        if (x < c.X || x >= c.X + c.W || y < c.Y || y >= c.Y + c.H)
            continue;
        // Labels and progress bars let the mouse through to a later control that covers the same
        // spot. Any other kind ends the search, so the first match in controls_ order wins.
        if (c.Kind == ControlKind::Label || c.Kind == ControlKind::ProgressBar)
            continue;
        if (m.WheelUp || m.WheelDown) {
            const int step = m.WheelUp ? -1 : +1;
            if (c.Kind == ControlKind::ListBox)
                c.List->ScrollBy(3 * step, detail::ListRows(c));
            else if (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine)) {
                const int last = std::max(0, static_cast<int>(detail::EditLines(c).size()) - c.H);
                c.Scroll = std::clamp(c.Scroll + 3 * step, 0, last);
            } else if (c.Kind == ControlKind::Edit) {
                // The sign is turned round: wheel up is -1 for scrolling but has to step the value
                // by +1.
                StepBuddiesOf(c.Id, -step);
            }
            return;
        }
        if (!m.Click && !m.DoubleClick)
            return;
        if (c.Kind == ControlKind::UpDown) {
            // The first column steps down, the columns after it step up.
            StepUpDown(c.Id, x - c.X >= 1 ? +1 : -1);
            return;
        }
        // Moves the focus before the control acts, so an edit being left gets OnFocusLeft ahead of
        // the button's own action. A multi-line text that is no Tab stop doesn't take the focus.
        if (c.Focusable() && (c.TabStop || c.Kind != ControlKind::Edit || !c.Has(Style::MultiLine)))
            SetFocusIndex(static_cast<int>(i));
        switch (c.Kind) {
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
            case ControlKind::CheckPush:
            case ControlKind::RadioPush: Press(c); break;
            case ControlKind::ComboDropList: OpenCombo(c); break;
            case ControlKind::ListBox: {
                ListBox& list = *c.List;
                // A header takes the first row, so a click on it gives -1 and is ignored below.
                // With Top at 20 and a header, a click three rows down is shown row 2, list row
                // 22.
                const int shown = y - c.Y - (list.Header ? 1 : 0);
                const int row = list.Top() + shown;
                if (shown < 0 || shown >= detail::ListRows(c) || row >= list.Count())
                    break;
                // The row is made current before OnListActivated, so the handler finds the entry
                // that was clicked.
                if (m.DoubleClick) {
                    list.MoveTo(row, false);
                    OnListActivated(c.Id);
                } else if (m.Ctrl) {
                    list.Toggle(row);
                } else {
                    list.MoveTo(row, m.Shift);
                }
                break;
            }
            case ControlKind::Edit:
                // Scroll counts the characters hidden on the left: with Scroll 5, a click in
                // column 3 puts the cursor at 8, or at the end of a shorter text.
                if (!c.Has(Style::MultiLine))
                    c.Cursor = std::clamp(c.Scroll + x - c.X, 0, static_cast<int>(c.Text.size()));
                break;
            default: break;
        }
        return;
    }
}

}  // namespace brindle::tui

// The window's set-up, the state its controls hold, the list box, and the modal runs of the
// window and of its message boxes. The layout, the drawing and the keys have files of their
// own (dialog_layout.cpp, dialog_draw.cpp, dialog_keys.cpp).
#include "tui/dialog.h"

#include <algorithm>
#include <curses.h>

#include "base/text.h"
#include "tui/dialog_parts.h"
#include "tui/text.h"

namespace brindle::tui {
namespace {

namespace Style = windows::Style;

std::string g_displayName = "brindle-tui";
// The windows running, the top one last: only that one is drawn.
std::vector<Dialog*> g_running;

// Takes one decimal number with optional spaces around it and one optional sign: " -12 " gives
// -12, while "", "-" and "1 2" return false. value is written only on success, so the caller's
// variable keeps what it held after a false return.
bool ParseInt(const std::wstring& text, int& value)
{
    std::size_t i = 0, end = text.size();
    while (i < end && text[i] == L' ')
        ++i;
    while (end > i && text[end - 1] == L' ')
        --end;
    if (i == end)
        return false;
    bool negative = false;
    if (text[i] == L'-' || text[i] == L'+')
        negative = text[i++] == L'-';
    if (i == end)
        return false;
    long long v = 0;
    for (; i < end; ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        // The limit is tested after each digit, so v cannot overflow however long the text is. It
        // applies to the magnitude, before the sign: 2147483647 and -2147483647 pass, 2147483648
        // fails with either sign.
        v = v * 10 + (text[i] - L'0');
        if (v > 2147483647LL)
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

}  // namespace

namespace detail {

bool TooSmall() { return COLS < kMinColumns || LINES < kMinLines; }

// Latin A-Z and the Cyrillic block U+0410 to U+042F lie 32 below their small letters; U+0401
// stands outside that block and needs its own case. Other characters come back unchanged, and no
// locale is consulted. Key matching and the list searches rely on this folding.
wchar_t Lower(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c == 0x401)
        return 0x451;
    return c;
}

// Drops each '&' that has a character after it and keeps that character, so "&&" leaves one '&'
// and a lone '&' at the end stays. mnemonicAt may be null; otherwise it gets an index into the
// returned string, not into the caption: "Save &as" gives "Save as" and 5. The first marked letter
// wins, and -1 means there is none.
std::wstring Plain(const std::wstring& caption, int* mnemonicAt)
{
    std::wstring out;
    if (mnemonicAt)
        *mnemonicAt = -1;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != L'&' && mnemonicAt && *mnemonicAt < 0)
                *mnemonicAt = static_cast<int>(out.size());
        }
        out += caption[i];
    }
    return out;
}

std::vector<std::wstring> Wrap(const std::wstring& text, int width, bool wrap)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // The <= gives an empty text one empty line, and a text that ends in a newline an empty last
    // line.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const std::wstring shown = Showable(line);
        // The width is measured on the Showable form, since a control character takes more cells
        // than one. A line that fits is stored as it came; one that must be broken is stored in
        // pieces of the shown form.
        if (!wrap || width <= 0 || static_cast<int>(shown.size()) <= width) {
            lines.push_back(line);
        } else {
            std::wstring rest = shown;
            while (static_cast<int>(rest.size()) > width) {
                // The search starts at index width, so a space right after a full line counts: at
                // width 5 "hello world" becomes "hello" and "world". With no space to cut at, or
                // only one at index 0, the word is split at width. The cut is at least 1, so rest
                // shrinks on every pass and the loop ends.
                std::size_t cut = rest.rfind(L' ', static_cast<std::size_t>(width));
                if (cut == std::wstring::npos || cut == 0)
                    cut = static_cast<std::size_t>(width);
                lines.push_back(rest.substr(0, cut));
                rest = rest.substr(cut < rest.size() && rest[cut] == L' ' ? cut + 1 : cut);
            }
            lines.push_back(rest);
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace detail

void SetDisplayName(std::string name) { g_displayName = std::move(name); }

// ---- the list box -----------------------------------------------------------------------

void ListBox::ResetContent()
{
    raw_.clear();
    selected_.clear();
    selCount_ = 0;
    // -1 stands for no current entry; MoveTo, FindNext and DeleteRows rely on it.
    current_ = anchor_ = -1;
    top_ = 0;
}

void ListBox::AddStrings(std::vector<std::string> texts)
{
    if (texts.empty())
        return;
    if (raw_.empty()) {
        raw_ = std::move(texts);  // a first fill (32000 names, say) moves nothing
    } else {
        raw_.reserve(raw_.size() + texts.size());
        for (auto& t : texts)
            raw_.push_back(std::move(t));
    }
    // The whole list is sorted again after each addition, and the sort is stable: names that
    // compare equal stay in the order they were added.
    if (sorted_) {
        // Selections are not kept over a sort; the lists that sort are filled once.
        std::stable_sort(raw_.begin(), raw_.end(), [](const std::string& a, const std::string& b) {
            return CompareFoldingAscii(a, b) < 0;
        });
        selected_.clear();
        selCount_ = 0;
    }
}

std::string ListBox::Text(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    return raw_[static_cast<std::size_t>(row)];
}

// Rows come out in ascending order. The scan stops once selCount_ marks are found, so the count
// must match the marks in selected_ or rows would be missing from the result.
std::vector<int> ListBox::SelItems() const
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(selCount_));
    for (std::size_t i = 0; i < selected_.size() && static_cast<int>(rows.size()) < selCount_;
         ++i) {
        if (selected_[i])
            rows.push_back(static_cast<int>(i));
    }
    return rows;
}

// Marking needs a row inside the list, which MoveTo and Toggle check first: selected_ grows only
// to the length of raw_. Unmarking a row beyond selected_ has nothing to do, as such a row counts
// as not marked.
void ListBox::Select(int row, bool on)
{
    const auto at = static_cast<std::size_t>(row);
    if (at >= selected_.size()) {
        if (!on)
            return;
        selected_.resize(raw_.size(), 0);
    }
    char& s = selected_[at];
    // The count moves only when the mark really changes, so marking a row twice counts it once.
    if ((s != 0) != on) {
        s = on ? 1 : 0;
        selCount_ += on ? 1 : -1;
    }
}

void ListBox::ClearSelection()
{
    if (selCount_ == 0)
        return;
    std::fill(selected_.begin(), selected_.end(), 0);
    selCount_ = 0;
}

void ListBox::SetCurSel(int row)
{
    // Every list of these windows takes several selections: making an entry current
    // leaves the selection as the user made it, so no Delete takes what nobody chose.
    if (row < 0 || row >= Count()) {
        current_ = anchor_ = -1;
        return;
    }
    current_ = anchor_ = row;
    // SettleFocus reads this flag before the next draw and moves the window's focus here.
    // MoveCurrent leaves the flag alone.
    WantsFocus = true;
}

int ListBox::FindStringExact(std::string_view text) const
{
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        if (EqualsFoldingAscii(raw_[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

int ListBox::FindStringSameBytes(std::string_view text) const
{
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        if (raw_[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

void ListBox::DeleteRows(const std::vector<int>& rows)
{
    if (rows.empty())
        return;
    // One flag for each row makes the order of rows irrelevant and lets a duplicate count once;
    // numbers outside the list are skipped.
    std::vector<char> gone(raw_.size(), 0);
    for (int r : rows) {
        if (r >= 0 && r < Count())
            gone[static_cast<std::size_t>(r)] = 1;
    }
    int before = 0;  // deleted rows above the current one
    const bool marks = !selected_.empty();
    // Strings added after the first mark leave selected_ shorter than raw_; it is brought to the
    // same length so that both can be closed up with the same indices.
    if (marks)
        selected_.resize(raw_.size(), 0);
    std::size_t out = 0;
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        if (gone[i]) {
            if (static_cast<int>(i) < current_)
                ++before;
            if (marks && selected_[i])
                --selCount_;
            continue;
        }
        // Rows before the first deleted one stay where they are: a string moved onto
        // itself would be left empty.
        if (out != i) {
            raw_[out] = std::move(raw_[i]);
            if (marks)
                selected_[out] = selected_[i];
        }
        ++out;
    }
    raw_.resize(out);
    if (marks)
        selected_.resize(out);
    if (current_ >= 0) {
        // With 8 rows, current 5, and rows 1 and 5 deleted, before is 1 and the new current is 4:
        // the entry that was row 6. When the tail goes, the last remaining row is taken, and an
        // emptied list gives -1.
        current_ = std::min(current_ - before, Count() - 1);
        anchor_ = current_;
    }
    // Nothing stays selected, so that a second Delete press finds nothing to delete.
    ClearSelection();
}

void ListBox::MoveTo(int row, bool extend)
{
    if (Count() == 0)
        return;
    row = std::clamp(row, 0, Count() - 1);
    if (extend) {
        // As in the two-panel file managers: Shift marks what the move passes over.
        const int from = current_ < 0 ? row : current_;
        // Both ends are included and the direction does not matter: from 5 to 3 marks 3, 4 and 5.
        // With no current entry only row itself is marked.
        for (int r = std::min(from, row); r <= std::max(from, row); ++r)
            Select(r, true);
    }
    current_ = anchor_ = row;
}

namespace {

std::wstring Folded(std::wstring text)
{
    for (wchar_t& c : text)
        c = detail::Lower(c);
    return text;
}

}  // namespace

bool ListBox::TypeAhead(wchar_t ch)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - typedAt_ > std::chrono::seconds(1))
        typed_.clear();
    typedAt_ = now;
    // The longer text replaces typed_ only when an entry matches. After "ab", a letter that leads
    // nowhere is dropped and "ab" stays to build on, though the one-second wait starts afresh.
    // Each search begins at the first row, not at the current one.
    const std::wstring typed = typed_ + detail::Lower(ch);
    for (int i = 0; i < Count(); ++i) {
        if (Folded(FromFileName(raw_[static_cast<std::size_t>(i)])).starts_with(typed)) {
            typed_ = typed;
            current_ = anchor_ = i;
            return true;
        }
    }
    return false;
}

bool ListBox::FindNext(const std::wstring& text)
{
    const int n = Count();
    if (n == 0 || text.empty())
        return false;
    const std::wstring wanted = Folded(text);
    for (int k = 1; k <= n; ++k) {
        // Starts one past the current entry and wraps: with 5 rows and current 3 the order is 4,
        // 0, 1, 2, 3, so the current entry is tried last. With current -1 the first row tried is
        // 0.
        const int i = (std::max(current_, -1) + k + n) % n;
        if (Folded(FromFileName(raw_[static_cast<std::size_t>(i)])).find(wanted) !=
            std::wstring::npos) {
            current_ = anchor_ = i;
            return true;
        }
    }
    return false;
}

void ListBox::Toggle(int row)
{
    if (row < 0 || row >= Count())
        return;
    Select(row, !IsSelected(row));
    current_ = anchor_ = row;
}

void ListBox::MoveCurrent(int row)
{
    // Only -1 clears the current entry; any other row outside the list is ignored, whereas
    // SetCurSel clears on every such row.
    if (row == -1)
        current_ = anchor_ = -1;
    else if (row >= 0 && row < Count())
        current_ = anchor_ = row;
}

void ListBox::ScrollBy(int rows, int shown)
{
    top_ = std::clamp(top_ + rows, 0, std::max(0, Count() - shown));
}

// DrawList calls this on each draw with the rows it has. top_ moves just far enough: with 10 rows
// shown, top_ 3 and current 25, it becomes 16, and 25 is the last row shown. The closing clamp
// also brings top_ back after DeleteRows, which shortens the list without touching it.
void ListBox::KeepInView(int shown)
{
    if (shown <= 0)
        return;
    if (current_ >= 0) {
        if (current_ < top_)
            top_ = current_;
        else if (current_ >= top_ + shown)
            top_ = current_ - shown + 1;
    }
    top_ = std::clamp(top_, 0, std::max(0, Count() - shown));
}

// ---- controls -------------------------------------------------------------------------

bool Control::Focusable() const
{
    switch (Kind) {
        case ControlKind::Label:
        case ControlKind::ProgressBar:
        case ControlKind::UpDown: return false;
        default: return true;
    }
}

wchar_t Control::Mnemonic() const
{
    int at = -1;
    const std::wstring plain = detail::Plain(Text, &at);
    // Folded to small letters, so the key compared with it must be folded too; 0 means the caption
    // marks no letter.
    return at >= 0 ? detail::Lower(plain[static_cast<std::size_t>(at)]) : 0;
}

// ---- the window -----------------------------------------------------------------------

Dialog::Dialog(const windows::DialogTemplate& t) : template_(t)
{
    controls_.reserve(t.Controls.size());
    for (const auto& ct : t.Controls) {
        Control c;
        // The control points into the template, and template_ is a reference to it, so the
        // template must outlive the window.
        c.Template = &ct;
        c.Id = ct.Id;
        c.Kind = ct.Kind;
        c.Style = ct.Style;
        c.Text = FromCp1251(ct.Caption);
        c.TabStop = (ct.Style & Style::TabStop) != 0;
        if (c.Kind == ControlKind::ListBox)
            c.List = std::make_unique<ListBox>((ct.Style & Style::Sorted) != 0);
        controls_.push_back(std::move(c));
    }
    // tabOrder_ holds positions in controls_, at first in template order. Those positions, and the
    // pointers Find returns, stay good only while controls_ is neither reordered nor resized.
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].TabStop)
            tabOrder_.push_back(static_cast<int>(i));
    }
    title_ = FromCp1251(t.Title);
}

Dialog::~Dialog() = default;

Control* Dialog::Find(int id)
{
    for (Control& c : controls_) {
        // Controls without an id share kNoId, so asking for it finds none of them. An up-down with
        // no buddy set relies on this.
        if (c.Id == id && id != windows::kNoId)
            return &c;
    }
    return nullptr;
}

const Control* Dialog::Find(int id) const { return const_cast<Dialog*>(this)->Find(id); }

void Dialog::SetTabOrder(const std::vector<int>& ids)
{
    // The new order replaces the template's: a control left out is no longer in it even if it has
    // TabStop, and an id that no control has is skipped.
    tabOrder_.clear();
    for (int id : ids) {
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            if (controls_[i].Id == id)
                tabOrder_.push_back(static_cast<int>(i));
        }
    }
}

void Dialog::SetBuddy(int upDown, int edit)
{
    if (Control* u = Find(upDown))
        u->Buddy = edit;
}

int Dialog::UpDownPosition(int upDown)
{
    Control* u = Find(upDown);
    if (!u)
        return 0;
    if (const Control* b = Find(u->Buddy)) {
        int typed = 0;
        // Low may be the larger of the two, so the range is ordered first. A text that is no
        // number or lies outside the range leaves Pos as it was: with 0 to 100, "250" keeps the
        // old position and "42" becomes the new one.
        const int low = std::min(u->Low, u->High), high = std::max(u->Low, u->High);
        if (ParseInt(b->Text, typed) && typed >= low && typed <= high)
            u->Pos = typed;
    }
    return u->Pos;
}

void Dialog::StepUpDown(int upDown, int step)
{
    Control* u = Find(upDown);
    if (!u)
        return;
    int position = UpDownPosition(upDown);
    // The position is read from the buddy's text first, so a step starts from what the user typed.
    // The view gets it by reference and may change it before WrapStep applies the step.
    OnUpDownStep(upDown, position, step);
    u->Pos = windows::WrapStep(u->Low, u->High, position, step);
    if (Control* b = Find(u->Buddy)) {
        b->Text = std::to_wstring(u->Pos);
        b->Cursor = static_cast<int>(b->Text.size());
    }
}

void Dialog::SetItemText(int id, std::string_view text, TextKind kind)
{
    Control* c = Find(id);
    if (!c)
        return;
    c->Text = kind == TextKind::FileName ? FromFileName(text) : FromCp1251(text);
    if (c->Kind == ControlKind::Edit) {
        c->Cursor = 0;
        c->Scroll = 0;
    }
}

std::string Dialog::ItemText(int id, TextKind kind) const
{
    const Control* c = Find(id);
    if (!c)
        return {};
    // The selected item goes back as its stored bytes, with no conversion, so kind has no effect
    // on a drop-down list.
    if (c->Kind == ControlKind::ComboDropList) {
        if (c->Selection < 0 || c->Selection >= static_cast<int>(c->Items.size()))
            return {};
        return c->Items[static_cast<std::size_t>(c->Selection)];
    }
    return kind == TextKind::FileName ? ToFileName(c->Text) : ToCp1251(c->Text);
}

void Dialog::SetTitle(std::string_view text, TextKind kind)
{
    title_ = kind == TextKind::FileName ? FromFileName(text) : FromCp1251(text);
}

void Dialog::EndModal(Outcome outcome)
{
    // Only notes the result; RunModal sees ended_ after the current key's handler has returned, so
    // code after this call still runs.
    ended_ = true;
    outcome_ = outcome;
}

void Dialog::SettleFocus()
{
    if (focus_ < 0 && !tabOrder_.empty())
        focus_ = tabOrder_.front();
    for (Control& c : controls_) {
        if (c.List && c.List->WantsFocus) {
            // Cleared as it is served, or every later draw would pull the focus back to this list.
            c.List->WantsFocus = false;
            SetFocusIndex(static_cast<int>(&c - controls_.data()));
        }
    }
}

void Dialog::DrawBeforeRun()
{
    SettleFocus();
    Draw();
}

Outcome Dialog::RunModal()
{
    if (Terminal::QuitRequested())
        return Outcome::Cancel;
    // Reset here so that the same window can be run again after it has ended.
    ended_ = false;
    g_running.push_back(this);
    while (!ended_) {
        SettleFocus();
        Draw();
        const Key key = Screen().ReadKey();
        if (key.Kind == KeyKind::Quit) {
            EndModal(Outcome::Cancel);
            // Leaves by break rather than return, so that the window is still taken off g_running
            // below.
            break;
        }
        if (detail::TooSmall()) {
            // Nothing to act on is shown: wait for a resize, or end the program.
            if (key.Kind == KeyKind::Function && key.Code == kEscape)
                Terminal::RequestQuit();
            continue;
        }
        if (key.Kind == KeyKind::Mouse)
            HandleMouse(key.Mouse);
        else if (key.Kind == KeyKind::Char || key.Kind == KeyKind::Function)
            HandleKey(key);
    }
    g_running.pop_back();
    return outcome_;
}

// ---- message boxes -----------------------------------------------------------------------

void Dialog::ShowMessage(std::string_view textCp1251, windows::MessageIcon icon)
{
    ShowMessageText(FromCp1251(textCp1251), icon);
}

void Dialog::ShowComposedMessage(const windows::MessageParts& parts, windows::MessageIcon icon)
{
    ShowMessageText(FromMessageParts(parts), icon);
}

void Dialog::ShowMessageText(const std::wstring& text, windows::MessageIcon icon)
{
    const std::wstring caption = FromFileName(g_displayName);
    const bool error = icon == windows::MessageIcon::Error;
    const std::wstring mark = error ? L"(X) " : L"(!) ";
    // The box runs its own key loop inside the caller's. Drawing the owner and the box again after
    // each key lets both follow a resize; keys that mean nothing here just go round again.
    while (!Terminal::QuitRequested()) {
        Draw();
        if (!detail::TooSmall())
            detail::DrawMessageBox(caption, mark + text, error);
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit)
            return;
        // Ctrl+L repaints the screen and keeps the box open.
        if (k.Kind == KeyKind::Char && k.Char == L'\x0c') {
            Terminal::Repaint();
            continue;
        }
        // Enter may arrive as the function key KEY_ENTER or as a plain carriage return or newline,
        // so both forms are accepted.
        if (k.Kind == KeyKind::Function && (k.Code == kEscape || k.Code == KEY_ENTER))
            return;
        if (k.Kind == KeyKind::Char &&
            (k.Char == L'\r' || k.Char == L'\n' || k.Char == L' ' || detail::Lower(k.Char) == L'o'))
            return;
        if (k.Kind == KeyKind::Mouse && k.Mouse.Click)
            return;
    }
}

bool Dialog::AskYesNo(std::string_view questionCp1251, std::string_view yesCp1251,
                      std::string_view noCp1251)
{
    const std::wstring text = L"(?) " + FromCp1251(questionCp1251);
    const std::wstring caption = FromFileName(g_displayName);
    const std::vector<std::wstring> buttons{FromCp1251(yesCp1251), FromCp1251(noCp1251)};
    const auto initial = [&buttons](std::size_t i) {
        // An empty caption has no first letter to read, so it yields a null character.
        return buttons[i].empty() ? L'\0' : detail::Lower(buttons[i][0]);
    };
    int focused = 1;
    while (!Terminal::QuitRequested()) {
        Draw();
        if (!detail::TooSmall())
            detail::DrawMessageBox(caption, text, false, buttons, focused);
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit)
            return false;
        if (k.Kind == KeyKind::Function) {
            if (k.Code == kEscape)
                return false;
            if (k.Code == KEY_ENTER)
                return focused == 0;
            // With two buttons either arrow, Tab or Shift+Tab comes to the same thing: 1 - focused
            // swaps 0 (yes) and 1 (no).
            if (k.Code == KEY_LEFT || k.Code == KEY_RIGHT || k.Code == KEY_BTAB)
                focused = 1 - focused;
            continue;
        }
        if (k.Kind == KeyKind::Char) {
            const wchar_t c = detail::Lower(k.Char);
            if (c == L'\r' || c == L'\n')
                return focused == 0;
            if (c == L'\t')
                focused = 1 - focused;
            else if (c == initial(0) || c == L'y')
                return true;
            else if (c == initial(1) || c == L'n')
                return false;
        }
    }
    return false;
}

}  // namespace brindle::tui

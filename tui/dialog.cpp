#include "tui/dialog.h"

#include <algorithm>
#include <curses.h>

#include "base/text.h"
#include "tui/text.h"

namespace brindle::tui {
namespace {

namespace Style = windows::Style;

std::string g_displayName = "brindle-tui";
// The windows running, the top one last: only that one is drawn.
std::vector<Dialog*> g_running;

constexpr int kMinColumns = 40;
constexpr int kMinLines = 12;

bool TooSmall() { return COLS < kMinColumns || LINES < kMinLines; }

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

// The caption without its '&' marks, and the position of the underlined letter.
std::wstring Plain(const std::wstring& caption, int* mnemonicAt = nullptr)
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

void Put(int y, int x, const std::wstring& shown, int width, int attr, int clipLeft, int clipRight)
{
    if (width <= 0 || y < 0 || y >= LINES)
        return;
    const std::wstring text = Showable(shown);
    attron(attr);
    for (int i = 0; i < width; ++i) {
        const int cx = x + i;
        if (cx < clipLeft || cx >= clipRight)
            continue;
        const wchar_t ch =
            i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : L' ';
        const wchar_t one[2] = {ch, 0};
        mvaddnwstr(y, cx, one, 1);
    }
    attroff(attr);
}

// Wraps text at width, at a blank where there is one.
std::vector<std::wstring> Wrap(const std::wstring& text, int width, bool wrap)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        const std::wstring shown = Showable(line);
        if (!wrap || width <= 0 || static_cast<int>(shown.size()) <= width) {
            lines.push_back(line);
        } else {
            std::wstring rest = shown;
            while (static_cast<int>(rest.size()) > width) {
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
        v = v * 10 + (text[i] - L'0');
        if (v > 2147483647LL)
            return false;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
}

}  // namespace

void SetDisplayName(std::string name) { g_displayName = std::move(name); }

// ---- the list box -----------------------------------------------------------------------

void ListBox::ResetContent()
{
    raw_.clear();
    selected_.clear();
    selCount_ = 0;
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
    if (sorted_) {
        // Selections are not kept over a sort; the lists that sort are filled once.
        std::stable_sort(raw_.begin(), raw_.end(), [](const std::string& a, const std::string& b) {
            return CompareFoldingAscii(a, b) < 0;
        });
        std::fill(selected_.begin(), selected_.end(), 0);
        selCount_ = 0;
    }
    selected_.resize(raw_.size(), 0);
}

std::string ListBox::Text(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    return raw_[static_cast<std::size_t>(row)];
}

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

void ListBox::Select(int row, bool on)
{
    char& s = selected_[static_cast<std::size_t>(row)];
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
    std::vector<char> gone(raw_.size(), 0);
    for (int r : rows) {
        if (r >= 0 && r < Count())
            gone[static_cast<std::size_t>(r)] = 1;
    }
    int before = 0;  // deleted rows above the current one
    std::size_t out = 0;
    for (std::size_t i = 0; i < raw_.size(); ++i) {
        if (gone[i]) {
            if (static_cast<int>(i) < current_)
                ++before;
            if (selected_[i])
                --selCount_;
            continue;
        }
        // Rows before the first deleted one stay where they are: a string moved onto
        // itself would be left empty.
        if (out != i) {
            raw_[out] = std::move(raw_[i]);
            selected_[out] = selected_[i];
        }
        ++out;
    }
    raw_.resize(out);
    selected_.resize(out);
    if (current_ >= 0) {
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
    if (extend && anchor_ >= 0) {
        ClearSelection();
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r)
            Select(r, true);
        current_ = row;
        return;
    }
    ClearSelection();
    Select(row, true);
    current_ = anchor_ = row;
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
    if (row == -1)
        current_ = anchor_ = -1;
    else if (row >= 0 && row < Count())
        current_ = anchor_ = row;
}

void ListBox::ScrollBy(int rows, int shown)
{
    top_ = std::clamp(top_ + rows, 0, std::max(0, Count() - shown));
}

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
    const std::wstring plain = Plain(Text, &at);
    return at >= 0 ? Lower(plain[static_cast<std::size_t>(at)]) : 0;
}

// ---- the window -----------------------------------------------------------------------

Dialog::Dialog(const windows::DialogTemplate& t) : template_(t)
{
    controls_.reserve(t.Controls.size());
    for (const auto& ct : t.Controls) {
        Control c;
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
        if (c.Id == id && id != windows::kNoId)
            return &c;
    }
    return nullptr;
}

const Control* Dialog::Find(int id) const { return const_cast<Dialog*>(this)->Find(id); }

void Dialog::SetTabOrder(const std::vector<int>& ids)
{
    tabOrder_.clear();
    for (int id : ids) {
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            if (controls_[i].Id == id)
                tabOrder_.push_back(static_cast<int>(i));
        }
    }
}

void Dialog::Focus(int id)
{
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].Id == id)
            SetFocusIndex(static_cast<int>(i));
    }
}

void Dialog::SetFocusIndex(int index)
{
    if (index == focus_)
        return;
    const int left = focus_;
    focus_ = index;
    if (left >= 0 && controls_[static_cast<std::size_t>(left)].Kind == ControlKind::Edit)
        OnFocusLeft(controls_[static_cast<std::size_t>(left)].Id);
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
    ended_ = true;
    outcome_ = outcome;
}

Outcome Dialog::RunModal()
{
    if (Terminal::QuitRequested())
        return Outcome::Cancel;
    ended_ = false;
    if (focus_ < 0 && !tabOrder_.empty())
        focus_ = tabOrder_.front();
    g_running.push_back(this);
    while (!ended_) {
        for (Control& c : controls_) {
            if (c.List && c.List->WantsFocus) {
                c.List->WantsFocus = false;
                SetFocusIndex(static_cast<int>(&c - controls_.data()));
            }
        }
        Draw();
        const Key key = Screen().ReadKey();
        if (key.Kind == KeyKind::Quit) {
            EndModal(Outcome::Cancel);
            break;
        }
        if (TooSmall())
            continue;  // wait for a resize; nothing to act on is shown
        if (key.Kind == KeyKind::Mouse)
            HandleMouse(key.Mouse);
        else if (key.Kind == KeyKind::Char || key.Kind == KeyKind::Function)
            HandleKey(key);
    }
    g_running.pop_back();
    return outcome_;
}

// ---- layout and drawing ------------------------------------------------------------------

void Dialog::Layout()
{
    std::vector<Span> xs, ys;
    xs.reserve(controls_.size());
    ys.reserve(controls_.size());
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const Control& c = controls_[i];
        const auto& t = *c.Template;
        int h = t.H;
        // A control that runs a little into one below it (the list into the progress
        // bar) ends where that one starts.
        for (const auto& o : template_.Controls) {
            if (&o == &t)
                continue;
            const bool acrossX = o.X < t.X + t.W && t.X < o.X + o.W;
            if (acrossX && o.Y > t.Y && o.Y < t.Y + h && t.Y + h - o.Y < 8)
                h = o.Y - t.Y;
        }
        Span x{t.X, t.W};
        Span y{t.Y, h};
        const bool multiLine = c.Kind == ControlKind::Edit && c.Has(Style::MultiLine);
        switch (c.Kind) {
            case ControlKind::ListBox:
                x.Elastic = y.Elastic = true;
                y.MinCells = 3;
                break;
            case ControlKind::Edit:
                x.Elastic = true;
                x.MinCells = 4;
                if (multiLine) {
                    y.Elastic = true;
                    y.MinCells = 2;
                } else {
                    y.FixedCells = 1;
                }
                break;
            case ControlKind::ProgressBar:
                x.Elastic = true;
                y.FixedCells = 1;
                break;
            case ControlKind::ComboDropList:
                x.MinCells = 6;
                y.Length = 12;
                y.FixedCells = 1;
                break;
            case ControlKind::PushButton:
            case ControlKind::DefPushButton:
            case ControlKind::CheckPush:
            case ControlKind::RadioPush: {
                y.FixedCells = 1;
                const int extra =
                    c.Kind == ControlKind::CheckPush || c.Kind == ControlKind::RadioPush ? 4 : 2;
                x.MinCells = static_cast<int>(Plain(c.Text).size()) + extra;
                break;
            }
            case ControlKind::UpDown:
                y.FixedCells = 1;
                x.FixedCells = 2;
                break;
            case ControlKind::Label: {
                const bool framed = c.Has(Style::Sunken) || c.Has(Style::Border);
                if (t.H <= 16)
                    y.FixedCells = 1;
                const int len = static_cast<int>(Plain(c.Text).size());
                if (t.W >= 100)
                    x.Elastic = true;
                else
                    x.MinCells = std::max(1, std::min(len, 24));
                (void)framed;
                break;
            }
        }
        xs.push_back(x);
        ys.push_back(y);
    }
    // The room a larger terminal gives goes to the largest list or multi-line field,
    // at its far edge.
    int stretchX = -1, stretchY = -1, largest = 0;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const Control& c = controls_[i];
        const bool grows = c.Kind == ControlKind::ListBox ||
                           (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine));
        const int area = c.Template->W * ys[i].Length;
        if (grows && area > largest) {
            largest = area;
            stretchX = xs[i].Start + xs[i].Length;
            stretchY = ys[i].Start + ys[i].Length;
        }
    }
    int w = 0, h = 0;
    const auto cx = PlaceAxis(template_.Width, xs, 4, std::max(1, COLS - 2), stretchX, w);
    const auto cy = PlaceAxis(template_.Height, ys, 8, std::max(1, LINES - 2), stretchY, h);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        controls_[i].X = cx[i].Start;
        controls_[i].W = cx[i].Length;
        controls_[i].Y = cy[i].Start;
        controls_[i].H = cy[i].Length;
    }
    width_ = std::min(w, COLS - 2);
    height_ = std::min(h, LINES - 2);
    left_ = std::max(0, (COLS - width_ - 2) / 2);
    top_ = std::max(0, (LINES - height_ - 2) / 2);
    // Scrolled so that the focused control is in view when the window does not fit.
    scrollX_ = scrollY_ = 0;
    if (focus_ >= 0) {
        const Control& f = controls_[static_cast<std::size_t>(focus_)];
        if (f.Y + std::min(f.H, height_) > height_)
            scrollY_ = f.Y + std::min(f.H, height_) - height_;
        if (f.X + std::min(f.W, width_) > width_)
            scrollX_ = f.X + std::min(f.W, width_) - width_;
    }
}

int Dialog::ListRows(const Control& c) const { return std::max(1, c.H); }

std::vector<std::wstring> Dialog::Lines(const Control& c) const
{
    return Wrap(c.Text, c.W - 1, true);
}

void Dialog::Draw()
{
    erase();
    cursorY_ = cursorX_ = -1;
    if (TooSmall()) {
        const std::wstring msg = L"Terminal too small: " + std::to_wstring(COLS) + L"x" +
                                 std::to_wstring(LINES) + L", needs 40x12";
        Put(0, 0, msg, std::min(COLS, static_cast<int>(msg.size())), A_BOLD, 0, COLS);
        curs_set(0);
        refresh();
        return;
    }
    // A message box stands over its owner: the owner is drawn beneath it.
    Layout();
    const int frameAttr = Screen().Attr(Look::Frame);
    attron(frameAttr);
    mvaddch(top_, left_, ACS_ULCORNER);
    mvhline(top_, left_ + 1, ACS_HLINE, width_);
    mvaddch(top_, left_ + width_ + 1, ACS_URCORNER);
    mvvline(top_ + 1, left_, ACS_VLINE, height_);
    mvvline(top_ + 1, left_ + width_ + 1, ACS_VLINE, height_);
    mvaddch(top_ + height_ + 1, left_, ACS_LLCORNER);
    mvhline(top_ + height_ + 1, left_ + 1, ACS_HLINE, width_);
    mvaddch(top_ + height_ + 1, left_ + width_ + 1, ACS_LRCORNER);
    attroff(frameAttr);
    std::wstring title = L" " + title_ + L" ";
    if (static_cast<int>(title.size()) > width_)
        title = title.substr(0, static_cast<std::size_t>(std::max(0, width_)));
    const int tx = left_ + 1 + std::max(0, (width_ - static_cast<int>(title.size())) / 2);
    Put(top_, tx, title, static_cast<int>(title.size()), Screen().Attr(Look::Title), 0, COLS);

    const int ox = left_ + 1 - scrollX_;
    const int oy = top_ + 1 - scrollY_;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        DrawControl(controls_[i], static_cast<int>(i) == focus_, ox, oy);
    if (cursorY_ >= 0) {
        curs_set(1);
        move(cursorY_, cursorX_);
    } else {
        curs_set(0);
        move(LINES - 1, COLS - 1);
    }
    refresh();
}

void Dialog::DrawControl(const Control& c, bool focused, int ox, int oy)
{
    const int clipL = left_ + 1, clipR = left_ + 1 + width_;
    const int clipT = top_ + 1, clipB = top_ + 1 + height_;
    const auto row = [&](int r) { return oy + c.Y + r; };
    const auto visible = [&](int r) { return row(r) >= clipT && row(r) < clipB; };
    const Terminal& term = Screen();
    switch (c.Kind) {
        case ControlKind::Label: {
            const bool framed =
                (c.Has(Style::Sunken) || c.Has(Style::Border)) && c.Template->H <= 16;
            const int attr = framed ? term.Attr(Look::Field) : term.Attr(Look::Normal);
            std::vector<std::wstring> lines;
            const std::wstring plain = Plain(c.Text);
            if (c.H <= 1 || c.Has(Style::NoWrap))
                lines.push_back(plain);
            else
                lines = Wrap(plain, c.W, true);
            for (int r = 0; r < c.H; ++r) {
                if (!visible(r))
                    continue;
                std::wstring line =
                    r < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r)] : L"";
                if (static_cast<int>(line.size()) > c.W && c.Has(Style::NoWrap) && c.W > 1) {
                    // A path keeps its own name in view: its start gives way.
                    line = L"<" + line.substr(line.size() - static_cast<std::size_t>(c.W - 1));
                }
                int pad = 0;
                if (c.Has(Style::Centered) && static_cast<int>(line.size()) < c.W)
                    pad = (c.W - static_cast<int>(line.size())) / 2;
                if (framed)
                    Put(row(r), ox + c.X, L"", c.W, attr, clipL, clipR);
                Put(row(r), ox + c.X + pad, line,
                    std::min(c.W - pad, static_cast<int>(line.size())), attr, clipL,
                    std::min(clipR, ox + c.X + c.W));
            }
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckPush:
        case ControlKind::RadioPush: {
            if (!visible(0))
                break;
            int at = -1;
            std::wstring plain = Plain(c.Text, &at);
            std::wstring shown;
            int offset = 0;
            if (c.Kind == ControlKind::CheckPush) {
                shown = (c.Checked ? L"[x] " : L"[ ] ") + plain;
                offset = 4;
            } else if (c.Kind == ControlKind::RadioPush) {
                shown = (c.Checked ? L"(*) " : L"( ) ") + plain;
                offset = 4;
            } else if (static_cast<int>(plain.size()) + 2 <= c.W) {
                shown = L"[" + plain + L"]";
                offset = 1;
            } else {
                shown = plain;
            }
            const int len = std::min(c.W, static_cast<int>(shown.size()));
            const int pad = std::max(0, (c.W - len) / 2);
            int attr = focused ? term.Attr(Look::Focus) : term.Attr(Look::Normal);
            if (c.Kind == ControlKind::DefPushButton)
                attr |= term.Attr(Look::Default);
            Put(row(0), ox + c.X + pad, shown, len, attr, clipL, clipR);
            if (at >= 0 && offset + at < len) {
                const std::wstring letter(1, plain[static_cast<std::size_t>(at)]);
                Put(row(0), ox + c.X + pad + offset + at, letter, 1, attr | A_UNDERLINE, clipL,
                    clipR);
            }
            if (focused && visible(0)) {
                cursorY_ = -1;
            }
            break;
        }
        case ControlKind::ProgressBar: {
            if (!visible(0))
                break;
            const int filled = c.W * std::clamp(c.Progress, 0, 100) / 100;
            Put(row(0), ox + c.X, std::wstring(static_cast<std::size_t>(filled), L' '), filled,
                A_REVERSE, clipL, clipR);
            break;
        }
        case ControlKind::ComboDropList: {
            if (!visible(0))
                break;
            std::wstring text;
            if (c.Selection >= 0 && c.Selection < static_cast<int>(c.Items.size()))
                text = FromCp1251(c.Items[static_cast<std::size_t>(c.Selection)]);
            const int attr = focused ? term.Attr(Look::Focus) : term.Attr(Look::Field);
            Put(row(0), ox + c.X, text, c.W - 1, attr, clipL, clipR);
            Put(row(0), ox + c.X + c.W - 1, L"v", 1, attr, clipL, clipR);
            break;
        }
        case ControlKind::UpDown: {
            if (visible(0))
                Put(row(0), ox + c.X, L"-+", std::min(2, c.W), term.Attr(Look::Normal), clipL,
                    clipR);
            break;
        }
        case ControlKind::Edit: {
            const int fieldAttr = term.Attr(Look::Field);
            if (!c.Has(Style::MultiLine)) {
                if (!visible(0))
                    break;
                const std::wstring shown = Showable(c.Text);
                const int scroll =
                    std::clamp(c.Scroll, 0, std::max(0, static_cast<int>(shown.size())));
                // A text selected whole shows so, as the selection of a dialog's edit does.
                const int textAttr =
                    focused && c.AllSelected ? fieldAttr | static_cast<int>(A_REVERSE) : fieldAttr;
                Put(row(0), ox + c.X, L"", c.W, fieldAttr, clipL, clipR);
                Put(row(0), ox + c.X, shown.substr(static_cast<std::size_t>(scroll)),
                    std::min(c.W, static_cast<int>(shown.size()) - scroll), textAttr, clipL, clipR);
                if (focused) {
                    cursorY_ = row(0);
                    // The caret form of a control byte takes two cells.
                    int cells = 0;
                    for (int i = 0; i < c.Cursor && i < static_cast<int>(c.Text.size()); ++i)
                        cells += (c.Text[static_cast<std::size_t>(i)] < 0x20 ||
                                  c.Text[static_cast<std::size_t>(i)] == 0x7F)
                                     ? 2
                                     : 1;
                    cursorX_ = std::clamp(ox + c.X + cells - scroll, clipL, clipR - 1);
                }
                break;
            }
            const std::vector<std::wstring> lines = Lines(c);
            const int first =
                std::clamp(c.Scroll, 0, std::max(0, static_cast<int>(lines.size()) - c.H));
            const bool centred = c.Has(Style::CenterLines);
            for (int r = 0; r < c.H; ++r) {
                if (!visible(r))
                    continue;
                const std::size_t li =
                    static_cast<std::size_t>(first) + static_cast<std::size_t>(r);
                std::wstring line = li < lines.size() ? Showable(lines[li]) : L"";
                int pad = 0;
                if (centred && static_cast<int>(line.size()) < c.W - 1)
                    pad = (c.W - 1 - static_cast<int>(line.size())) / 2;
                Put(row(r), ox + c.X, L"", c.W - 1, fieldAttr, clipL, clipR);
                Put(row(r), ox + c.X + pad, line,
                    std::min(c.W - 1 - pad, static_cast<int>(line.size())), fieldAttr, clipL,
                    clipR);
                // The scroll bar: where the rows shown stand in the whole text.
                wchar_t bar = L' ';
                if (static_cast<int>(lines.size()) > c.H) {
                    const int thumb =
                        first * (c.H - 1) / std::max(1, static_cast<int>(lines.size()) - c.H);
                    bar = r == thumb ? L'#' : L'|';
                }
                Put(row(r), ox + c.X + c.W - 1, std::wstring(1, bar), 1,
                    focused ? term.Attr(Look::Focus) : term.Attr(Look::Normal), clipL, clipR);
            }
            break;
        }
        case ControlKind::ListBox: {
            ListBox& list = *c.List;
            const int rows = ListRows(c);
            list.KeepInView(rows);
            const int count = list.Count();
            for (int r = 0; r < rows; ++r) {
                if (!visible(r))
                    continue;
                const int i = list.Top() + r;
                int attr = term.Attr(Look::Normal);
                std::wstring text;
                wchar_t mark = L' ';
                if (i < count) {
                    text = FromFileName(list.Text(i));
                    if (list.IsSelected(i))
                        attr = term.Attr(focused ? Look::SelectedFocus : Look::Selected);
                    if (i == list.CurSel() && focused)
                        mark = L'>';
                }
                Put(row(r), ox + c.X, std::wstring(1, mark), 1, attr, clipL, clipR);
                Put(row(r), ox + c.X + 1, text, c.W - 2, attr, clipL, clipR);
                wchar_t bar = L' ';
                if (count > rows) {
                    const int thumb = static_cast<int>(static_cast<long long>(list.Top()) *
                                                       (rows - 1) / std::max(1, count - rows));
                    bar = r == thumb ? L'#' : L'|';
                }
                Put(row(r), ox + c.X + c.W - 1, std::wstring(1, bar), 1, term.Attr(Look::Normal),
                    clipL, clipR);
                if (focused && i == list.CurSel()) {
                    cursorY_ = row(r);
                    cursorX_ = std::max(clipL, ox + c.X);
                }
            }
            break;
        }
    }
}

// ---- keys and the mouse ------------------------------------------------------------------

void Dialog::OnEnter()
{
    if (focus_ >= 0) {
        Control& f = controls_[static_cast<std::size_t>(focus_)];
        if (f.Kind == ControlKind::PushButton || f.Kind == ControlKind::DefPushButton) {
            Press(f);
            return;
        }
    }
    for (Control& c : controls_) {
        if (c.Kind == ControlKind::DefPushButton) {
            Press(c);
            return;
        }
    }
}

void Dialog::Press(Control& c)
{
    if (c.Kind == ControlKind::CheckPush && c.Has(Style::AutoCheck))
        c.Checked = !c.Checked;
    if (c.Kind == ControlKind::RadioPush && c.Has(Style::AutoCheck)) {
        // The run of radio buttons it stands in is one exclusive group.
        auto self = controls_.begin() + (&c - controls_.data());
        auto first = self, last = self;
        while (first != controls_.begin() && (first - 1)->Kind == ControlKind::RadioPush)
            --first;
        while (last + 1 != controls_.end() && (last + 1)->Kind == ControlKind::RadioPush)
            ++last;
        for (auto it = first; it <= last; ++it)
            it->Checked = it == self;
    }
    OnButton(c.Id);
}

void Dialog::MoveFocus(int direction)
{
    if (tabOrder_.empty())
        return;
    const auto it = std::find(tabOrder_.begin(), tabOrder_.end(), focus_);
    int at = it == tabOrder_.end() ? -1 : static_cast<int>(it - tabOrder_.begin());
    const int n = static_cast<int>(tabOrder_.size());
    at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
    SetFocusIndex(tabOrder_[static_cast<std::size_t>(at)]);
    // An edit reached by Tab has its whole text selected, as in a dialog: what is typed
    // then takes its place.
    Control& c = controls_[static_cast<std::size_t>(focus_)];
    if (c.Kind == ControlKind::Edit && !c.Has(Style::MultiLine)) {
        c.AllSelected = !c.Text.empty();
        c.Cursor = static_cast<int>(c.Text.size());
    }
}

bool Dialog::Mnemonic(wchar_t ch)
{
    const wchar_t lower = Lower(ch);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        if (c.Mnemonic() != lower || c.Mnemonic() == 0)
            continue;
        if (c.Kind == ControlKind::Label) {
            // A label's letter leads to the control after it.
            for (std::size_t k = i + 1; k < controls_.size(); ++k) {
                if (controls_[k].Focusable()) {
                    SetFocusIndex(static_cast<int>(k));
                    break;
                }
            }
            return true;
        }
        if (c.Kind == ControlKind::PushButton || c.Kind == ControlKind::DefPushButton ||
            c.Kind == ControlKind::CheckPush || c.Kind == ControlKind::RadioPush) {
            Press(c);
            return true;
        }
        SetFocusIndex(static_cast<int>(i));
        return true;
    }
    return false;
}

Control* Dialog::ScrollTarget()
{
    for (Control& c : controls_) {
        if (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine) && !c.TabStop)
            return &c;
    }
    return nullptr;
}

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
        if (y + n > LINES)
            y = std::max(0, top_ + 1 - scrollY_ + c.Y - n);
        for (int i = 0; i < n; ++i) {
            const int attr = i == pick ? Screen().Attr(Look::Focus) : Screen().Attr(Look::Field);
            Put(y + i, x, FromCp1251(c.Items[static_cast<std::size_t>(i)]), c.W, attr, 0, COLS);
        }
        curs_set(0);
        refresh();
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit || k.Kind == KeyKind::Resize)
            return;
        if (k.Kind == KeyKind::Mouse) {
            const int i = k.Mouse.Y - y;
            if ((k.Mouse.Click || k.Mouse.DoubleClick) && i >= 0 && i < n && k.Mouse.X >= x &&
                k.Mouse.X < x + c.W) {
                pick = i;
            } else if (k.Mouse.Click) {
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
        if (k.Kind == KeyKind::Function && k.Code != KEY_ENTER)
            continue;
        if (pick != c.Selection) {
            c.Selection = pick;
            OnComboChanged(c.Id);
        }
        return;
    }
}

bool Dialog::HandleControlKey(Control& c, const Key& key)
{
    const bool fn = key.Kind == KeyKind::Function;
    const int code = key.Code;
    switch (c.Kind) {
        case ControlKind::ListBox: {
            ListBox& list = *c.List;
            const int rows = ListRows(c);
            const int cur = list.CurSel();
            if (fn) {
                switch (code) {
                    case KEY_UP: list.MoveTo(cur < 0 ? 0 : cur - 1, false); return true;
                    case KEY_DOWN: list.MoveTo(cur < 0 ? 0 : cur + 1, false); return true;
                    case KEY_SR: list.MoveTo(cur < 0 ? 0 : cur - 1, true); return true;
                    case KEY_SF: list.MoveTo(cur < 0 ? 0 : cur + 1, true); return true;
                    case KEY_HOME: list.MoveTo(0, false); return true;
                    case KEY_END: list.MoveTo(list.Count() - 1, false); return true;
                    case KEY_SHOME: list.MoveTo(0, true); return true;
                    case KEY_SEND: list.MoveTo(list.Count() - 1, true); return true;
                    case KEY_PPAGE: list.MoveTo(std::max(0, cur) - (rows - 1), false); return true;
                    case KEY_NPAGE: list.MoveTo(std::max(0, cur) + (rows - 1), false); return true;
                    case KEY_SPREVIOUS:
                        list.MoveTo(std::max(0, cur) - (rows - 1), true);
                        return true;
                    case KEY_SNEXT: list.MoveTo(std::max(0, cur) + (rows - 1), true); return true;
                    case KEY_IC:
                        // As in the two-panel file managers: select and go on.
                        list.Toggle(cur < 0 ? 0 : cur);
                        if (list.CurSel() + 1 < list.Count())
                            list.MoveCurrent(list.CurSel() + 1);
                        return true;
                    default: return false;
                }
            }
            if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L' ') {
                list.Toggle(cur < 0 ? 0 : cur);
                return true;
            }
            return false;
        }
        case ControlKind::ComboDropList: {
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
                for (int i = 0; i < n; ++i) {
                    const std::wstring item = FromCp1251(c.Items[static_cast<std::size_t>(i)]);
                    if (!item.empty() && Lower(item[0]) == Lower(key.Char)) {
                        pick = i;
                        break;
                    }
                }
            } else {
                return false;
            }
            if (n > 0 && pick != c.Selection) {
                c.Selection = pick;
                OnComboChanged(c.Id);
            }
            return true;
        }
        case ControlKind::Edit: {
            const bool readOnly = c.Has(Style::ReadOnly);
            if (c.Has(Style::MultiLine)) {
                if (!fn)
                    return false;
                const int lines = static_cast<int>(Lines(c).size());
                const int last = std::max(0, lines - c.H);
                c.Scroll = std::clamp(c.Scroll, 0, last);
                switch (code) {
                    case KEY_UP: c.Scroll = std::max(0, c.Scroll - 1); return true;
                    case KEY_DOWN: c.Scroll = std::min(last, c.Scroll + 1); return true;
                    case KEY_PPAGE:
                        c.Scroll = std::max(0, c.Scroll - std::max(1, c.H - 1));
                        return true;
                    case KEY_NPAGE:
                        c.Scroll = std::min(last, c.Scroll + std::max(1, c.H - 1));
                        return true;
                    case KEY_HOME: c.Scroll = 0; return true;
                    case KEY_END: c.Scroll = last; return true;
                    default: return false;
                }
            }
            // A key that types or erases replaces a text selected whole; any other key
            // just ends the selection.
            const bool replacing = c.AllSelected && !readOnly;
            c.AllSelected = false;
            if (replacing && key.Kind == KeyKind::Char && !key.Alt &&
                (key.Char == 127 || key.Char == 8 ||
                 (key.Char >= L' ' &&
                  (!c.Has(Style::Number) || (key.Char >= L'0' && key.Char <= L'9'))))) {
                c.Text.clear();
                c.Cursor = 0;
                if (key.Char == 127 || key.Char == 8)
                    return true;
            } else if (replacing && fn && (code == KEY_BACKSPACE || code == KEY_DC)) {
                c.Text.clear();
                c.Cursor = 0;
                return true;
            }
            const int len = static_cast<int>(c.Text.size());
            c.Cursor = std::clamp(c.Cursor, 0, len);
            bool handled = true;
            if (fn) {
                switch (code) {
                    case KEY_LEFT: c.Cursor = std::max(0, c.Cursor - 1); break;
                    case KEY_RIGHT: c.Cursor = std::min(len, c.Cursor + 1); break;
                    case KEY_HOME: c.Cursor = 0; break;
                    case KEY_END: c.Cursor = len; break;
                    case KEY_BACKSPACE:
                        if (!readOnly && c.Cursor > 0)
                            c.Text.erase(static_cast<std::size_t>(--c.Cursor), 1);
                        break;
                    case KEY_DC:
                        if (!readOnly && c.Cursor < len)
                            c.Text.erase(static_cast<std::size_t>(c.Cursor), 1);
                        break;
                    case KEY_UP:
                    case KEY_DOWN: {
                        handled = false;
                        for (Control& u : controls_) {
                            if (u.Kind == ControlKind::UpDown && u.Buddy == c.Id) {
                                StepUpDown(u.Id, code == KEY_UP ? +1 : -1);
                                handled = true;
                            }
                        }
                        break;
                    }
                    default: handled = false;
                }
            } else if (key.Kind == KeyKind::Char && !key.Alt) {
                const wchar_t ch = key.Char;
                if (ch == 127 || ch == 8) {
                    if (!readOnly && c.Cursor > 0)
                        c.Text.erase(static_cast<std::size_t>(--c.Cursor), 1);
                } else if (ch == 21 && !readOnly) {  // Ctrl+U clears, as in a shell
                    c.Text.clear();
                    c.Cursor = 0;
                } else if (ch >= L' ' && !readOnly) {
                    if (c.Has(Style::Number) && (ch < L'0' || ch > L'9'))
                        beep();
                    else
                        c.Text.insert(static_cast<std::size_t>(c.Cursor++), 1, ch);
                } else {
                    handled = false;
                }
            } else {
                handled = false;
            }
            // The cursor stays in view.
            const int room = std::max(1, c.W - 1);
            if (c.Cursor < c.Scroll)
                c.Scroll = c.Cursor;
            else if (c.Cursor - c.Scroll > room)
                c.Scroll = c.Cursor - room;
            return handled;
        }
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

void Dialog::HandleKey(const Key& key)
{
    if (OnKey(key))
        return;
    if (key.Kind == KeyKind::Function && key.Code == kEscape) {
        OnCancel();
        return;
    }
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
    Control* f = focus_ >= 0 ? &controls_[static_cast<std::size_t>(focus_)] : nullptr;
    if (f && HandleControlKey(*f, key))
        return;
    if (key.Kind == KeyKind::Function) {
        // Keys the focused control leaves alone: a help text that is no stop on the Tab
        // round scrolls with them; elsewhere the arrows walk the controls.
        if (Control* s = ScrollTarget()) {
            const bool was = s->TabStop;
            s->TabStop = true;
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
    if (key.Kind == KeyKind::Char && f &&
        (f->Kind == ControlKind::PushButton || f->Kind == ControlKind::DefPushButton ||
         f->Kind == ControlKind::CheckPush || f->Kind == ControlKind::RadioPush)) {
        // Where the focus takes no text, the letter alone is the mnemonic.
        Mnemonic(key.Char);
    }
}

void Dialog::HandleMouse(const MouseEvent& m)
{
    const int x = m.X - (left_ + 1 - scrollX_);
    const int y = m.Y - (top_ + 1 - scrollY_);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        if (x < c.X || x >= c.X + c.W || y < c.Y || y >= c.Y + c.H)
            continue;
        if (c.Kind == ControlKind::Label || c.Kind == ControlKind::ProgressBar)
            continue;
        if (m.WheelUp || m.WheelDown) {
            const int step = m.WheelUp ? -1 : +1;
            if (c.Kind == ControlKind::ListBox)
                c.List->ScrollBy(3 * step, ListRows(c));
            else if (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine)) {
                const int last = std::max(0, static_cast<int>(Lines(c).size()) - c.H);
                c.Scroll = std::clamp(c.Scroll + 3 * step, 0, last);
            } else if (c.Kind == ControlKind::Edit) {
                for (Control& u : controls_) {
                    if (u.Kind == ControlKind::UpDown && u.Buddy == c.Id)
                        StepUpDown(u.Id, -step);
                }
            }
            return;
        }
        if (!m.Click && !m.DoubleClick)
            return;
        if (c.Kind == ControlKind::UpDown) {
            StepUpDown(c.Id, x - c.X >= 1 ? +1 : -1);
            return;
        }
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
                const int row = list.Top() + (y - c.Y);
                if (row >= list.Count())
                    break;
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
                if (!c.Has(Style::MultiLine))
                    c.Cursor = std::clamp(c.Scroll + x - c.X, 0, static_cast<int>(c.Text.size()));
                break;
            default: break;
        }
        return;
    }
}

// ---- message boxes -------------------------------------------------------------------------

void Dialog::ShowMessage(std::string_view textCp1251, windows::MessageIcon icon)
{
    const std::wstring text = FromCp1251(textCp1251);
    const std::wstring caption = FromFileName(g_displayName);
    const bool error = icon == windows::MessageIcon::Error;
    const std::wstring mark = error ? L"(X) " : L"(!) ";
    while (!Terminal::QuitRequested()) {
        Draw();
        if (!TooSmall()) {
            const int w =
                std::min(COLS - 4, std::max(static_cast<int>(caption.size()) + 4,
                                            static_cast<int>(text.size() + mark.size()) + 4));
            const std::vector<std::wstring> lines = Wrap(mark + text, w - 4, true);
            const int h = static_cast<int>(lines.size()) + 4;
            const int x = (COLS - w) / 2, y = std::max(0, (LINES - h) / 2);
            const int attr = Screen().Attr(error ? Look::Error : Look::Warning);
            for (int r = 0; r < h; ++r)
                Put(y + r, x, L"", w, attr, 0, COLS);
            attron(attr);
            mvaddch(y, x, ACS_ULCORNER);
            mvhline(y, x + 1, ACS_HLINE, w - 2);
            mvaddch(y, x + w - 1, ACS_URCORNER);
            mvvline(y + 1, x, ACS_VLINE, h - 2);
            mvvline(y + 1, x + w - 1, ACS_VLINE, h - 2);
            mvaddch(y + h - 1, x, ACS_LLCORNER);
            mvhline(y + h - 1, x + 1, ACS_HLINE, w - 2);
            mvaddch(y + h - 1, x + w - 1, ACS_LRCORNER);
            attroff(attr);
            const std::wstring title = L" " + caption + L" ";
            Put(y, x + std::max(1, (w - static_cast<int>(title.size())) / 2), title,
                std::min(w - 2, static_cast<int>(title.size())), attr | A_BOLD, 0, COLS);
            for (std::size_t i = 0; i < lines.size(); ++i)
                Put(y + 1 + static_cast<int>(i), x + 2, lines[i], w - 4, attr, 0, COLS);
            Put(y + h - 2, x + (w - 4) / 2, L"[OK]", 4, attr | A_REVERSE, 0, COLS);
            curs_set(0);
            refresh();
        }
        const Key k = Screen().ReadKey();
        if (k.Kind == KeyKind::Quit)
            return;
        if (k.Kind == KeyKind::Function && (k.Code == kEscape || k.Code == KEY_ENTER))
            return;
        if (k.Kind == KeyKind::Char &&
            (k.Char == L'\r' || k.Char == L'\n' || k.Char == L' ' || Lower(k.Char) == L'o'))
            return;
        if (k.Kind == KeyKind::Mouse && k.Mouse.Click)
            return;
    }
}

}  // namespace brindle::tui

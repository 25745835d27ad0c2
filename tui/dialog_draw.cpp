// The window's drawing: its frame and title, each kind of control, the message box and
// the drop-down list.
#include <algorithm>
#include <curses.h>

#include "tui/dialog.h"
#include "tui/dialog_parts.h"
#include "tui/text.h"

namespace brindle::tui {
namespace {

namespace Style = windows::Style;

// Where a control is drawn: the window's inside on the screen, scrolled, and clipped to
// the frame. The focused control that shows a cursor leaves its place here.
struct Canvas {
    const Terminal& Term;
    // The scroll is already taken off, so a control's own X and Y are simply added to these.
    int Ox, Oy;  // the screen cell of the window's cell 0, 0
    // The right and bottom limits are exclusive: a cell is inside when ClipL <= x < ClipR and
    // ClipT <= y < ClipB.
    int ClipL, ClipR, ClipT, ClipB;
    // References to the window's own cursor fields, so a drawing function can report the cursor
    // through a const Canvas.
    int& CursorY;
    int& CursorX;

    int Row(const Control& c, int r) const { return Oy + c.Y + r; }
    bool Visible(const Control& c, int r) const { return Row(c, r) >= ClipT && Row(c, r) < ClipB; }
    void Put(int y, int x, const std::wstring& shown, int width, int attr) const
    {
        detail::Put(y, x, shown, width, attr, ClipL, ClipR);
    }
};

// Where the rows shown stand in the whole: '#' at the thumb's row, '|' elsewhere, a blank
// when everything is shown.
wchar_t ScrollBar(int r, long long first, int shown, int total)
{
    if (total <= shown)
        return L' ';
    // The first position maps to the top row and the last to the bottom one: with 5 of 20 rows
    // shown, first 15 gives 15 * 4 / 15 = 4, and first 7 gives 28 / 15 = 1. The long long
    // parameter keeps the product from overflowing on a long list.
    const int thumb = static_cast<int>(first * (shown - 1) / std::max(1, total - shown));
    return r == thumb ? L'#' : L'|';
}

void DrawLabel(const Control& c, const Canvas& cv)
{
    const bool framed = (c.Has(Style::Sunken) || c.Has(Style::Border)) && c.Template->H <= 16;
    const int attr = framed ? cv.Term.Attr(Look::Field) : cv.Term.Attr(Look::Normal);
    std::vector<std::wstring> lines;
    const std::wstring plain = detail::Plain(c.Text);
    // A label on one row is not wrapped, because only the first piece would be seen; its text
    // stays whole for the cut below to work on.
    const bool oneRow = c.H <= 1 || c.Has(Style::NoWrap);
    if (oneRow)
        lines.push_back(Showable(plain));
    else
        lines = detail::Wrap(plain, c.W, true);
    for (int r = 0; r < c.H; ++r) {
        if (!cv.Visible(c, r))
            continue;
        std::wstring line =
            r < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(r)] : L"";
        // At width 10 "/home/user/file" shows as "<user/file": the mark and the last 9 characters.
        // The test for a width above 1 matters, as at width 0 the start handed to substr would lie
        // past the end and throw.
        if (static_cast<int>(line.size()) > c.W && oneRow && c.W > 1 &&
            (c.Has(Style::NoWrap) || c.Has(Style::Sunken))) {
            // A path (a sunken field on one row) keeps its own name in view: its start
            // gives way.
            line = L"<" + line.substr(line.size() - static_cast<std::size_t>(c.W - 1));
        }
        int pad = 0;
        if (c.Has(Style::Centered) && static_cast<int>(line.size()) < c.W)
            pad = (c.W - static_cast<int>(line.size())) / 2;
        // The whole row is painted in the field's colour first, since the text below covers only
        // its own cells and would leave the padding bare.
        if (framed)
            cv.Put(cv.Row(c, r), cv.Ox + c.X, L"", c.W, attr);
        // The right limit is the nearer of the window's edge and the label's own, so a long text
        // does not run into the control beside it.
        detail::Put(cv.Row(c, r), cv.Ox + c.X + pad, line,
                    std::min(c.W - pad, static_cast<int>(line.size())), attr, cv.ClipL,
                    std::min(cv.ClipR, cv.Ox + c.X + c.W));
    }
}

void DrawButton(const Control& c, bool focused, const Canvas& cv)
{
    if (!cv.Visible(c, 0))
        return;
    int at = -1;
    const std::wstring plain = detail::Plain(c.Text, &at);
    std::wstring shown;
    int offset = 0;  // where the caption starts in what is shown
    if (c.Kind == ControlKind::CheckPush) {
        shown = (c.Checked ? L"[x] " : L"[ ] ") + plain;
        offset = 4;
    } else if (c.Kind == ControlKind::RadioPush) {
        shown = (c.Checked ? L"(*) " : L"( ) ") + plain;
        // The brackets are drawn only when they fit with the whole caption; on a narrower button
        // the caption gets all the cells.
        offset = 4;
    } else if (static_cast<int>(plain.size()) + 2 <= c.W) {
        shown = L"[" + plain + L"]";
        offset = 1;
    } else {
        shown = plain;
    }
    const int len = std::min(c.W, static_cast<int>(shown.size()));
    const int pad = std::max(0, (c.W - len) / 2);
    int attr = focused ? cv.Term.Attr(Look::Focus) : cv.Term.Attr(Look::Normal);
    if (c.Kind == ControlKind::DefPushButton)
        attr |= cv.Term.Attr(Look::Default);
    cv.Put(cv.Row(c, 0), cv.Ox + c.X + pad, shown, len, attr);
    // at counts in the caption, so the bracket or the check mark before it is added. For "&Save"
    // in 10 cells, "[Save]" is 6 long and pad is 2, which puts the underlined S at X + 2 + 1 + 0.
    // A letter cut off by the width is not drawn.
    if (at >= 0 && offset + at < len) {
        const std::wstring letter(1, plain[static_cast<std::size_t>(at)]);
        cv.Put(cv.Row(c, 0), cv.Ox + c.X + pad + offset + at, letter, 1, attr | A_UNDERLINE);
    }
    // A focused button shows by its colour; a row of -1 makes Draw hide the cursor.
    if (focused)
        cv.CursorY = -1;
}

void DrawProgressBar(const Control& c, const Canvas& cv)
{
    if (!cv.Visible(c, 0))
        return;
    // Rounds down, so the bar is full only at 100: for 30 cells, 50 fills 15 and 99 fills 29. The
    // cells are blanks in reverse video, and Put draws nothing for a width of 0.
    const int filled = c.W * std::clamp(c.Progress, 0, 100) / 100;
    cv.Put(cv.Row(c, 0), cv.Ox + c.X, std::wstring(static_cast<std::size_t>(filled), L' '), filled,
           A_REVERSE);
}

void DrawCombo(const Control& c, bool focused, const Canvas& cv)
{
    if (!cv.Visible(c, 0))
        return;
    std::wstring text;
    if (c.Selection >= 0 && c.Selection < static_cast<int>(c.Items.size()))
        text = FromCp1251(c.Items[static_cast<std::size_t>(c.Selection)]);
    const int attr = focused ? cv.Term.Attr(Look::Focus) : cv.Term.Attr(Look::Field);
    // The last cell is kept free for the arrow, so a long item is cut one cell earlier.
    cv.Put(cv.Row(c, 0), cv.Ox + c.X, text, c.W - 1, attr);
    cv.Put(cv.Row(c, 0), cv.Ox + c.X + c.W - 1, L"v", 1, attr);
}

void DrawUpDown(const Control& c, const Canvas& cv)
{
    if (cv.Visible(c, 0))
        cv.Put(cv.Row(c, 0), cv.Ox + c.X, L"-+", std::min(2, c.W), cv.Term.Attr(Look::Normal));
}

void DrawLineEdit(const Control& c, bool focused, const Canvas& cv)
{
    if (!cv.Visible(c, 0))
        return;
    const int fieldAttr = cv.Term.Attr(Look::Field);
    const std::wstring shown = Showable(c.Text);
    // Scroll counts cells of the shown text, not characters of Text. It is limited here because
    // substr throws on a start past the end, which could happen once the text has become shorter.
    const int scroll = std::clamp(c.Scroll, 0, std::max(0, static_cast<int>(shown.size())));
    // A text selected whole shows so, as the selection of a dialog's edit does.
    const int textAttr =
        focused && c.AllSelected ? fieldAttr | static_cast<int>(A_REVERSE) : fieldAttr;
    // Paints the field's full width first; the text then covers only its own cells, so a whole
    // selection is reversed over the text and not over the empty rest.
    cv.Put(cv.Row(c, 0), cv.Ox + c.X, L"", c.W, fieldAttr);
    cv.Put(cv.Row(c, 0), cv.Ox + c.X, shown.substr(static_cast<std::size_t>(scroll)),
           std::min(c.W, static_cast<int>(shown.size()) - scroll), textAttr);
    if (!focused)
        return;
    cv.CursorY = cv.Row(c, 0);
    // The caret form of a control byte takes two cells.
    int cells = 0;
    // Cursor is an index into Text and has to be turned into cells: with a control character among
    // the first two characters, Cursor 2 stands at cell 3. The scroll, already in cells, is
    // subtracted afterwards.
    for (int i = 0; i < c.Cursor && i < static_cast<int>(c.Text.size()); ++i) {
        const wchar_t ch = c.Text[static_cast<std::size_t>(i)];
        cells += ch < 0x20 || ch == 0x7F ? 2 : 1;
    }
    cv.CursorX = std::clamp(cv.Ox + c.X + cells - scroll, cv.ClipL, cv.ClipR - 1);
}

void DrawMultiLineEdit(const Control& c, bool focused, const Canvas& cv)
{
    const int fieldAttr = cv.Term.Attr(Look::Field);
    const std::vector<std::wstring> lines = detail::EditLines(c);
    const int total = static_cast<int>(lines.size());
    // Scroll counts lines here. The limit keeps the last page full: with 12 lines and 5 rows,
    // first is at most 7. Only the local value is limited; the control's Scroll stays as it is.
    const int first = std::clamp(c.Scroll, 0, std::max(0, total - c.H));
    const bool centred = c.Has(Style::CenterLines);
    for (int r = 0; r < c.H; ++r) {
        if (!cv.Visible(c, r))
            continue;
        const std::size_t li = static_cast<std::size_t>(first) + static_cast<std::size_t>(r);
        const std::wstring line = li < lines.size() ? Showable(lines[li]) : L"";
        int pad = 0;
        if (centred && static_cast<int>(line.size()) < c.W - 1)
            pad = (c.W - 1 - static_cast<int>(line.size())) / 2;
        // The last column belongs to the scroll bar, so text and centring work with one cell less
        // than the control's width.
        cv.Put(cv.Row(c, r), cv.Ox + c.X, L"", c.W - 1, fieldAttr);
        cv.Put(cv.Row(c, r), cv.Ox + c.X + pad, line,
               std::min(c.W - 1 - pad, static_cast<int>(line.size())), fieldAttr);
        cv.Put(cv.Row(c, r), cv.Ox + c.X + c.W - 1,
               std::wstring(1, ScrollBar(r, first, c.H, total)), 1,
               focused ? cv.Term.Attr(Look::Focus) : cv.Term.Attr(Look::Normal));
    }
}

void DrawList(const Control& c, bool focused, const Canvas& cv)
{
    ListBox& list = *c.List;
    const int rows = detail::ListRows(c);
    // Settles the list's top before any row is read from it. The control is const but the list it
    // points to is not, so drawing does change the list's scroll position.
    list.KeepInView(rows);
    const int count = list.Count();
    const int head = list.Header ? 1 : 0;
    // The headers start one cell in, past the mark column, so they line up with the row texts
    // below.
    if (head && cv.Visible(c, 0))
        cv.Put(cv.Row(c, 0), cv.Ox + c.X + 1, list.Header(c.W - 2), c.W - 1,
               cv.Term.Attr(Look::Title) | A_UNDERLINE);
    if (list.Below) {
        const std::vector<std::wstring> lines = list.Below(c.W);
        // The rows of the list end at head + rows; what remains of the control's height goes to
        // the lines below. Rows with no line of their own are still painted, to keep the area in
        // one colour.
        for (int r = head + rows; r < c.H; ++r) {
            const auto k = static_cast<std::size_t>(r - head - rows);
            if (cv.Visible(c, r))
                cv.Put(cv.Row(c, r), cv.Ox + c.X, k < lines.size() ? lines[k] : L"", c.W,
                       cv.Term.Attr(Look::Field));
        }
    }
    for (int shown = 0; shown < rows; ++shown) {
        // The rows stand below the headers.
        const int r = head + shown;
        if (!cv.Visible(c, r))
            continue;
        const int i = list.Top() + shown;
        int attr = cv.Term.Attr(Look::Normal);
        std::wstring text;
        // The mark column: '*' for what a Delete takes, '>' at the current entry.
        wchar_t mark = L' ';
        // Rows past the last entry are drawn too, as blanks, with the scroll bar still at their
        // end.
        if (i < count) {
            text = list.RowText ? list.RowText(i, c.W - 2) : FromFileName(list.Text(i));
            const bool current = i == list.CurSel() && focused;
            // The selection comes before the current entry: a row that is both keeps '*' and is
            // told apart by reverse video. The current entry stands out only while the list has
            // the focus.
            if (list.IsSelected(i)) {
                attr = cv.Term.Attr(Look::Selected) | (current ? A_REVERSE : 0);
                mark = L'*';
            } else if (current) {
                attr = cv.Term.Attr(Look::Focus);
                mark = L'>';
            }
        }
        cv.Put(cv.Row(c, r), cv.Ox + c.X, std::wstring(1, mark), 1, attr);
        cv.Put(cv.Row(c, r), cv.Ox + c.X + 1, text, c.W - 2, attr);
        cv.Put(cv.Row(c, r), cv.Ox + c.X + c.W - 1,
               std::wstring(1, ScrollBar(shown, list.Top(), rows, count)), 1,
               cv.Term.Attr(Look::Normal));
        if (focused && i == list.CurSel()) {
            // The cursor goes to the mark column of the current row. An empty list, or one without
            // a current entry, leaves the cursor unset, and Draw hides it.
            cv.CursorY = cv.Row(c, r);
            cv.CursorX = std::max(cv.ClipL, cv.Ox + c.X);
        }
    }
}

void DrawTooSmall()
{
    // In as many rows as it takes, each cut to the columns there are.
    const std::wstring msg = L"Terminal too small: " + std::to_wstring(COLS) + L"x" +
                             std::to_wstring(LINES) + L", needs " +
                             std::to_wstring(detail::kMinColumns) + L"x" +
                             std::to_wstring(detail::kMinLines) + L". Escape quits.";
    const std::vector<std::wstring> lines = detail::Wrap(msg, COLS, true);
    for (std::size_t r = 0; r < lines.size() && static_cast<int>(r) < LINES; ++r)
        detail::Put(static_cast<int>(r), 0, lines[r],
                    std::min(COLS, static_cast<int>(lines[r].size())), A_BOLD, 0, COLS);
    // Draw returns straight after this function, so the cursor and the refresh have to be dealt
    // with here.
    curs_set(0);
    refresh();
}

}  // namespace

namespace detail {

// Writes exactly width cells, those inside the limits: a longer text is cut and a shorter one is
// padded with blanks, so an empty text paints a plain strip in attr. Rows off the screen are
// ignored, which lets callers pass positions without checking them.
void Put(int y, int x, const std::wstring& shown, int width, int attr, int clipLeft, int clipRight)
{
    if (width <= 0 || y < 0 || y >= LINES)
        return;
    const std::wstring text = Showable(shown);
    attron(attr);
    for (int i = 0; i < width; ++i) {
        const int cx = x + i;
        // The cell is skipped but i still advances, so what remains visible keeps its place: drawn
        // at x 3 with clipLeft 5, a text loses its first two characters and the third stands at 5.
        if (cx < clipLeft || cx >= clipRight)
            continue;
        const wchar_t ch =
            i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : L' ';
        const wchar_t one[2] = {ch, 0};
        mvaddnwstr(y, cx, one, 1);
    }
    attroff(attr);
}

// height and width are those of the inside; the frame itself takes two more rows and two more
// columns.
void Frame(int y, int x, int height, int width, int attr)
{
    attron(attr);
    mvaddch(y, x, ACS_ULCORNER);
    mvhline(y, x + 1, ACS_HLINE, width);
    mvaddch(y, x + width + 1, ACS_URCORNER);
    mvvline(y + 1, x, ACS_VLINE, height);
    mvvline(y + 1, x + width + 1, ACS_VLINE, height);
    mvaddch(y + height + 1, x, ACS_LLCORNER);
    mvhline(y + height + 1, x + 1, ACS_HLINE, width);
    mvaddch(y + height + 1, x + width + 1, ACS_LRCORNER);
    attroff(attr);
}

void DrawMessageBox(const std::wstring& caption, const std::wstring& text, bool error,
                    const std::vector<std::wstring>& buttons, int focused)
{
    // Wide enough for the caption or the whole text on one line, plus the frame and a blank on
    // each side, but at least four columns less than the screen. The text is then wrapped to w -
    // 4.
    const int w = std::min(COLS - 4, std::max(static_cast<int>(caption.size()) + 4,
                                              static_cast<int>(text.size()) + 4));
    const std::vector<std::wstring> lines = Wrap(text, w - 4, true);
    // The four extra rows are the two edges of the frame, a blank row and the row of buttons: one
    // line of text gives h = 5, with the text on row 1 and the buttons on row 3.
    const int h = static_cast<int>(lines.size()) + 4;
    const int x = (COLS - w) / 2, y = std::max(0, (LINES - h) / 2);
    const int attr = Screen().Attr(error ? Look::Error : Look::Warning);
    // Blanks out what the owner has drawn there. The order matters: the frame goes over this fill,
    // and the title over the frame's top edge.
    for (int r = 0; r < h; ++r)
        Put(y + r, x, L"", w, attr, 0, COLS);
    Frame(y, x, h - 2, w - 2, attr);
    const std::wstring title = L" " + caption + L" ";
    Put(y, x + std::max(1, (w - static_cast<int>(title.size())) / 2), title,
        std::min(w - 2, static_cast<int>(title.size())), attr | A_BOLD, 0, COLS);
    for (std::size_t i = 0; i < lines.size(); ++i)
        Put(y + 1 + static_cast<int>(i), x + 2, lines[i], w - 4, attr, 0, COLS);
    int across = 0;
    for (const std::wstring& b : buttons)
        across += static_cast<int>(b.size()) + 2 + (across ? 2 : 0);
    int bx = x + std::max(1, (w - across) / 2);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::wstring shown = L"[" + buttons[i] + L"]";
        const int cell = static_cast<int>(shown.size());
        Put(y + h - 2, bx, shown, cell, static_cast<int>(i) == focused ? attr | A_REVERSE : attr,
            0, COLS);
        bx += cell + 2;
    }
    curs_set(0);
    refresh();
}

void DrawDropDown(const std::vector<std::string>& items, int y, int x, int width, int pick)
{
    // One row for each item, drawn over the window already on the screen. Put pads each to the
    // full width, hiding what lies beneath, and drops the rows that fall below the screen.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int attr =
            static_cast<int>(i) == pick ? Screen().Attr(Look::Focus) : Screen().Attr(Look::Field);
        Put(y + static_cast<int>(i), x, FromCp1251(items[i]), width, attr, 0, COLS);
    }
    curs_set(0);
    refresh();
}

}  // namespace detail

void Dialog::Draw()
{
    erase();
    // Back to unset on every draw, so that no cursor is left over from a control that had the
    // focus before.
    cursorY_ = cursorX_ = -1;
    if (detail::TooSmall()) {
        DrawTooSmall();
        return;
    }
    // A message box stands over its owner: the owner is drawn beneath it.
    Layout();
    detail::Frame(top_, left_, height_, width_, Screen().Attr(Look::Frame));
    // Measured as shown: a control byte of a name takes two cells ("^A").
    std::wstring title = Showable(L" " + title_ + L" ");
    // Cut to the inside width so that the title cannot overwrite the frame's corners.
    if (static_cast<int>(title.size()) > width_)
        title = title.substr(0, static_cast<std::size_t>(std::max(0, width_)));
    // Centred on the top edge: with width_ 40 and " Copy ", 6 cells long, it starts 17 cells past
    // the corner. It must follow Frame, which would otherwise draw over it.
    const int tx = left_ + 1 + std::max(0, (width_ - static_cast<int>(title.size())) / 2);
    detail::Put(top_, tx, title, static_cast<int>(title.size()), Screen().Attr(Look::Title), 0,
                COLS);

    // The screen position of the window's inner cell 0, 0. Scrolling shifts it up or left, and
    // each control's Canvas cuts off what then falls outside the frame.
    const int ox = left_ + 1 - scrollX_;
    const int oy = top_ + 1 - scrollY_;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        DrawControl(controls_[i], static_cast<int>(i) == focus_, ox, oy);
    DrawHint();
    // Placed last because each curses call that writes also moves the cursor.
    if (cursorY_ >= 0) {
        curs_set(1);
        move(cursorY_, cursorX_);
    } else {
        curs_set(0);
        // A terminal that cannot hide its cursor then shows it in the bottom right corner, away
        // from the controls.
        move(LINES - 1, COLS - 1);
    }
    refresh();
}

// The frame's bottom edge is row top_ + height_ + 1, so the row after it must be on the screen:
// with 25 lines, top_ 2 and height_ 19, that row is 23 and the hint goes on row 24. With shared_
// null no hint is drawn.
void Dialog::DrawHint()
{
    // The keys in one line, on a row the window leaves free at the foot of the screen.
    if (!shared_ || top_ + height_ + 2 > LINES - 1)
        return;
    const std::wstring hint = Showable(Texted(TextId::KeysHint));
    detail::Put(LINES - 1, 0, hint, std::min(COLS, static_cast<int>(hint.size())),
                Screen().Attr(Look::Frame), 0, COLS);
}

void Dialog::DrawControl(const Control& c, bool focused, int ox, int oy)
{
    // The limits are the cells inside the frame, so a scrolled control cannot draw over the frame
    // itself.
    const Canvas cv{Screen(),           ox,       oy,      left_ + 1, left_ + 1 + width_, top_ + 1,
                    top_ + 1 + height_, cursorY_, cursorX_};
    switch (c.Kind) {
        case ControlKind::Label: DrawLabel(c, cv); break;
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckPush:
        case ControlKind::RadioPush: DrawButton(c, focused, cv); break;
        case ControlKind::ProgressBar: DrawProgressBar(c, cv); break;
        case ControlKind::ComboDropList: DrawCombo(c, focused, cv); break;
        case ControlKind::UpDown: DrawUpDown(c, cv); break;
        case ControlKind::Edit:
            if (c.Has(Style::MultiLine))
                DrawMultiLineEdit(c, focused, cv);
            else
                DrawLineEdit(c, focused, cv);
            break;
        case ControlKind::ListBox: DrawList(c, focused, cv); break;
    }
}

}  // namespace brindle::tui

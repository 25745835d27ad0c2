// The window's layout: the template's controls onto character cells, rows given up when
// the terminal is smaller than the window, and the scroll that keeps the focus in view.
#include <algorithm>
#include <curses.h>

#include "tui/dialog.h"
#include "tui/dialog_parts.h"

namespace brindle::tui {
namespace {

namespace Style = windows::Style;

// The height a control keeps: one that runs a little into one below it (the list into
// the progress bar) ends where that one starts.
int OwnHeight(const windows::ControlTemplate& t, const windows::DialogTemplate& dialog)
{
    int h = t.H;
    for (const auto& o : dialog.Controls) {
        if (&o == &t)
            continue;
        const bool acrossX = o.X < t.X + t.W && t.X < o.X + o.W;
        if (acrossX && o.Y > t.Y && o.Y < t.Y + h && t.Y + h - o.Y < 8)
            h = o.Y - t.Y;
    }
    return h;
}

// How a control of its kind gives and takes cells along each axis.
void SetSpans(const Control& c, Span& x, Span& y)
{
    const auto& t = *c.Template;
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
            x.MinCells = static_cast<int>(detail::Plain(c.Text).size()) + extra;
            break;
        }
        case ControlKind::UpDown:
            y.FixedCells = 1;
            x.FixedCells = 2;
            break;
        case ControlKind::Label: {
            if (t.H <= 16)
                y.FixedCells = 1;
            const int len = static_cast<int>(detail::Plain(c.Text).size());
            if (t.W >= 100)
                x.Elastic = true;
            else
                x.MinCells = std::max(1, std::min(len, 24));
            break;
        }
    }
}

// Where the room a larger terminal gives goes in: at the far edges of the largest list or
// multi-line field; -1 where there is none.
void StretchEdges(const std::vector<Control>& controls, const std::vector<Span>& xs,
                  const std::vector<Span>& ys, int& stretchX, int& stretchY)
{
    stretchX = stretchY = -1;
    int largest = 0;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        const bool grows = c.Kind == ControlKind::ListBox ||
                           (c.Kind == ControlKind::Edit && c.Has(Style::MultiLine));
        const int area = c.Template->W * ys[i].Length;
        if (grows && area > largest) {
            largest = area;
            stretchX = xs[i].Start + xs[i].Length;
            stretchY = ys[i].Start + ys[i].Length;
        }
    }
}

}  // namespace

namespace detail {

bool IsButton(ControlKind kind)
{
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton ||
           kind == ControlKind::CheckPush || kind == ControlKind::RadioPush;
}

int ListRows(const Control& c)
{
    const ListBox* list = c.List.get();
    const int head = list && list->Header ? 1 : 0;
    const int below = list && list->Below ? std::min(static_cast<int>(list->Below(c.W).size()),
                                                     std::max(0, (c.H - head) / 2))
                                          : 0;
    return std::max(1, c.H - head - below);
}

std::vector<std::wstring> EditLines(const Control& c) { return Wrap(c.Text, c.W - 1, true); }

}  // namespace detail

void Dialog::Layout()
{
    std::vector<Span> xs, ys;
    xs.reserve(controls_.size());
    ys.reserve(controls_.size());
    for (const Control& c : controls_) {
        const auto& t = *c.Template;
        Span x{t.X, t.W};
        Span y{t.Y, OwnHeight(t, template_)};
        SetSpans(c, x, y);
        xs.push_back(x);
        ys.push_back(y);
    }
    int stretchX = -1, stretchY = -1;
    StretchEdges(controls_, xs, ys, stretchX, stretchY);
    int w = 0, h = 0;
    const auto cx = PlaceAxis(template_.Width, xs, 4, std::max(1, COLS - 2), stretchX, w);
    // The foot row is kept for the key hint where the window fits without it.
    auto cy = PlaceAxis(template_.Height, ys, 8, std::max(1, LINES - 3), stretchY, h);
    if (!shared_ || h > LINES - 3)
        cy = PlaceAxis(template_.Height, ys, 8, std::max(1, LINES - 2), stretchY, h);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        controls_[i].X = cx[i].Start;
        controls_[i].W = cx[i].Length;
        controls_[i].Y = cy[i].Start;
        controls_[i].H = cy[i].Length;
    }
    width_ = std::min(w, COLS - 2);
    height_ = std::min(h, LINES - 2);
    left_ = std::max(0, (COLS - width_ - 2) / 2);
    top_ = std::max(0, (LINES - height_ - 2 - (shared_ && h <= LINES - 3 ? 1 : 0)) / 2);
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

}  // namespace brindle::tui

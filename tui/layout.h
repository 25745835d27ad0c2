#pragma once

#include <vector>

// Dialog units onto character cells: a unit is a quarter of a cell's width and an eighth
// of its height. When the terminal is smaller than a window, the gaps and the lists and
// multi-line fields give up cells first, the other controls only after them; when it is
// larger, lists and fields take the room.
namespace brindle::tui {

// One control along one axis, in dialog units.
struct Span {
    int Start = 0;
    int Length = 0;
    bool Elastic = false;  // a list or a field that may shrink and grow
    int MinCells = 1;      // what it keeps however small the terminal
    int FixedCells = 0;    // when non-zero, the cells it takes whatever its length
};

struct Cells {
    int Start = 0;
    int Length = 0;
};

// Places the spans of a window totalDlu long into available cells (unitsPerCell dialog
// units to a cell). Extra room goes in at stretchAt (a position in dialog units; -1 to
// keep the natural size). The result may be longer than available when even the tightest
// placement does not fit; the caller then scrolls. total receives the placement's length.
std::vector<Cells> PlaceAxis(int totalDlu, const std::vector<Span>& spans, int unitsPerCell,
                             int available, int stretchAt, int& total);

}  // namespace brindle::tui

#include "tui/layout.h"

#include <algorithm>
#include <cmath>

namespace brindle::tui {
namespace {

struct Scale {
    double Gap = 1;      // the room between breakpoints
    double Elastic = 1;  // lists and fields
    double Fixed = 1;    // everything else
};

class Axis {
public:
    Axis(int totalDlu, const std::vector<Span>& spans, int unit) : spans_(spans)
    {
        points_.push_back(0);
        points_.push_back(totalDlu);
        for (const Span& s : spans) {
            points_.push_back(s.Start);
            points_.push_back(s.Start + s.Length);
        }
        std::sort(points_.begin(), points_.end());
        points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
        for (int p : points_)
            natural_.push_back(static_cast<int>(std::lround(p / static_cast<double>(unit))));
        for (const Span& s : spans) {
            from_.push_back(Index(s.Start));
            to_.push_back(Index(s.Start + s.Length));
        }
    }

    // The longest path through the breakpoints: each gap and each span pushes the
    // breakpoints after it along.
    // Gaps shrink by fractions of a cell, rounded only at the end, so that the rows
    // given up are spread over the window rather than all taken at once.
    int Solve(const Scale& scale, std::vector<int>& at) const
    {
        std::vector<double> exact(points_.size(), 0.0);
        for (std::size_t i = 1; i < points_.size(); ++i) {
            const int gap = natural_[i] - natural_[i - 1];
            exact[i] = exact[i - 1] + gap * scale.Gap;
            for (std::size_t k = 0; k < spans_.size(); ++k) {
                if (to_[k] == i)
                    exact[i] = std::max(exact[i], exact[from_[k]] + Length(k, scale));
            }
        }
        at.resize(points_.size());
        for (std::size_t i = 0; i < points_.size(); ++i)
            at[i] = static_cast<int>(std::floor(exact[i] + 0.5));
        return static_cast<int>(std::ceil(exact.back() - 1e-9));
    }

    int Length(std::size_t k, const Scale& scale) const
    {
        const Span& s = spans_[k];
        if (s.FixedCells > 0)
            return s.FixedCells;
        const int natural = std::max(s.MinCells, natural_[to_[k]] - natural_[from_[k]]);
        const double f = s.Elastic ? scale.Elastic : scale.Fixed;
        return std::max(s.MinCells, static_cast<int>(std::floor(natural * f)));
    }

    std::size_t From(std::size_t k) const { return from_[k]; }
    std::size_t To(std::size_t k) const { return to_[k]; }

private:
    std::size_t Index(int p) const
    {
        return static_cast<std::size_t>(std::lower_bound(points_.begin(), points_.end(), p) -
                                        points_.begin());
    }

    const std::vector<Span>& spans_;
    std::vector<int> points_;
    std::vector<int> natural_;
    std::vector<std::size_t> from_, to_;
};

// The largest t in [low, high] for which make(t) still fits; low when none does.
template <typename Make>
double Largest(double low, double high, int available, const Axis& axis, Make make)
{
    std::vector<int> at;
    if (axis.Solve(make(high), at) <= available)
        return high;
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2;
        if (axis.Solve(make(mid), at) <= available)
            low = mid;
        else
            high = mid;
    }
    return low;
}

// A template may let a control reach a unit or two into the next one (a label one unit
// lower than the field it stands beside); on a screen of cells that would put both on one
// row once rows are taken away. Such a reach is cut off, so that the next one follows it.
std::vector<Span> WithoutSlightOverlaps(std::vector<Span> spans, int unitsPerCell)
{
    for (Span& a : spans) {
        const int end = a.Start + a.Length;
        for (const Span& b : spans) {
            if (b.Start > a.Start && b.Start < end && end - b.Start < unitsPerCell / 2 &&
                b.Start + b.Length > end)
                a.Length = b.Start - a.Start;
        }
    }
    return spans;
}

}  // namespace

std::vector<Cells> PlaceAxis(int totalDlu, const std::vector<Span>& given, int unitsPerCell,
                             int available, int stretchAt, int& total)
{
    const std::vector<Span> spans = WithoutSlightOverlaps(given, unitsPerCell);
    const Axis axis(totalDlu, spans, unitsPerCell);
    std::vector<int> at;
    Scale scale;
    const int natural = axis.Solve(scale, at);
    if (natural < available && stretchAt >= 0) {
        // Room to spare: everything from the stretch line on moves along by the extra
        // cells, and the lists and fields across the line grow by them.
        const int extra = available - natural;
        std::vector<Cells> out;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const Span& s = spans[k];
            const int end = s.Start + s.Length;
            int start = at[axis.From(k)] + (s.Start >= stretchAt ? extra : 0);
            int length = axis.Length(k, scale);
            if (s.Elastic && s.FixedCells == 0 && s.Start < stretchAt && end >= stretchAt)
                length = at[axis.To(k)] + extra - at[axis.From(k)];
            out.push_back({start, length});
        }
        total = available;
        return out;
    }
    if (natural < available) {
        // A window with nothing to grow keeps its size.
    } else if (natural > available) {
        // The lists and fields first, then the gaps with them, the rest last.
        scale.Elastic = Largest(0, 1, available, axis, [](double t) {
            Scale s;
            s.Elastic = t;
            return s;
        });
        std::vector<int> probe;
        if (axis.Solve(scale, probe) > available) {
            const double t = Largest(0, 1, available, axis, [](double v) {
                Scale s;
                s.Elastic = 0;
                s.Gap = v;
                return s;
            });
            scale = Scale{t, 0, 1};
            if (axis.Solve(scale, probe) > available) {
                const double f = Largest(0, 1, available, axis, [](double v) {
                    return Scale{0, 0, v};
                });
                scale = Scale{0, 0, f};
            }
        }
    }
    total = axis.Solve(scale, at);
    std::vector<Cells> out;
    out.reserve(spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const int start = at[axis.From(k)];
        // A span ends where its far breakpoint was pushed to, so that a grown list
        // reaches the controls below it.
        int length = std::max(axis.Length(k, scale), at[axis.To(k)] - start);
        if (spans[k].FixedCells > 0 || !spans[k].Elastic)
            length = axis.Length(k, scale);
        out.push_back({start, length});
    }
    return out;
}

}  // namespace brindle::tui

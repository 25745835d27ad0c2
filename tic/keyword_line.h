#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace brindle {

// The value of line when it is a keyword line of keyword: the line starts with keyword
// and one blank (letters A-Z folded); the value runs from after the line's first blank,
// line feed or carriage return up to its line end. A zero byte ends the line's text, as
// it ends a line ReadLine hands out. The value lies inside line; nothing is copied.
std::optional<std::string_view> KeywordValue(std::string_view line, std::string_view keyword);

// The lines of a tic's content that can be keyword lines, found in place: the content is
// cut into the pieces LineReader::ReadLine would hand out (at most LineReader::kMaxPiece
// bytes, each ending after its line feed), and only a piece that starts a line is
// offered; the pieces that continue a longer line never are keyword lines, whatever they
// begin with. A caller that has what it wants stops calling Next.
class KeywordLines {
public:
    explicit KeywordLines(std::string_view data) : data_(data) {}

    // Moves to the next piece that starts a line; false when none is left.
    bool Next();
    // The current piece, its line end included; its text ends at a zero byte (Value
    // minds that).
    std::string_view Line() const { return line_; }
    std::optional<std::string_view> Value(std::string_view keyword) const
    {
        return KeywordValue(line_, keyword);
    }

private:
    std::string_view data_;
    std::size_t next_ = 0;
    std::string_view line_;
};

// True when line starts with keyword and one blank (letters A-Z folded); value then
// receives the rest of the line up to its line end. On false value is left untouched.
bool MatchKeyword(std::string& value, std::string_view line, std::string_view keyword);

// The text up to, not including, its first carriage return or line feed.
std::string CutAtLineEnd(std::string_view text);

// Cuts every line into pieces of exactly width characters joined by "\r\n", ignoring
// words; a line's own line end counts as characters of its last piece.
std::string WrapText(int width, std::string_view text);

}  // namespace brindle

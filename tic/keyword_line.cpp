/*
 * Finds keyword values in a tic's content, and cuts text at its line end or to a fixed width. Next
 * walks the content in place and keeps the current piece, which KeywordValue then tests;
 * MatchKeyword is the copying form of that test. Next has to succeed before the first Value, as
 * the piece is empty until then.
 */
#include "tic/keyword_line.h"

#include <algorithm>
#include <cstring>

#include "tic/line_reader.h"

namespace brindle {
namespace {

// Folds ASCII letters only, whatever the locale, so bytes above 127 have to match exactly.
unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

}  // namespace

std::optional<std::string_view> KeywordValue(std::string_view line, std::string_view keyword)
{
    const std::size_t k = keyword.size();
    // The size test comes first: it keeps line[k] and the reads in the loop below inside the line.
    if (line.size() <= k || line[k] != ' ')
        return std::nullopt;
    // A zero byte in the line ends its text before the keyword's blank; one in the keyword
    // can therefore never match.
    std::size_t sep = k;
    for (std::size_t i = 0; i < k; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0 || Fold(c) != Fold(static_cast<unsigned char>(keyword[i])))
            return std::nullopt;
        // Only a keyword that itself holds a blank or line end moves sep: keyword "A B" on the
        // line "A B C" gives "B C".
        if (sep == k && (c == ' ' || c == '\r' || c == '\n'))
            sep = i;
    }
    // sep is at most k and the line is longer than k, so from is at most line.size(): "Area "
    // gives an empty value, not nullopt.
    const std::size_t from = sep + 1;
    std::size_t to = from;
    while (to < line.size() && line[to] != '\r' && line[to] != '\n' && line[to] != '\0')
        ++to;
    return line.substr(from, to - from);
}

bool MatchKeyword(std::string& value, std::string_view line, std::string_view keyword)
{
    const auto found = KeywordValue(line, keyword);
    if (!found)
        return false;
    value.assign(*found);
    return true;
}

bool KeywordLines::Next()
{
    // Between calls next_ is 0, just past a line feed, or at the end of the data, which is why a
    // piece taken from it starts a line.
    if (next_ >= data_.size())
        return false;
    const char* const base = data_.data();
    const std::size_t start = next_;
    const std::size_t span = std::min(LineReader::kMaxPiece, data_.size() - start);
    if (const void* nl = std::memchr(base + start, '\n', span)) {
        next_ = static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1;
        line_ = data_.substr(start, next_ - start);
        return true;
    }
    line_ = data_.substr(start, span);
    // The rest of a longer line comes in pieces that continue it: the next piece that
    // starts a line is the one after its line feed.
    next_ = start + span;
    // With 10000 bytes before the line feed, the first 8191 are offered and next_ moves to 10001,
    // skipping the other 1809.
    if (next_ < data_.size()) {
        const void* nl = std::memchr(base + next_, '\n', data_.size() - next_);
        next_ =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) + 1 : data_.size();
    }
    return true;
}

std::string CutAtLineEnd(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    return std::string(end == std::string_view::npos ? text : text.substr(0, end));
}

std::string WrapText(int width, std::string_view text)
{
    // A width of zero would keep the inner loop below from ever shortening rest, and a negative
    // one would turn into a huge size.
    if (width <= 0)
        return std::string(text);
    const auto w = static_cast<std::size_t>(width);
    std::string out;
    LineReader reader = LineReader::OpenText(text, text.size());
    while (!reader.AtEnd()) {
        std::string_view rest;
        const std::string line = reader.ReadLine();
        rest = line;
        out.append(rest.substr(0, w));
        // Strictly greater, so a line of exactly w bytes gets no break after it. With width 3,
        // "abcdefg\n" becomes "abc\r\ndef\r\ng\n".
        while (rest.size() > w) {
            rest.remove_prefix(w);
            out.append("\r\n");
            out.append(rest.substr(0, w));
        }
    }
    return out;
}

}  // namespace brindle

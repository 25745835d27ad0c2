/*
 * Checks how LineReader cuts content into pieces and when it reports the end, over text in memory
 * and over files opened by path, by path with a size, or through a FileAt. A piece ends after a
 * line feed or at the length limit. Callers test AtEnd before each ReadLine and may ask
 * PieceStartsLine after it. Further tests cover failed opens, the parts of a path, reading past
 * the end and the bound on bytes taken from a file.
 */
#include "tic/line_reader.h"

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/working_directory.h"
#include "fixture.h"

namespace brindle {
namespace {

// Leaves the reader at its end, so each check of a whole content needs a freshly opened one. Empty
// content still yields one empty line, because AtEnd is false until the first read.
std::vector<std::string> ReadAll(LineReader& reader)
{
    std::vector<std::string> lines;
    while (!reader.AtEnd())
        lines.push_back(reader.ReadLine());
    return lines;
}

struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> lines;
};

// The limit splits 10000 bytes into 8191 and 1809, and leaves the line feed after 8191 bytes as a
// piece of its own. In the zero byte row ReadLine returns only "ab", yet the reader moves past the
// whole line and goes on with "ef\n".
std::vector<Case> Cases()
{
    return {
        {"empty data", "", {""}},
        {"two CRLF lines", std::string("a\r\nb\r\n"), {"a\r\n", "b\r\n"}},
        {"no final line feed", "a\nlast", {"a\n", "last"}},
        {"a lone line feed", "\n", {"\n"}},
        {"a lone carriage return ends no line", "a\rb\n", {"a\rb\n"}},
        {"10000 bytes without line feed",
         std::string(10000, 'x'),
         {std::string(8191, 'x'), std::string(1809, 'x')}},
        {"8191 bytes and a line feed",
         std::string(8191, 'y') + "\n",
         {std::string(8191, 'y'), "\n"}},
        {"a zero byte inside a line", std::string("ab\0cd\nef\n", 9), {"ab", "ef\n"}},
    };
}

TEST(LineReader, OverTextAndOverFileAlike)
{
    testing::TempDir dir;
    const WorkingDirectory here;  // the paths are absolute: any directory will do
    for (const auto& c : Cases()) {
        LineReader text = LineReader::OpenText(c.data, c.data.size());
        EXPECT_FALSE(text.AtEnd()) << c.what;
        EXPECT_EQ(ReadAll(text), c.lines) << c.what;
        // Neither a reader over text nor one over an already opened file has a path to report.
        EXPECT_FALSE(text.FullPath()) << c.what;

        const std::string path = dir.Write("case.tic", c.data);
        LineReader sized = LineReader::OpenFileSized(c.data.size(), here.Fd(), path);
        EXPECT_FALSE(sized.AtEnd()) << c.what;
        EXPECT_EQ(ReadAll(sized), c.lines) << c.what;
        LineReader file = LineReader::OpenFile(here.Fd(), path);
        EXPECT_EQ(ReadAll(file), c.lines) << c.what;
        fs::FileAt opened(here.Fd(), path);
        LineReader at = LineReader::OpenFileAt(opened);
        EXPECT_FALSE(at.AtEnd()) << c.what;
        EXPECT_EQ(ReadAll(at), c.lines) << c.what;
        EXPECT_FALSE(at.FullPath()) << c.what;
    }
}

// A failed open gives no lines at all, unlike an empty file, which gives one empty line. The size
// of 10 passed below does not change that.
TEST(LineReader, PathThatCannotBeOpenedIsAtEndAtOnce)
{
    const WorkingDirectory here;
    LineReader r = LineReader::OpenFile(here.Fd(), "/nonexistent/dir/x.tic");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_FALSE(r.FullPath());
    EXPECT_FALSE(r.BaseName());
    LineReader sized = LineReader::OpenFileSized(10, here.Fd(), "/nonexistent/dir/x.tic");
    EXPECT_TRUE(sized.AtEnd());
    fs::FileAt missing(here.Fd(), "/nonexistent/dir/x.tic");
    EXPECT_TRUE(LineReader::OpenFileAt(missing).AtEnd());
}

TEST(LineReader, PathPartsOfAFile)
{
    testing::TempDir dir;
    WorkingDirectory in;
    // The file is opened by its bare name relative to this directory, and FullPath has to add the
    // directory in front.
    ASSERT_TRUE(in.Enter(dir.Path()));
    dir.Write("A1B2.TIC", "Area X\n");
    LineReader r = LineReader::OpenFile(in.Fd(), "A1B2.TIC");
    EXPECT_EQ(*r.FullPath(), dir.Path() + "/A1B2.TIC");
    EXPECT_EQ(*r.Directory(), dir.Path() + "/");
    // The drive is present but empty, so it can be dereferenced like the other parts.
    EXPECT_EQ(*r.Drive(), "");
    EXPECT_EQ(*r.BaseName(), "A1B2");
    EXPECT_EQ(*r.Extension(), ".TIC");
    EXPECT_EQ(*r.NameWithExtension(), "A1B2.TIC");
}

// Past the end of "ab\n" the last byte, "\n", comes again and AtEnd stays true. Empty content has
// no last byte to repeat and gives an empty string.
TEST(LineReader, ReadingPastTheEndRepeatsTheLastByte)
{
    LineReader r = LineReader::OpenText("ab\n", 3);
    EXPECT_EQ(r.ReadLine(), "ab\n");
    ASSERT_TRUE(r.AtEnd());
    EXPECT_EQ(r.ReadLine(), "\n");
    EXPECT_TRUE(r.AtEnd());
    LineReader empty = LineReader::OpenText("", 0);
    empty.ReadLine();
    EXPECT_EQ(empty.ReadLine(), "");
}

TEST(LineReader, SizedReadTakesOnlyTheGivenBytes)
{
    testing::TempDir dir;
    const std::string path = dir.Write("a.tic", "one\ntwo\n");
    const WorkingDirectory here;
    // Four bytes cover just "one\n"; the reader is then at its end although the file goes on.
    LineReader r = LineReader::OpenFileSized(4, here.Fd(), path);
    EXPECT_EQ(ReadAll(r), (std::vector<std::string>{"one\n"}));
}

TEST(LineReader, EachPieceSaysWhetherItStartsALine)
{
    // The long line has 10001 bytes with its line feed: a first piece of 8191 and a rest of 1810.
    const std::string data = "ab\n" + std::string(10000, 'x') + "\nArea X\n" +
                             std::string(LineReader::kMaxPiece, 'y') + "\nlast";
    const std::vector<std::pair<std::size_t, bool>> expected = {
        {3, true},                      // "ab\n"
        {LineReader::kMaxPiece, true},  // the long line's first piece is its own line
        {1810, false},                  // its rest, with the line feed
        {7, true},                      // "Area X\n"
        {LineReader::kMaxPiece, true},  // a line of exactly one piece ...
        {1, false},                     // ... and its line feed, alone
        {4, true},                      // "last"
    };
    LineReader r = LineReader::OpenText(data, data.size());
    for (const auto& [size, starts] : expected) {
        ASSERT_FALSE(r.AtEnd());
        EXPECT_EQ(r.ReadLine().size(), size);
        EXPECT_EQ(r.PieceStartsLine(), starts) << "piece of " << size;
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(LineReader, ReadsNoMoreThanTheBound)
{
    testing::TempDir dir;
    const std::string line = "Ldesc " + std::string(1000, 'z') + "\n";
    std::string data;
    // Stops with the content over the bound by at most one line of 1007 bytes. The lines hold no
    // zero byte, which would shorten what ReadLine returns and spoil the sum below.
    while (data.size() <= LineReader::kMaxFileBytes)
        data += line;
    const std::string path = dir.Write("big.tic", data);
    const WorkingDirectory here;
    fs::FileAt opened(here.Fd(), path);
    // The sized reader is given the full size, which is above the bound, and still has to stop at
    // the bound. The loop copies each reader out of the list, so LineReader must stay copyable.
    for (LineReader r : {LineReader::OpenFile(here.Fd(), path),
                         LineReader::OpenFileSized(data.size(), here.Fd(), path),
                         LineReader::OpenFileAt(opened)}) {
        std::size_t bytes = 0;
        while (!r.AtEnd())
            bytes += r.ReadLine().size();
        EXPECT_EQ(bytes, LineReader::kMaxFileBytes);
    }
}

}  // namespace
}  // namespace brindle

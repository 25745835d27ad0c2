// The tic record over an arbitrary file, without a files path and with one that holds
// an announced file; a keyword inside a long line never sets a field.
#include <sys/stat.h>

#include "fuzz_support.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"
#include "tic/tic_record.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

// The Area a tic must show: the last line that begins with the keyword, taken up to the
// reader's piece size and its first zero byte, as a line of its own.
std::optional<std::string> ExpectedArea(std::string_view data)
{
    data = data.substr(0, LineReader::kMaxFileBytes);
    std::optional<std::string> area;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        end = end == std::string_view::npos ? data.size() : end + 1;
        std::string_view piece = data.substr(start, std::min(end - start, LineReader::kMaxPiece));
        piece = piece.substr(0, piece.find('\0'));
        std::string value;
        if (MatchKeyword(value, piece, "Area"))
            area = value;
        start = end;
    }
    return area;
}

void CheckRecord(const TicRecord& record, const std::string& path, std::string_view data)
{
    const TicTexts r = TicTextsOf(record, Texts(Shared()));
    Check(r.TicPath == path, "TicPath is the path given");
    Check(r.TicTime.has_value(), "TicTime is set");
    Check(r.Replaces.has_value() && r.Ldesc.has_value(), "defaults are filled in");
    Check(r.Area == ExpectedArea(data), "Area comes only from lines of its own");
    Check(record.Announced.has_value() == !record.File.empty(), "a File line is looked up");
    if (!r.File) {
        Check(!r.FileTime, "no FileTime without File");
        return;
    }
    Check(r.Size.has_value(), "Size is set with File");
    if (r.FileTime)
        Check(EndsWith(*r.Size, "/3"), "a found file shows its size");
    else
        Check(EndsWith(*r.Size, "/na"), "a file not found shows /na");
    if (!Shared().FilesPath)
        Check(StartsWith(*r.File, Text(Shared(), TextId::NoFilesPathMarker)),
              "marker without files path");
    if (record.Announced->FoundName)
        Check(record.Announced->FoundName->find(' ') == std::string::npos ||
                  record.Announced->Name.find(' ') != std::string::npos,
              "no lookup by a name in which a byte became a blank");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static const bool ready = [] {
        SelectTexts(Shared(), 0);
        mkdir((ScratchDir() + "/files").c_str(), 0700);
        WriteScratch("files/a.zip", "abc");
        return true;
    }();
    (void)ready;
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const std::string path = WriteScratch("x.tic", data);

    TicRecord record;
    Shared().FilesPath.reset();
    Check(ParseTic(record, Shared(), path), "an existing tic parses");
    CheckRecord(record, path, data);

    Shared().FilesPath = ScratchDir() + "/files/";
    Check(ParseTic(record, Shared(), path), "an existing tic parses");
    CheckRecord(record, path, data);
    return 0;
}

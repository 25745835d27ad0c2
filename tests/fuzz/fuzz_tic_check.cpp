// The check's readers and the whole check over one tic and the file it may announce:
// a Size or Crc value accepted reads back from its printed form, and every outcome
// agrees with what the tic says and what the files path holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

#include "base/code_page.h"
#include "base/crc32.h"
#include "base/fs.h"
#include "base/working_directory.h"
#include "browse/tic_check.h"
#include "fuzz_support.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"
#include "tic/tic_record.h"

using namespace brindle;
using namespace brindle::fuzz;

namespace {

// Returns a view into the caller's text, empty when it holds nothing but blanks.
std::string_view Trim(std::string_view v)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!v.empty() && blank(v.front()))
        v.remove_prefix(1);
    while (!v.empty() && blank(v.back()))
        v.remove_suffix(1);
    return v;
}

// A Size value as its contract reads: decimal digits, blanks around them, any number of
// leading zeros, nothing a file's size cannot be.
std::optional<std::uint64_t> DigitsValue(std::string_view value)
{
    // The digit test comes first, so the subtraction gives 0 to 9. The overflow builtins then
    // refuse what 64 bits cannot hold: 18446744073709551615 is accepted, while a last digit of 6
    // overflows in the addition. "007" gives 7.
    value = Trim(value);
    if (value.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || __builtin_mul_overflow(n, 10u, &n) ||
            __builtin_add_overflow(n, static_cast<unsigned>(c - '0'), &n))
            return std::nullopt;
    }
    return n;
}

// A Crc value: one to eight hex digits, blanks around them.
std::optional<std::uint32_t> HexValue(std::string_view value)
{
    // The length and digit tests must come before std::stoul, which would itself take a sign or an
    // 0x prefix and throw on text without digits. Eight hex digits at most always fit 32 bits.
    value = Trim(value);
    if (value.empty() || value.size() > 8 ||
        value.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(std::string(value), nullptr, 16));
}

// Holds the two parsers against the plain models above, for accepted and refused values alike,
// then checks the printed forms. It runs on the whole input and on the drawn Size and Crc texts.
void CheckValues(std::string_view value)
{
    Check(ParseSizeValue(value) == DigitsValue(value), "a Size value is its digits");
    Check(ParseCrcValue(value) == HexValue(value), "a Crc value is its hex digits");
    if (const auto size = ParseSizeValue(value)) {
        Check(ParseSizeValue(std::to_string(*size)) == size, "a size reads back");
        const std::string_view digits = Trim(value);
        const auto first = digits.find_first_not_of('0');
        // Leading zeros are cut before comparing, so " 007 " is compared as "7". A value of zeros
        // alone has no other digit to start from; without its own case substr would throw.
        const std::string_view shown = first == std::string_view::npos ? "0" : digits.substr(first);
        Check(shown == std::to_string(*size), "a size is its digits");
    }
    if (const auto crc = ParseCrcValue(value)) {
        Check(ParseCrcValue(CrcText(*crc)) == crc, "a CRC reads back");
        std::string lower = CrcText(*crc);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        Check(ParseCrcValue(lower) == crc, "a CRC reads back in lower case");
    }
    // Builds a number from up to four leading bytes, the first one highest, so that CrcText is
    // tried even when the value is no CRC. "AB" gives 0x4142 and must print as 00004142, which
    // also tests the zero padding.
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < value.size() && i < 4; ++i)
        word = word << 8 | static_cast<unsigned char>(value[i]);
    const std::string text = CrcText(word);
    Check(text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos,
          "eight upper-case hex digits");
    Check(ParseCrcValue(text) == word, "CrcText round-trips");
}

// The value of the last line that begins with keyword, as the check must read it: lines
// taken in the reader's pieces (a continuing piece is no line of its own), each up to its
// first zero byte, within the bytes the reader takes of a tic.
std::optional<std::string> ExpectedValue(std::string_view data, std::string_view keyword)
{
    // A second, simpler reading of the tic that CheckOne compares with the real one. The limit is
    // applied first, so a keyword line beyond it does not count.
    data = data.substr(0, LineReader::kMaxFileBytes);
    std::optional<std::string> found;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        end = end == std::string_view::npos ? data.size() : end + 1;
        // Takes the first piece of the line only; start then jumps past the whole line, which
        // leaves its continuing pieces out. The cut at a zero byte comes after the cut to piece
        // length.
        std::string_view piece = data.substr(start, std::min(end - start, LineReader::kMaxPiece));
        piece = piece.substr(0, piece.find('\0'));
        std::string value;
        // A later match replaces an earlier one, so with two File lines the second one's value is
        // returned.
        if (MatchKeyword(value, piece, keyword))
            found = CutAtLineEnd(value);
        start = end;
    }
    return found;
}

struct Place {
    std::string Dir;  // holds x.tic and files/
    // The open directory, shared with each CheckOptions; it lasts for the run because the Place is
    // static.
    std::shared_ptr<const HeldDirectory> Held;
};

// Made once and reused, since each input overwrites x.tic. The directories have to exist before
// the open and before the first WriteScratch into them.
const Place& CheckPlace()
{
    static const Place place = [] {
        Place p;
        p.Dir = ScratchDir() + "/check";
        if (mkdir(p.Dir.c_str(), 0700) != 0 || mkdir((p.Dir + "/files").c_str(), 0700) != 0)
            std::abort();
        const int fd = open(p.Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        p.Held = std::make_shared<const HeldDirectory>(fd);
        return p;
    }();
    return place;
}

// A refused name does not end the input here: the check still runs, with nothing written to the
// files path.
bool Writable(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.size() < 200 &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Judges one result from what was put on disk. An empty filesPath means the option was not set, an
// empty written that the directory holds no file. The implications are mostly one-way, so
// spellings that may or may not match are left open.
void CheckOne(const TicCheck& t, const std::optional<std::string>& filesPath,
              const std::optional<std::string>& written, const std::string& content,
              std::string_view tic)
{
    // Read back from the finished tic, not taken from the drawn name, because the text around it
    // may add a later File line and the name itself may hold a line end.
    const auto file = ExpectedValue(tic, "File");
    Check(t.Tic == "x.tic", "the tic's name");
    Check(t.Age >= 0, "age never negative");
    Check(t.Outcome != CheckOutcome::Unreadable && !t.Problem(), "a readable tic and file");
    Check(t.File == (file ? std::optional(DosToWindows(*file)) : std::nullopt),
          "the last File line, shown in Windows-1251");
    Check(t.ExpectedSize == ExpectedValue(tic, "Size"), "the last Size line");
    Check(t.ExpectedCrc == ExpectedValue(tic, "Crc"), "the last Crc line");

    if (t.FoundName)
        Check(filesPath && written && t.FoundName == written, "found only the file that is there");
    // Finding is demanded only when the tic spells the name byte for byte as on disk and it is a
    // plain file name. For other spellings the check above merely limits what may be found.
    if (file && filesPath && written && *file == *written && IsPlainFileName(*written))
        Check(t.FoundName.has_value(), "a file named as it is is found");
    // FoundName and Found() exclude each other: the first is the announced file, the second a copy
    // under another name.
    if (t.Found())
        Check(filesPath && written && t.Found() == written && !t.FoundName,
              "a renamed copy only the file that is there, under another name");
    Check(t.RealSize.has_value() == (t.FoundName.has_value() || t.Found().has_value()),
          "a size for a file found");
    if (t.RealSize)
        Check(*t.RealSize == static_cast<std::int64_t>(content.size()), "the file's real size");
    if (t.RealCrc)
        Check(*t.RealCrc == Crc32(0, content.data(), content.size()), "the file's real CRC");

    // A missing Size line agrees with any file, while one that cannot be parsed agrees with none.
    // For 12 bytes of content, "012" agrees and "12x" does not.
    const auto size = t.ExpectedSize ? ParseSizeValue(*t.ExpectedSize) : std::nullopt;
    const bool sizeAgrees =
        !t.ExpectedSize || (size && t.RealSize && *size == static_cast<std::uint64_t>(*t.RealSize));
    // An unparsable Crc leaves this empty, which never equals a CRC that was read, so such a tic
    // belongs under CrcDiffers and not under NoCrc.
    const auto crc = t.ExpectedCrc ? ParseCrcValue(*t.ExpectedCrc) : std::nullopt;
    // Each outcome must come with its own conditions. They follow the order of the decision: File
    // line, files path, file, size, Crc line, then the comparison. A size that differs settles the
    // matter before the content is read, hence no RealCrc there.
    switch (t.Outcome) {
        case CheckOutcome::NoFileLine: Check(!file, "no File line"); break;
        case CheckOutcome::NoFilesPath: Check(file && !filesPath, "no files path"); break;
        case CheckOutcome::FileMissing:
            Check(file && filesPath && !t.FoundName && !t.RealCrc, "missing");
            break;
        case CheckOutcome::SizeDiffers:
            Check(t.FoundName && !sizeAgrees && !t.RealCrc, "size differs, nothing read");
            break;
        case CheckOutcome::NoCrc:
            Check(t.FoundName && sizeAgrees && !t.ExpectedCrc && !t.RealCrc, "no Crc line");
            break;
        case CheckOutcome::CrcDiffers:
            Check(t.FoundName && sizeAgrees && t.ExpectedCrc && t.RealCrc && crc != t.RealCrc,
                  "CRC differs after a Crc line and a read");
            break;
        case CheckOutcome::Ok:
            Check(t.FoundName && sizeAgrees && t.RealCrc && crc == t.RealCrc, "ok");
            break;
        case CheckOutcome::Renamed:
            // Only size and CRC decide: both given, and both those of the file there.
            Check(file && filesPath && t.Found() && size && crc && sizeAgrees && t.RealCrc &&
                      crc == t.RealCrc,
                  "renamed: a file of the tic's size and CRC under another name");
            break;
        default: Check(false, "an outcome this check cannot have");
    }
    // Stands outside the switch so that it binds every outcome: with the file found, the size
    // agreeing and a Crc line present, the content must have been read.
    if (file && filesPath && t.FoundName && sizeAgrees && t.ExpectedCrc)
        Check(t.RealCrc.has_value(), "a Crc to compare is compared");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    // The raw input goes to the value parsers whole, before the same bytes are split into the
    // parts of a tic.
    CheckValues(data);

    const Place& place = CheckPlace();
    FuzzedDataProvider in(bytes, size);
    const bool withFilesPath = in.ConsumeBool();
    const bool writeFile = in.ConsumeBool();
    const bool settingsThere = in.ConsumeBool();
    const bool rightSize = in.ConsumeBool();
    const bool rightCrc = in.ConsumeBool();
    const bool lowerCrc = in.ConsumeBool();
    const bool fileLine = in.ConsumeBool();
    const bool sizeLine = in.ConsumeBool();
    const bool crcLine = in.ConsumeBool();
    // The content is 600 bytes at most, so the range covers chunks far smaller than the file and
    // chunks larger than all of it.
    const std::size_t chunk = in.ConsumeIntegralInRange<std::size_t>(1, 70000);
    const std::string name = in.ConsumeRandomLengthString(40);
    const std::string content = in.ConsumeRandomLengthString(600);
    const std::string before = in.ConsumeRandomLengthString(80);
    std::string sizeText = in.ConsumeRandomLengthString(24);
    std::string crcText = in.ConsumeRandomLengthString(24);
    const std::string after = in.ConsumeRemainingBytesAsString();
    // The drawn texts are tried here because the right values may replace them below.
    CheckValues(sizeText);
    CheckValues(crcText);

    // The files path holds this input's file alone.
    static std::optional<std::string> last;
    // A file left from the previous input could show up as an orphan or be taken for a renamed
    // copy, and the expectations below would no longer hold.
    if (last)
        unlink((place.Dir + "/files/" + *last).c_str());
    last.reset();
    std::optional<std::string> written;
    if (writeFile && Writable(name)) {
        WriteScratch("check/files/" + name, content);
        // written describes this input alone, while last survives the call so that the next one
        // can remove the file.
        written = last = name;
    }

    // Random text would hardly ever match the content, so these flags make the outcomes that need
    // a right size and CRC reachable.
    if (rightSize)
        sizeText = std::to_string(content.size());
    if (rightCrc) {
        crcText = CrcText(Crc32(0, content.data(), content.size()));
        // Lowers the first digit only, giving mixed case: 'B' is 0x42 and becomes 0x62, 'b'.
        // Decimal digits sort below 'A' and stay.
        if (lowerCrc)
            crcText[0] = crcText[0] >= 'A' ? static_cast<char>(crcText[0] + 0x20) : crcText[0];
    }
    // The line end makes sure the first keyword starts a line. The closing text is added without
    // one of its own and can bring further keyword lines, which then count as the last.
    std::string tic = before + "\r\n";
    if (fileLine)
        tic += "File " + name + "\r\n";
    if (sizeLine)
        tic += "Size " + sizeText + "\r\n";
    if (crcLine)
        tic += "Crc " + crcText + "\r\n";
    tic += after;
    WriteScratch("check/x.tic", tic);

    CheckOptions options;
    options.Directory = place.Held;
    if (withFilesPath)
        options.FilesPath = "files/";
    // Names the drawn file as the settings file, whether or not it was written. The orphan
    // expectation below depends on this.
    if (settingsThere)
        options.SettingsFile = "files/" + name;
    // Taken after the tic is written, as CheckOne requires an age that is not negative.
    options.Now = std::time(nullptr);
    options.ChunkBytes = chunk;

    CheckResult result = CheckTics(options);
    Check(result.Ran && !result.Cancelled && result.Failure == CheckFailure::None, "it ran");
    Check(result.Tics.size() == 1, "the one tic");
    Check(result.Groups.empty() && !result.Tics[0].Group, "one tic makes no group");
    CheckOne(result.Tics[0], options.FilesPath, written, content, tic);
    // An announced file is read as one; a file looked at as a missing file's renamed copy
    // (taken or not) as a copy.
    const TicCheck& only = result.Tics[0];
    Check(result.FilesRead == (only.RealCrc && only.FoundName ? 1u : 0u),
          "the file read once if at all");
    // A candidate may be read and then turned down, so one copy read without a Found() is allowed,
    // but not the reverse.
    Check(result.CopiesRead <= 1 && (!only.Found() || result.CopiesRead == 1),
          "a copy read once if at all");
    // Counts the announced file's bytes alone; reading a copy leaves it at zero.
    Check(result.BytesRead == (result.FilesRead ? content.size() : 0), "every byte read once");

    // The file is an orphan only when the files path was given, the file was written, and the tic
    // claims it neither by name nor as a renamed copy. Files named like tics and the settings file
    // are not reported.
    const bool orphan = withFilesPath && written && !result.Tics[0].FoundName &&
                        !result.Tics[0].Found() && !fs::MatchesTicPattern(*written) &&
                        !settingsThere;
    Check(result.Orphans ==
              (orphan ? std::vector<std::string>{*written} : std::vector<std::string>{}),
          "the file is an orphan when no tic announces it");

    // Checked again, the tic says the same.
    const TicCheck first = result.Tics[0];
    // The recheck updates result in place, so first has to be a copy and not a reference. The list
    // holds the index of the one tic.
    RecheckTics(options, result, {0});
    const TicCheck& again = result.Tics[0];
    Check(again.Outcome == first.Outcome && again.File == first.File &&
              again.FoundName == first.FoundName && again.RealSize == first.RealSize &&
              again.RealCrc == first.RealCrc && again.Found() == first.Found() && !again.Gone,
          "a recheck agrees");
    Check(result.Orphans.size() == (orphan ? 1u : 0u), "a recheck keeps the orphans");
    return 0;
}

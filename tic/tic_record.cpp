/*
 * Reads a tic, a text of keyword lines, into a record, finds the file it announces and turns the
 * record into display texts. Parsing clears the record, sorts the tic's lines by keyword and then
 * looks the last File value up under its possible names. The record keeps the values as read;
 * conversion from code page 866 for display waits until the texts are made. Deletion acts on the
 * lookup kept in the record, so it needs a record parsed with a files path.
 */
#include "tic/tic_record.h"

#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

namespace brindle {
namespace {

// When a keyword is repeated its last line counts; a keyword the tic lacks gives no value rather
// than an empty string.
std::optional<std::string> Last(const std::vector<std::string>& values)
{
    return values.empty() ? std::nullopt : std::optional<std::string>(values.back());
}

void LookUp(AnnouncedFile& announced, int dirFd, const std::optional<std::string>& filesPath)
{
    if (!filesPath) {
        announced.Lookup = AnnouncedLookup::NoFilesPath;
        return;
    }
    auto found = std::make_shared<fs::FoundFile>(
        fs::FindRegularFileIn(dirFd, *filesPath, AnnouncedFileNames(announced.Name)));
    if (!found->Found()) {
        announced.Lookup = AnnouncedLookup::NotInFilesPath;
        return;
    }
    announced.Lookup = AnnouncedLookup::Found;
    announced.FoundName = found->Name();
    announced.Size = found->Status().Size;
    announced.Time = found->Status().ModificationTime;
    // Moved last, because the lines above still read through found, which is null after the move.
    announced.Where = std::move(found);
}

}  // namespace

void ClearTicRecord(TicRecord& record) { record = TicRecord{}; }

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> ConvertedFileName(const std::string& name)
{
    std::string converted = DosToWindows(name);
    // Both strings are read at the same index, so this relies on DosToWindows giving one byte for
    // each byte. A blank the tic itself wrote passes, as in "a b.zip"; only a blank made by the
    // conversion refuses the form.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (converted[i] == ' ' && name[i] != ' ')
            return std::nullopt;
    }
    return converted;
}

std::vector<std::string> AnnouncedFileNames(const std::string& fileValue)
{
    std::vector<std::string> names{fileValue};
    // A plain ASCII name converts to itself, so "FILE.ZIP" yields one name and is not looked for
    // twice.
    if (const auto converted = ConvertedFileName(fileValue); converted && *converted != fileValue)
        names.push_back(*converted);
    return names;
}

bool ParseTic(TicRecord& record, int dirFd, const std::string& path,
              const std::optional<std::string>& filesPath)
{
    // Cleared before anything can fail, so a false return leaves no values of an earlier tic. For
    // the same reason path and filesPath must not refer to strings inside record.
    ClearTicRecord(record);
    if (!fs::Exists(dirFd, path))
        return false;
    record.TicPath = path;
    const auto status = fs::Stat(dirFd, path);
    if (status)
        record.TicTime = status->ModificationTime;
    if (path.find('/') == std::string::npos)
        record.TicSeen = fs::SeeFile(dirFd, path);

    LineReader reader = LineReader::OpenFileSized(
        status ? static_cast<std::uint64_t>(status->Size) : 0, dirFd, path);
    // The order in which the keywords are tried; none followed by its blank begins another.
    const std::pair<const char*, std::vector<std::string>*> keywords[] = {
        {"Area", &record.Area},         {"Destination", &record.Destination},
        {"Replaces", &record.Replaces}, {"File", &record.File},
        {"Desc", &record.Desc},         {"Size", &record.Size},
        {"AreaDesc", &record.AreaDesc}, {"Origin", &record.Origin},
        {"Ldesc", &record.Ldesc},
    };
    KeywordLines lines(reader.Content());
    while (lines.Next()) {
        for (const auto& [keyword, values] : keywords) {
            // The first keyword that matches takes the line, and a line matching none is dropped.
            // Three Ldesc lines leave three values.
            if (const auto v = lines.Value(keyword)) {
                values->emplace_back(*v);
                break;
            }
        }
    }

    if (!record.File.empty()) {
        record.Announced.emplace();
        record.Announced->Name = record.File.back();
        LookUp(*record.Announced, dirFd, filesPath);
    }
    return true;
}

bool ParseTic(TicRecord& record, const SharedState& shared, const std::string& path)
{
    return ParseTic(record, shared.Directory.Fd(), path, shared.FilesPath);
}

TicTexts TicTextsOf(const TicRecord& r, const TextTable& texts)
{
    TicTexts t;
    const auto converted = [](const std::vector<std::string>& values) {
        return values.empty() ? std::nullopt
                              : std::optional<std::string>(DosToWindows(values.back()));
    };
    t.Origin = Last(r.Origin);
    t.AreaDesc = converted(r.AreaDesc);
    t.TicPath = r.TicPath;
    t.Area = Last(r.Area);
    if (!r.Desc.empty())
        t.Desc = WrapText(kDescWrapWidth, DosToWindows(r.Desc.back()));
    t.Destination = Last(r.Destination);
    if (r.Ldesc.empty()) {
        t.Ldesc = Text(texts, TextId::NoLdesc);
    } else {
        std::string joined;
        for (std::size_t i = 0; i < r.Ldesc.size(); ++i) {
            if (i)
                joined += "\r\n";
            joined += DosToWindows(r.Ldesc[i]);
        }
        t.Ldesc = std::move(joined);
    }
    if (r.TicTime)
        t.TicTime = fs::TimeText(*r.TicTime);
    t.Size = Last(r.Size);
    t.Replaces = r.Replaces.empty() ? Text(texts, TextId::NoReplaces) : r.Replaces.back();
    // Without a File line the texts about the file stay absent, and Size remains the tic's own
    // value with no slash.
    if (!r.Announced)
        return t;

    const AnnouncedFile& a = *r.Announced;
    t.FileName = DosToWindows(a.Name);
    // Taken before t.Size is overwritten below. A tic that says 500 for a file of 512 bytes shows
    // "500/512"; with no Size line it shows "/512", or "/na" if the file was not found.
    const std::string size = t.Size.value_or("");
    switch (a.Lookup) {
        case AnnouncedLookup::Found:
            t.File = t.FileName;
            t.Size = size + "/" + std::to_string(a.Size.value_or(0));
            if (a.Time)
                t.FileTime = fs::TimeText(*a.Time);
            break;
        case AnnouncedLookup::NotInFilesPath:
            t.File = Text(texts, TextId::NotFoundMarker) + *t.FileName;
            t.Size = size + "/na";
            break;
        case AnnouncedLookup::NoFilesPath:
            t.File = Text(texts, TextId::NoFilesPathMarker) + *t.FileName;
            t.Size = size + "/na";
            break;
    }
    return t;
}

bool DeleteAnnouncedFile(const TicRecord& record, SharedState& shared)
{
    // The files path is asked of shared again, since it may have been unset after the record was
    // made.
    if (!record.Announced || record.Announced->Lookup != AnnouncedLookup::Found ||
        !record.Announced->Where || !shared.FilesPath)
        return false;
    const fs::FoundFile& found = *record.Announced->Where;
    // The name is checked again here, at the deletion, so that nothing outside the files
    // path can ever be removed.
    if (!IsPlainFileName(found.Name()))
        return false;
    return found.Delete(shared.Directory.Fd(), *shared.FilesPath, shared.OwnDeletions);
}

}  // namespace brindle

#include "tic/tic_record.h"

#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

namespace brindle {

void ClearTicRecord(TicRecord& record) { record = TicRecord{}; }

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool ParseTic(TicRecord& record, const std::string& path)
{
    ClearTicRecord(record);
    if (!fs::Exists(path))
        return false;
    record.TicPath = path;
    const auto status = fs::Stat(path);
    if (status)
        record.TicTime = fs::TimeText(status->ModificationTime);

    LineReader reader =
        LineReader::OpenFileSized(status ? static_cast<std::uint64_t>(status->Size) : 0, path);
    KeywordLines lines(reader.Content());
    while (lines.Next()) {
        if (const auto v = lines.Value("Area")) {
            record.Area = std::string(*v);
        } else if (const auto v = lines.Value("Destination")) {
            record.Destination = std::string(*v);
        } else if (const auto v = lines.Value("Replaces")) {
            record.Replaces = std::string(*v);
        } else if (const auto v = lines.Value("File")) {
            record.File = DosToWindows(*v);
        } else if (const auto v = lines.Value("Desc")) {
            record.Desc = WrapText(kDescWrapWidth, DosToWindows(*v));
        } else if (const auto v = lines.Value("Size")) {
            record.Size = std::string(*v);
        } else if (const auto v = lines.Value("AreaDesc")) {
            record.AreaDesc = DosToWindows(*v);
        } else if (const auto v = lines.Value("Origin")) {
            record.Origin = std::string(*v);
        } else if (const auto v = lines.Value("Ldesc")) {
            if (record.Ldesc)
                *record.Ldesc += "\r\n" + DosToWindows(*v);
            else
                record.Ldesc = DosToWindows(*v);
        }
    }

    if (!record.Replaces)
        record.Replaces = Text(TextId::NoReplaces);
    if (!record.Ldesc)
        record.Ldesc = Text(TextId::NoLdesc);
    if (!record.File)
        return true;

    std::string size = record.Size.value_or("");
    std::string marker;
    if (!Shared.FilesPath) {
        marker = Text(TextId::NoFilesPathMarker);
    } else {
        const auto found = IsPlainFileName(*record.File)
                               ? fs::FindRegularFileFolded(*Shared.FilesPath, *record.File)
                               : std::nullopt;
        const auto fileStatus =
            found ? fs::Stat(*Shared.FilesPath + *found) : std::optional<fs::FileStatus>();
        if (fileStatus) {
            record.FileTime = fs::TimeText(fileStatus->ModificationTime);
            record.Size = size + "/" + std::to_string(fileStatus->Size);
            record.AnnouncedName = found;
            return true;
        }
        marker = Text(TextId::NotFoundMarker);
    }
    record.File = marker + *record.File;
    record.Size = size + "/na";
    return true;
}

}  // namespace brindle

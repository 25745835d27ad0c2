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
    std::string value;
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        if (!reader.PieceStartsLine())
            continue;
        if (MatchKeyword(value, line, "Area")) {
            record.Area = value;
        } else if (MatchKeyword(value, line, "Destination")) {
            record.Destination = value;
        } else if (MatchKeyword(value, line, "Replaces")) {
            record.Replaces = value;
        } else if (MatchKeyword(value, line, "File")) {
            record.File = DosToWindows(value);
        } else if (MatchKeyword(value, line, "Desc")) {
            record.Desc = WrapText(kDescWrapWidth, DosToWindows(value));
        } else if (MatchKeyword(value, line, "Size")) {
            record.Size = value;
        } else if (MatchKeyword(value, line, "AreaDesc")) {
            record.AreaDesc = DosToWindows(value);
        } else if (MatchKeyword(value, line, "Origin")) {
            record.Origin = value;
        } else if (MatchKeyword(value, line, "Ldesc")) {
            if (record.Ldesc)
                *record.Ldesc += "\r\n" + DosToWindows(value);
            else
                record.Ldesc = DosToWindows(value);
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

#include "browse/same_file_search.h"

#include "base/fs.h"
#include "base/interface_texts.h"
#include "browse/browser_list.h"
#include "browse/tic_scan.h"
#include "tic/keyword_line.h"
#include "tic/line_reader.h"

namespace brindle {
namespace {

bool StartsWithFolded(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           EqualsFoldingAscii(text.substr(0, prefix.size()), prefix);
}

bool IsControlOrBlank(unsigned char c) { return c <= ' ' || c == 0x7f; }

// Whether the tic's first File line names the file.
bool FirstFileNames(std::string_view content, std::string_view searchName)
{
    KeywordLines lines(content);
    while (lines.Next()) {
        if (const auto value = lines.Value("File"))
            return NamesSameFile(*value, searchName);
    }
    return false;
}

}  // namespace

SameFileSubject SameFileSubjectOf(const TicRecord& record, const TextTable& table)
{
    const TicTexts texts = TicTextsOf(record, table);
    SameFileSubject subject;
    subject.Title = Text(table, TextId::FilePrefix);
    subject.Size = texts.Size.value_or("");
    subject.FileTime = texts.FileTime.value_or("");
    if (!record.Announced)
        return subject;
    const std::string& name = *texts.FileName;
    subject.Title += name;
    switch (record.Announced->Lookup) {
        case AnnouncedLookup::Found: break;
        case AnnouncedLookup::NotInFilesPath: subject.Title += " (N/A)"; break;
        case AnnouncedLookup::NoFilesPath:
            subject.Title += Text(table, TextId::ErrorInPathSuffix);
            break;
    }
    // Searched by the tic's own bytes: the shown form turns box-drawing bytes into blanks,
    // and "a\xB0b" is another file than "a b".
    if (!record.Announced->Name.empty())
        subject.SearchName = record.Announced->Name;
    return subject;
}

bool NamesSameFile(std::string_view value, std::string_view searchName)
{
    if (searchName.empty() || !StartsWithFolded(value, searchName))
        return false;
    return value.size() == searchName.size() ||
           IsControlOrBlank(static_cast<unsigned char>(value[searchName.size()]));
}

std::vector<std::string> FindSameFileTics(int dirFd, std::string_view searchName)
{
    if (searchName.empty())
        return {};
    // The tics are read in parallel, relative to the directory opened once, each with one
    // open and one read.
    fs::OpenDirectory dir(dirFd);
    const int fd = dir.Fd();
    const std::string wanted(searchName);
    TicScan scan =
        ScanTics(dir, nullptr, [fd, &wanted](const fs::FoundEntry& entry, fs::EntryBuffer& buffer) {
            if (entry.IsDirectory)
                return false;
            fs::EntryFile file(fd, entry);
            const auto content = file.Read(buffer, LineReader::kMaxFileBytes);
            return content && FirstFileNames(*content, wanted);
        });
    SortNames(scan.Accepted);
    return std::move(scan.Accepted);
}

}  // namespace brindle

#include "browse/same_file_search.h"

#include <algorithm>

#include "app/fs.h"
#include "app/interface_texts.h"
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

// The converted value of the tic's first File line, if it has one.
std::optional<std::string> FirstFileValue(const std::string& name)
{
    LineReader reader = LineReader::OpenFile(name);
    std::string value;
    bool lineStart = true;
    while (!reader.AtEnd()) {
        const std::string line = reader.ReadLine();
        // A piece that continues a long line is no keyword line of its own.
        const bool continues = !lineStart;
        lineStart = !line.empty() && line.back() == '\n';
        if (!continues && MatchKeyword(value, line, "File"))
            return DosToWindows(value);
    }
    return std::nullopt;
}

}  // namespace

SameFileSubject SameFileSubjectOf(const TicRecord& record)
{
    SameFileSubject subject;
    subject.Title = Text(TextId::FilePrefix);
    if (!record.File)
        return subject;
    const std::string& file = *record.File;
    const std::string& notFound = Text(TextId::NotFoundMarker);
    const std::string& noFilesPath = Text(TextId::NoFilesPathMarker);
    std::string name;
    if (StartsWithFolded(file, notFound)) {
        name = file.substr(notFound.size());
        subject.Title += name + " (N/A)";
    } else if (StartsWithFolded(file, noFilesPath)) {
        name = file.substr(noFilesPath.size());
        subject.Title += name + Text(TextId::ErrorInPathSuffix);
    } else {
        name = file;
        subject.Title += name;
    }
    if (!name.empty())
        subject.SearchName = name;
    return subject;
}

bool NamesSameFile(std::string_view value, std::string_view searchName)
{
    if (searchName.empty() || !StartsWithFolded(value, searchName))
        return false;
    return value.size() == searchName.size() ||
           IsControlOrBlank(static_cast<unsigned char>(value[searchName.size()]));
}

std::vector<std::string> FindSameFileTics(std::string_view searchName)
{
    std::vector<std::string> tics;
    std::vector<fs::FoundEntry> found;
    if (searchName.empty() || !fs::FindFiles(fs::Pattern::Tics, found))
        return tics;
    for (const fs::FoundEntry& entry : found) {
        if (entry.IsDirectory)
            continue;
        const auto value = FirstFileValue(entry.Name);
        if (value && NamesSameFile(*value, searchName))
            tics.push_back(entry.Name);
    }
    std::stable_sort(tics.begin(), tics.end(), [](const std::string& a, const std::string& b) {
        return CompareFoldingAscii(a, b) < 0;
    });
    return tics;
}

}  // namespace brindle

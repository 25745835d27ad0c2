/*
 * Loads a file or text whole into data_ and hands it out piece by piece from position_. The Open
 * functions differ in where the bytes and their size come from, and a failed read leaves a reader
 * already at end. ReadLine raises the end flag together with the last piece, so callers test AtEnd
 * before each read.
 */
#include "tic/line_reader.h"

#include <algorithm>
#include <cstring>

#include "base/fs.h"

namespace brindle {

LineReader LineReader::OpenFile(int dirFd, const std::string& path)
{
    return OpenRead(std::nullopt, dirFd, path);
}

LineReader LineReader::OpenFileSized(std::uint64_t size, int dirFd, const std::string& path)
{
    return OpenRead(size, dirFd, path);
}

LineReader LineReader::OpenRead(std::optional<std::uint64_t> size, int dirFd,
                                const std::string& path)
{
    LineReader r;
    if (!size) {
        // Without a size from the caller the file's status supplies it; a failed status counts as
        // 0 bytes.
        const auto st = fs::Stat(dirFd, path);
        size = st ? static_cast<std::uint64_t>(st->Size) : 0;
    }
    auto data = fs::ReadFile(dirFd, path, std::min(*size, kMaxFileBytes));
    if (!data) {
        // An unreadable file is at end before any read, while an empty one still yields a single
        // empty line.
        r.end_ = true;
        return r;
    }
    // A file that shrank since its status was taken yields what it has.
    r.data_ = std::move(*data);
    const std::string full = fs::FullPath(fs::PathOf(dirFd).value_or("/"), path);
    const fs::PathParts parts = fs::SplitPath(full);
    r.fullPath_ = full;
    r.drive_ = parts.Drive;
    r.directory_ = parts.Directory;
    r.baseName_ = parts.BaseName;
    r.extension_ = parts.Extension;
    r.nameWithExtension_ = parts.BaseName + parts.Extension;
    return r;
}

LineReader LineReader::OpenText(std::string_view text, std::size_t size)
{
    LineReader r;
    // substr clamps a size beyond the text, and the copy lets the reader outlive the caller's
    // text.
    r.data_.assign(text.substr(0, size));
    return r;
}

LineReader LineReader::OpenFileAt(fs::FileAt& file)
{
    LineReader r;
    auto data =
        file.Found()
            ? file.Read(std::min(static_cast<std::uint64_t>(file.Status().Size), kMaxFileBytes))
            : std::nullopt;
    if (data)
        r.data_ = std::move(*data);
    else
        r.end_ = true;
    return r;
}

std::string LineReader::ReadLine()
{
    const std::size_t length = data_.size();
    const std::size_t start = position_;
    // Has to be worked out before position_ moves; the test for 0 also keeps data_[start - 1] in
    // range.
    pieceStartsLine_ = start == 0 || data_[start - 1] == '\n';
    if (start < length) {
        const std::size_t span = std::min(kMaxPiece, length - start);
        const void* nl = std::memchr(data_.data() + start, '\n', span);
        position_ = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data_.data()) + 1
                       : start + span;
    }
    std::string line = data_.substr(start, position_ - start);
    // For "a\nb" the second read returns "b" and sets end_ at once, so no empty line follows.
    if (position_ >= length) {
        end_ = true;
        // A read past the end hands out the last byte again.
        position_ = length ? length - 1 : 0;
    }
    // Cut only after position_ has moved past the whole piece: "ab\0cd\n" yields "ab", and the
    // next read starts after the line feed.
    if (const auto nul = line.find('\0'); nul != std::string::npos)
        line.resize(nul);
    return line;
}

}  // namespace brindle

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brindle {

namespace fs {
class FileAt;
}

// A whole file, or a copy of a text, handed out line by line; each line keeps its own
// line end. The content is read at once so that a tic costs one open and one read.
class LineReader {
public:
    // path relative to the directory open as dirFd, or absolute.
    static LineReader OpenFile(int dirFd, const std::string& path);
    static LineReader OpenFileSized(std::uint64_t size, int dirFd, const std::string& path);
    static LineReader OpenText(std::string_view text, std::size_t size);
    // Over a file already opened relative to a directory (a listing's tic), sized by the
    // status taken at that open; it has no path parts. A file that cannot be read gives
    // a reader at end at once, as OpenFile does.
    static LineReader OpenFileAt(fs::FileAt& file);

    // At most this many bytes make one line; a longer one comes out in pieces.
    static constexpr std::size_t kMaxPiece = 8191;
    // No real tic comes near this; whatever a file holds beyond it is ignored, as if the
    // file ended there, so that memory never grows with a file's size.
    static constexpr std::uint64_t kMaxFileBytes = 4 * 1024 * 1024;

    std::string ReadLine();
    // Everything read, for a caller that scans it in place (KeywordLines) instead of
    // taking it line by line.
    std::string_view Content() const { return data_; }
    bool AtEnd() const { return end_; }
    // False when the piece last handed out by ReadLine continues a line longer than
    // kMaxPiece: such a piece is never a keyword line, whatever it begins with.
    bool PieceStartsLine() const { return pieceStartsLine_; }

    // Present for a reader over a file that could be opened, absent otherwise.
    const std::optional<std::string>& BaseName() const { return baseName_; }
    const std::optional<std::string>& Directory() const { return directory_; }
    const std::optional<std::string>& Drive() const { return drive_; }
    const std::optional<std::string>& Extension() const { return extension_; }
    const std::optional<std::string>& NameWithExtension() const { return nameWithExtension_; }
    const std::optional<std::string>& FullPath() const { return fullPath_; }

private:
    LineReader() = default;
    static LineReader OpenRead(std::optional<std::uint64_t> size, int dirFd,
                               const std::string& path);

    std::optional<std::string> baseName_, directory_, drive_, extension_, nameWithExtension_,
        fullPath_;
    std::string data_;
    std::size_t position_ = 0;
    bool end_ = false;
    bool pieceStartsLine_ = true;
};

}  // namespace brindle

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brindle {

// A whole file, or a copy of a text, handed out line by line; each line keeps its own
// line end. The whole content is read at once so that a tic costs one open and one read.
class LineReader {
public:
    static LineReader OpenFile(const std::string& path);
    static LineReader OpenFileSized(std::uint64_t size, const std::string& path);
    static LineReader OpenText(std::string_view text, std::size_t size);
    // Over bytes that the caller has read from a file (relative to an open directory, so
    // the reader has no path parts); nothing stands for a file that could not be read,
    // which gives a reader at end at once, as OpenFile does.
    static LineReader OpenData(std::optional<std::string> data);

    // At most this many bytes make one line; a longer one comes out in pieces.
    static constexpr std::size_t kMaxPiece = 8191;

    std::string ReadLine();
    bool AtEnd() const { return end_; }

    // Present for a reader over a file that could be opened, absent otherwise.
    const std::optional<std::string>& BaseName() const { return baseName_; }
    const std::optional<std::string>& Directory() const { return directory_; }
    const std::optional<std::string>& Drive() const { return drive_; }
    const std::optional<std::string>& Extension() const { return extension_; }
    const std::optional<std::string>& NameWithExtension() const { return nameWithExtension_; }
    const std::optional<std::string>& FullPath() const { return fullPath_; }

private:
    LineReader() = default;
    static LineReader OpenRead(std::optional<std::uint64_t> size, const std::string& path);

    std::optional<std::string> baseName_, directory_, drive_, extension_, nameWithExtension_,
        fullPath_;
    std::string data_;
    std::size_t position_ = 0;
    bool end_ = false;
};

}  // namespace brindle

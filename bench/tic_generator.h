#pragma once

#include <string>
#include <vector>

namespace brindle::bench {

// Names as a busy inbound holds them: 8-hex-digit tics in mixed letter case, all distinct.
std::vector<std::string> TicNames(int count, unsigned seed = 1);

// The name of the file that tic i announces; a few tics share each file.
std::string AnnouncedName(int i);

// Tic i of a generated directory: 10 to 40 CRLF lines, several areas and origins, a CP866
// Ldesc that is now and then a long block.
std::string TicText(int i);

// Writes count tics into ticDir and the files they announce into filesDir (both must
// exist). The tics' times are spread over 2025 and 2026, so that a date filter on the
// year 2025 keeps about half of them. False when a file could not be written.
bool GenerateTics(const std::string& ticDir, const std::string& filesDir, int count);

// A fresh directory under $TMPDIR (or /tmp) with tics/ and files/ filled by GenerateTics;
// removed with everything in it by the destructor.
class TicDirectory {
public:
    explicit TicDirectory(int count);
    ~TicDirectory();
    TicDirectory(const TicDirectory&) = delete;
    TicDirectory& operator=(const TicDirectory&) = delete;
    bool Ok() const { return ok_; }
    std::string Tics() const { return path_ + "/tics"; }
    std::string Files() const { return path_ + "/files/"; }

private:
    std::string path_;
    bool ok_ = false;
};

}  // namespace brindle::bench

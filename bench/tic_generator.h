#pragma once

#include <string>
#include <vector>

namespace brindle::bench {

// Names as a busy inbound holds them: 8-hex-digit tics in mixed letter case.
std::vector<std::string> TicNames(int count, unsigned seed = 1);

// A typical tic of about 600 bytes: CRLF lines, Seenby and Path lines, a CP866 Ldesc.
std::string TicText(int i);

// A fresh directory with count tics; removed by the destructor.
class TicDirectory {
public:
    explicit TicDirectory(int count);
    ~TicDirectory();
    TicDirectory(const TicDirectory&) = delete;
    TicDirectory& operator=(const TicDirectory&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace brindle::bench

#pragma once

#include <ctime>
#include <string>

#include "base/fs.h"
#include "base/shared_state.h"

namespace brindle {

// The filter as it stood when a listing began, deciding each tic of one directory. Accept
// changes nothing and may run on several threads at once.
class TicFilter {
public:
    explicit TicFilter(const FilterSettings& settings);

    // The tic of that name in the directory open as dirFd.
    bool Accept(int dirFd, const std::string& name) const;
    // The same for an entry just found, whose type spares a status call where it tells,
    // reading the tic into buffer.
    bool Accept(int dirFd, const fs::FoundEntry& entry, fs::EntryBuffer& buffer) const;
    // False when no stage is on: every tic passes, and a listing that has just found the
    // name need not look at the file at all.
    bool LooksAtTics() const;
    // True when a key stage is on, so that a tic's content is read; false: its status
    // alone decides (AcceptByStatus), and no file need be opened.
    bool ReadsTics() const;
    // For a filter that reads no tic: the tic of that name in the directory open as dirFd.
    bool AcceptByStatus(int dirFd, const std::string& name) const;

private:
    bool PassesDate(std::time_t mtime) const;

    FilterSettings settings_;
    // A date stage of the year alone, as two instants: the first of that year and the first
    // of the next, in local time. Local time taken per tic would hold a lock of the C
    // library's on every thread (on 15 cores the date stage took half as long again).
    bool yearBounds_ = false;
    std::time_t yearStart_ = 0;
    std::time_t nextYearStart_ = 0;
};

// Whether the tic of that name in the shared current directory passes the shared filter.
bool AcceptTic(const SharedState& shared, const std::string& name);

}  // namespace brindle

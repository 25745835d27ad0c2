#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/fs.h"

namespace brindle {

// One pass over an open directory for the listing and the same-file search. Every entry
// goes to onEntry on the calling thread, in the directory's order; every "*.tic" entry
// is also handed to decide, which runs in batches on helper threads while the directory
// is still being read (so it must be safe to run concurrently). What decide accepts
// comes back in the directory's order, whatever the order of deciding. Without decide
// every tic is accepted without looking at it. decide reads the tics it must into the
// buffer it is given, one of its batch's own.
struct TicScan {
    bool AnyEntry = false;
    bool AnyTic = false;
    // The errno of a read of the directory that failed part way: what was found before it
    // is here, the rest is not. 0 when the directory was read to its end.
    int ReadError = 0;
    std::vector<std::string> Accepted;
};

TicScan ScanTics(fs::OpenDirectory& dir, const std::function<void(const fs::FoundEntry&)>& onEntry,
                 const std::function<bool(const fs::FoundEntry&, fs::EntryBuffer&)>& decide);

}  // namespace brindle

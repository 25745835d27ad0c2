#pragma once

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/filter_options.h"

namespace brindle {

struct Session;

struct DeleteRequest {
    bool WithFile = false;  // the files the tics announce go too, unless another tic needs one
    bool Yes = false;       // without it nothing is deleted: the list of what would be
    FilterOptions Filter;
    std::vector<std::string> Names;  // tics of the current directory; none: the filter's list
    bool NamesFromInput = false;     // "-": NUL-ended names on in, as list -0 writes them
    // Called once every name is bound to its file and before anything is deleted: where
    // a test changes the directory, as another program may.
    std::function<void()> AfterReading;
};

// brindle-cli delete, in the session's current directory with its settings loaded.
// Prints "tic NAME" and "file NAME" for each thing deleted (or, without Yes, that would
// be); what is kept is said on err. Returns 0 when everything asked for went (or would),
// 1 when something was kept or the directory could not be read.
int RunDeleteCommand(Session& session, const DeleteRequest& request, std::istream& in,
                     std::ostream& out, std::ostream& err);

}  // namespace brindle

#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace brindle {

// brindle-cli: the tic viewer and the list for a terminal. arguments excludes the
// program name. Returns the exit status: 0 done, 1 failed, 2 usage error.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// RunCli on open descriptors, as the program runs it: output that cannot be written is
// reported on errFd with status 1.
int RunCliOnDescriptors(const std::vector<std::string>& arguments, int outFd, int errFd);

}  // namespace brindle

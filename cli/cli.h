#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace brindle {

// brindle-cli: the tic viewer and the list for a terminal. arguments excludes the
// program name. Returns the exit status: 0 done, 1 failed, 2 usage error.
// Names on the command line are taken relative to startDirectory (the process's own
// working directory by default), as a shell started there would give them.
// delete - reads names from in (standard input when null).
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
           const std::string& startDirectory = ".", std::istream* in = nullptr);

// RunCli on open descriptors, as the program runs it: output that cannot be written is
// reported on errFd with status 1.
int RunCliOnDescriptors(const std::vector<std::string>& arguments, int outFd, int errFd);

// For a process that ends once its command has run, as brindle-cli does: the largest
// result a command makes (the check's, some milliseconds of freeing for 32000 tics) is
// then left for the end of the process to take back instead of freed on return.
void LeaveResultsToProcessEnd();

}  // namespace brindle

#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace brindle {

// brindle-cli: the tic viewer and the list for a terminal. arguments excludes the
// program name. Returns the exit status: 0 done, 1 failed, 2 usage error.
int RunCli(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace brindle

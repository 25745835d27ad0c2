#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace brindle {

struct Session;

// brindle-cli check [--json] [DIR]; arguments are those after "check". Returns the exit
// status: 0 nothing wrong, 3 problems found, 1 the check could not run, 2 a usage error.
// The settings are read, and DIR entered, in session.
int RunCheckCommand(Session& session, const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err);

}  // namespace brindle

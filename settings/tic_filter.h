#pragma once

#include <string>

namespace brindle {

// Whether the tic of that name in the current directory passes the shared filter.
bool AcceptTic(const std::string& name);

}  // namespace brindle

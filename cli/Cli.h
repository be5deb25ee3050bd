#pragma once

#include <iostream>

namespace tempora {

// tempora-cli COMMAND [OPTIONS] FILE: every report of the system from a shell.
// Standard output holds only the command's report; every diagnostic goes to `err`.
// Exit codes: 0 done (for plan: solution found), 1 plan found no solution, 2 usage error,
// unreadable file, refused instance or unwritable output.
int runCli(int argc, const char* const* argv, std::ostream& out = std::cout, std::ostream& err = std::cerr);

inline constexpr const char* TEMPORA_VERSION = "1.0.0";

}  // namespace tempora

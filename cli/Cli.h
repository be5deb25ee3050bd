#pragma once

// tempora-cli COMMAND [OPTIONS] FILE: every report of the system from a shell.
// Standard output holds only the command's report; every diagnostic goes to `err`.
// Exit codes: see ExitCode.h.

#include <ostream>

namespace tempora {

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tempora

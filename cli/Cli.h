#pragma once

// tempora-cli COMMAND [OPTIONS] FILE: every report of the system from a shell.
// Standard output holds only the command's report; every diagnostic goes to `err`.
// Exit codes: see ExitCode.h.

#include <atomic>
#include <ostream>

namespace tempora {

// `stop`, when given, is the stop of the long work of a command (Interrupt.h): set, the
// command ends with what it has and exit code 130.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           const std::atomic<bool>* stop = nullptr);

}  // namespace tempora

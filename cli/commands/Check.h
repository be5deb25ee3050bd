#pragma once

// tempora-cli check FILE...: loads each file as every other command does and prints what the
// loader found, one diagnostic a line ("FILE:LINE:COLUMN: warning: MESSAGE [CODE]") and a
// count, or with --format json one document "check" a file.

#include <string>
#include <vector>

#include "CommandLine.h"

namespace tempora::cli {

struct CheckOptions {
    std::vector<std::string> files;
    bool werror = false;  // warnings count as errors
    bool quiet = false;   // print only the count
};

void setUpCheck(CLI::App& command, CheckOptions& options);

// Exit codes: done (0) when nothing was found, findings (1) when only warnings, failure (2)
// on an error or an unreadable file. The diagnostics go to `out`; `err` gets only what
// --verbose asks for: the lines read and the loader's own messages.
ExitCode runCheck(const CheckOptions& options, const CommandContext& context);

}  // namespace tempora::cli

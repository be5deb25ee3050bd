#pragma once

// The commands of tempora-cli: each loads its file and writes its report.

#include <ostream>

#include "ExitCode.h"
#include "Options.h"

namespace tempora::cli {

// Runs the command the options name; the report goes to `out`, every diagnostic to `err`.
ExitCode runCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tempora::cli

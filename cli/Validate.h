#pragma once

// tempora-cli validate INSTANCE PLAN: reads a plan (the solution text of plan --write, or the
// JSON document of plan --format json), replays it and reports every finding.

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "ExitCode.h"
#include "Options.h"

namespace tempora::cli {

// The whole of a file; nothing when it cannot be read or is a folder.
std::optional<std::string> readWholeFile(const std::string& fileName);

// Exit 0 valid (warnings and notes allowed), 1 invalid, 2 an unreadable instance or plan, or a
// plan file that holds no plan.
ExitCode runValidate(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tempora::cli

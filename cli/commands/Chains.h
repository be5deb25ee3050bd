#pragma once

// tempora-cli chains FILE: the event chains of the planner, or their JSON document "chains".

#include <string>

#include "CommandLine.h"

namespace tempora::cli {

struct ChainsOptions {
    std::string fileName;
    bool quiet = false;    // print none of the description's findings
    bool lenient = false;  // compute on a description with errors (--lenient)
};

void setUpChains(CLI::App& command, ChainsOptions& options);

ExitCode runChains(const ChainsOptions& options, const CommandContext& context);

}  // namespace tempora::cli

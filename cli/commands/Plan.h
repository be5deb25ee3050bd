#pragma once

// tempora-cli plan FILE: searches for a plan and prints the solution (text, short text or the
// JSON document "plan"), and keeps the solution text in a file when asked.

#include <optional>
#include <string>

#include "CommandLine.h"

namespace tempora::cli {

struct PlanOptions {
    std::string fileName;
    bool write = false;                     // the solution text beside FILE, under the derived name
    std::optional<std::string> outputFile;  // the solution text in this file
    bool compact = false;                   // the short text report
    std::optional<long long> maxNodes;      // at most this many stored nodes (default: from memory)
    bool progress = false;                  // report progress even when standard error is no terminal
    bool quiet = false;                     // no progress report at all, nor the description's findings
    bool lenient = false;                   // compute on a description with errors (--lenient)
    bool anyRule = false;                   // the depth-first search: any rule of each event
    bool timed = false;                     // the default said aloud: the search of a run
    long long jobs = 0;                     // threads of the exploration by layers; 0: one a core
};

void setUpPlan(CLI::App& command, PlanOptions& options);

// Exit codes: done (a plan found), not_found, limit_reached (the node limit), failure (an
// unreadable file, a refused instance, a solution file that cannot be written).
ExitCode runPlan(const PlanOptions& options, const CommandContext& context);

}  // namespace tempora::cli

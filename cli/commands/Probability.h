#pragma once

// tempora-cli probability FILE: the exact probability that the goal is reached when every
// event occurs at a time point uniform on its interval, independently (ExactProbability.h),
// with the accuracy it is guaranteed to and the work it took (text or the JSON document
// "probability"); with --curve, the exact probability that the goal has held by time t (SVG,
// or its points as CSV or the JSON document "exactCurve").

#include <optional>
#include <string>

#include "CommandLine.h"

namespace tempora::cli {

struct ProbabilityOptions {
    std::string fileName;
    std::optional<double> by;               // the goal counts only when it first holds at a time point <= by
    std::optional<long long> maxNodes;      // at most this many states held (default: from memory)
    bool progress = false;                  // report progress even when standard error is no terminal
    bool quiet = false;                     // no progress report, no work line and no findings on standard error
    bool lenient = false;                   // compute on a description with errors (--lenient)
    long long jobs = 0;                     // threads; 0: one a core
    bool curve = false;                     // the probability over time
    std::optional<std::string> outputFile;  // --curve: the picture's or the points' file
};

void setUpProbability(CLI::App& command, ProbabilityOptions& options);

// Exit codes: done; failure (a usage error, an unreadable file, an instance that cannot be run,
// an unwritable picture); limitReached (the state limit).
ExitCode runProbability(const ProbabilityOptions& options, const CommandContext& context);

}  // namespace tempora::cli

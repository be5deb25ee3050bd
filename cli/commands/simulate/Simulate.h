#pragma once

// tempora-cli simulate FILE: random runs and their reports (text, short text or one JSON
// document "run" a run), how often the goal was reached (--summary and the options that
// imply it, Summary.h) or the probability that the goal has held by time t (--curve: SVG, JSON
// or CSV).

#include <optional>
#include <string>

#include "CommandLine.h"
#include "Summary.h"
#include "tempora/simulation/EstimateSettings.h"

namespace tempora::cli {

struct SimulateOptions {
    std::string fileName;
    bool quiet = false;    // print none of the description's findings
    bool lenient = false;  // compute on a description with errors (--lenient)
    // --scale, --runs, --seed, --generator and the summary's options (runsToCount says how many
    // runs a summary counts; the reports and the curve play --runs, by default 1).
    EstimateSettings settings;
    // The sound generator's run the reports start from (from 1): with --runs 1, that run alone.
    std::optional<long long> firstRun;
    bool summary = false;
    bool compact = false;                   // the short text report
    bool curve = false;                     // the goal's probability over time
    bool progress = false;                  // a summary's or a curve's progress on standard error
    bool exact = false;                     // --curve: the exact curve drawn over the estimated one
    std::optional<std::string> outputFile;  // --curve: the picture's or the points' file
};

void setUpSimulate(CLI::App& command, SimulateOptions& options);

// Exit codes: done, failure (an unreadable file, a run that could not run, an unwritable
// picture); with --threshold those of runSummary.
ExitCode runSimulate(const SimulateOptions& options, const CommandContext& context);

}  // namespace tempora::cli

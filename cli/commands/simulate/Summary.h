#pragma once

// simulate's summary: how often the goal was reached in quiet runs, with a confidence
// interval; the number of runs from a precision (--epsilon), a sequential test of a
// threshold (--threshold), a time bound (--by) and runs spread over threads (--jobs).

#include <optional>
#include <string>

#include "CommandLine.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/EstimateSettings.h"

namespace tempora::cli {

struct SimulateOptions;

// Adds the summary's options to simulate, each onto its setting of the estimate; they need
// --summary, which --epsilon and --threshold imply.
void addSummaryOptions(CLI::App& command, EstimateSettings& settings);

// The usage error of the summary options of a simulate command line, or nothing when they
// go together.
std::optional<std::string> summaryOptionsError(const SimulateOptions& options);

// --summary, or an option that prints a summary (--epsilon, --threshold).
bool asksForSummary(const SimulateOptions& options);

// Counts the runs the options ask for and writes the summary to `out` (text or JSON), the
// runs that could not run to `err`. Exit code: 0 done (--threshold: at least P), 1
// --threshold: below P, 2 some run could not run, 3 --threshold: undecided within --runs, 130
// stopped by Ctrl-C (the summary then counts the first runs, marked as stopped early).
ExitCode runSummary(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context);

}  // namespace tempora::cli

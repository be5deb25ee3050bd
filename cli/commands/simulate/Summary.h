#pragma once

// simulate's summary: how often the goal was reached in quiet runs, with a confidence
// interval; the number of runs from a precision (--epsilon), a sequential test of a
// threshold (--threshold), a time bound (--by) and runs spread over threads (--jobs).

#include <optional>
#include <ostream>
#include <string>

#include "CommandLine.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Statistics.h"

namespace tempora::cli {

struct SimulateOptions;

// The summary options as given; each is unset when its option was not.
struct SummaryOptions {
    std::optional<double> epsilon;
    std::optional<double> confidence;
    std::optional<double> alpha;
    std::optional<IntervalMethod> interval;
    std::optional<double> threshold;
    std::optional<double> indifference;
    std::optional<double> beta;
    std::optional<double> timeBound;
    std::optional<long long> jobs;
};

// Adds the summary's options to simulate; they need --summary, which --epsilon and
// --threshold imply.
void addSummaryOptions(CLI::App& command, SummaryOptions& summary);

// The usage error of the summary options of a simulate command line, or nothing when they
// go together.
std::optional<std::string> summaryOptionsError(const SimulateOptions& options);

// --summary, or an option that prints a summary (--epsilon, --threshold).
bool asksForSummary(const SimulateOptions& options);

// The runs simulate plays or counts: --runs (default 1), the runs --epsilon needs, or with
// --threshold and no --runs the most the test may take.
long long runsToCount(const SimulateOptions& options);

// The default and the most runs of a sequential test.
inline constexpr long long DEFAULT_TEST_RUNS = 10000000;

// The request of the runs the options ask for, the summary of their estimate, and its text
// report (the JSON one is writeSummaryJson of Json.h).
EstimateRequest estimateRequest(const SimulateOptions& options);
report::RunSummary summaryOf(const SimulateOptions& options, const EstimateRequest& request, const Estimate& estimate);
void writeSummaryText(const report::RunSummary& summary, std::ostream& out);

// Counts the runs the options ask for and writes the summary to `out` (text or JSON), the
// runs that could not run to `err`. Exit code: 0 done (--threshold: at least P), 1
// --threshold: below P, 2 some run could not run, 3 --threshold: undecided within --runs.
ExitCode runSummary(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context);

}  // namespace tempora::cli

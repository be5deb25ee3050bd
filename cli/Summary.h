#pragma once

// simulate's summary: how often the goal was reached in quiet runs, with a confidence
// interval; the number of runs from a precision (--epsilon), a sequential test of a
// threshold (--threshold), a time bound (--by) and runs spread over threads (--jobs).

#include <optional>
#include <ostream>
#include <string>

#include "ExitCode.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Statistics.h"

namespace tempora::cli {

struct Options;

// The summary options as given; each is unset when its option was not.
struct SummaryOptions {
    bool runsGiven = false;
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

// The usage error of the summary options of a simulate command line, or nothing when they
// go together. Sets options.summary when --epsilon or --threshold asks for a summary.
std::optional<std::string> checkSummaryOptions(Options& options);

// The default and the most runs of a sequential test.
inline constexpr long long DEFAULT_TEST_RUNS = 10000000;

// Counts the runs the options ask for and writes the summary to `out` (text or JSON), the
// runs that could not run to `err`. Exit code: 0 done (--threshold: at least P), 1
// --threshold: below P, 2 some run could not run, 3 --threshold: undecided within --runs.
ExitCode runSummary(const TemporalInstance& instance, const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tempora::cli

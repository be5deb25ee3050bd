/*
 * Estimates how often the goal is reached over many runs and reports it as text or JSON. The work
 * has two stages that must run in order: checkSummaryOptions refuses combinations that clash and
 * writes the derived run count and summary flag back into the options, then runSummary reads those
 * options, builds one request for the estimator and prints its result. Confidence and alpha are
 * two views of one setting, so both stages read them through the same helpers. Messages about runs
 * that could not run go to the error stream, apart from the summary.
 */
#include "Summary.h"

#include <cmath>
#include <cstdint>
#include <sstream>

#include "Json.h"
#include "Options.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::cli {

namespace {

const char* const PREFIX = "tempora-cli: ";

// The most runs a summary may count, as --runs allows.
constexpr double MOST_RUNS = 1000000000.0;

// A number as the reports print it (six significant digits).
std::string shortNumber(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// A confidence as a percentage: 95, 99.9 (up to ten digits, so that 0.9999999 stays apart
// from 100).
std::string percent(double confidence) {
    std::ostringstream text;
    text.precision(10);
    text << confidence * 100.0;
    return text.str();
}

// Mirror of alphaOf: the option that was given is passed on as it is, and the other is derived
// from it. With --alpha 0.01 this gives 0.99; with neither option, 0.95.
double confidenceOf(const SummaryOptions& summary) {
    if (summary.alpha) {
        return 1.0 - *summary.alpha;
    }
    return summary.confidence.value_or(0.95);
}

// The default is written as 0.05 because 1.0 - 0.95 is not exactly 0.05 in floating point.
double alphaOf(const SummaryOptions& summary) {
    if (summary.alpha) {
        return *summary.alpha;
    }
    return summary.confidence ? 1.0 - *summary.confidence : 0.05;
}

const char* verdictName(TestVerdict verdict) {
    switch (verdict) {
        case TestVerdict::at_least:
            return "atLeast";
        case TestVerdict::below:
            return "below";
        // Leaves the switch, so that undecided shares the final return with any value not listed.
        case TestVerdict::undecided:
            break;
    }
    return "undecided";
}

}  // namespace

// Stops at the first error, so the order of the checks decides which message a user with several
// mistakes sees. Options are changed only after the checks that concern them, so a returned error
// leaves them as they were.
std::optional<std::string> checkSummaryOptions(Options& options) {
    SummaryOptions& summary = options.statistics;
    if (summary.epsilon && summary.runsGiven) {
        return "--runs and --epsilon do not go together: --epsilon sets the number of runs";
    }
    if (summary.epsilon && summary.threshold) {
        return "--epsilon and --threshold do not go together: the test takes the runs it needs";
    }
    if (summary.confidence && summary.alpha) {
        return "--confidence and --alpha do not go together: --alpha is 1 - confidence";
    }
    // Both values shape the sequential test alone and would have no effect without it.
    if (!summary.threshold) {
        if (summary.indifference) {
            return "--indifference goes with --threshold";
        }
        if (summary.beta) {
            return "--beta goes with --threshold";
        }
    }
    const bool asksForSummary = summary.epsilon || summary.threshold;
    // Epsilon and threshold cannot both be set here, so naming one of them is enough. If both
    // --compact and --curve are given, --compact is named.
    if (asksForSummary && (options.compact || options.curve)) {
        return std::string(summary.epsilon ? "--epsilon" : "--threshold") + " prints a summary and does not go with " +
               (options.compact ? "--compact" : "--curve");
    }
    if (!options.summary && !asksForSummary) {
        // The first given entry is the one reported. --indifference and --beta need no entry: they
        // were already refused without --threshold, which itself asks for a summary.
        const std::pair<bool, const char*> needsSummary[] = {
            {summary.interval.has_value(), "--interval"}, {summary.confidence.has_value(), "--confidence"},
            {summary.alpha.has_value(), "--alpha"},       {summary.timeBound.has_value(), "--by"},
            {summary.jobs.has_value(), "--jobs"},
        };
        for (const auto& [given, name] : needsSummary) {
            if (given) {
                return std::string(name) + " goes with --summary, --epsilon or --threshold";
            }
        }
    }
    if (summary.threshold) {
        const double threshold = *summary.threshold;
        const double indifference = summary.indifference.value_or(0.01);
        // Written as a negated condition so that a NaN is refused too. With the default
        // indifference, a threshold of 0.995 fails because 1.005 lies above 1; a threshold of 0.05
        // with an indifference of 0.05 fails because the lower end is not above 0.
        if (!(threshold - indifference > 0.0 && threshold + indifference < 1.0)) {
            return "--threshold " + shortNumber(threshold) + " with an indifference of " + shortNumber(indifference) +
                   " reaches beyond (0, 1): both threshold - indifference and threshold + indifference must lie "
                   "strictly between 0 and 1";
        }
        // For a test the run count is a ceiling, not a target, since the test stops once it can
        // decide. An explicit --runs is kept as that ceiling.
        if (!summary.runsGiven) {
            options.runs = DEFAULT_TEST_RUNS;
        }
    }
    if (summary.epsilon) {
        // The bound grows with 1 / epsilon squared, so halving epsilon asks for about four times
        // as many runs. It is kept as a double until it is known to fit.
        const double runs = chernoffHoeffdingRuns(*summary.epsilon, alphaOf(summary));
        // Also catches infinity and NaN, which must not reach the integer conversion below.
        if (!(runs <= MOST_RUNS)) {
            std::ostringstream message;
            // Lets a large run count print in full instead of as 1.84444e+09. Epsilon keeps its
            // six digits because shortNumber formats it in a stream of its own.
            message.precision(15);
            message << "--epsilon " << shortNumber(*summary.epsilon) << " at " << percent(confidenceOf(summary))
                    << "% confidence needs " << runs << " runs, more than the 1000000000 allowed";
            return message.str();
        }
        options.runs = static_cast<long long>(runs);
    }
    options.summary = options.summary || asksForSummary;
    return std::nullopt;
}

// Results are settled in a fixed order: notes on runs that could not run, then the summary if at
// least one run counted, then the exit code. Expects options that checkSummaryOptions has
// accepted, since options.runs may have been set there.
ExitCode runSummary(const TemporalInstance& instance, const Options& options, std::ostream& out, std::ostream& err) {
    const SummaryOptions& summary = options.statistics;
    EstimateRequest request;
    request.granularityScale = static_cast<int>(options.scale);
    request.seed = static_cast<std::uint32_t>(options.seed);
    request.runs = static_cast<std::uint64_t>(options.runs);
    // Without --by the request keeps its own default bound.
    if (summary.timeBound) {
        request.timeBound = *summary.timeBound;
    }
    request.interval = summary.interval.value_or(IntervalMethod::wilson);
    request.confidence = confidenceOf(summary);
    if (summary.threshold) {
        const double alpha = alphaOf(summary);
        // Beta follows alpha unless given, so both kinds of wrong verdict get the same limit:
        // --confidence 0.99 alone sets both to about 0.01.
        request.test = SequentialTestParameters{*summary.threshold, summary.indifference.value_or(0.01), alpha,
                                                summary.beta.value_or(alpha)};
    }
    // Giving --jobs at all switches to per-run streams, even --jobs 1. The choice is recorded in
    // the document as perRunStreams.
    if (summary.jobs) {
        request.streams = RunStreams::per_run;
        request.threads = static_cast<unsigned>(*summary.jobs);
    }
    const Estimate estimate = estimateProbability(instance, request);

    // A run that could not run is not counted; the first one says why, and a line counts them.
    if (estimate.firstNotRun) {
        err << PREFIX;
        // An incomplete draw is rebuilt from the blocked event so that the message is the one used
        // for a single run.
        writeNotRun(instance, TimePointDraw{false, estimate.firstNotRun->blockedEventId}, request.granularityScale,
                    err);
        // estimate.runs leaves out the failed runs, so the total is the sum: 998 counted and 2
        // failed prints "2 of 1000".
        err << PREFIX << estimate.notRun << " of " << estimate.runs + estimate.notRun
            << " simulations could not run and are not counted\n";
        err.flush();
    }
    // With no counted run there is no estimate to show, and nothing is written to the output
    // stream.
    if (estimate.runs > 0) {
        RunSummary document;
        document.runs = static_cast<long long>(estimate.runs);
        document.notRun = static_cast<long long>(estimate.notRun);
        document.goalReached = static_cast<long long>(estimate.goalReached);
        document.probability = estimate.probability;
        document.interval = estimate.interval;
        document.method = intervalMethodName(request.interval).data();
        document.confidence = request.confidence;
        document.timeBound = summary.timeBound;
        if (summary.epsilon) {
            // Holds the planned number of runs; the document's own count can be lower when some
            // could not run.
            document.sampleSize = SampleSize{*summary.epsilon, request.confidence, options.runs};
        }
        if (request.test) {
            document.test = ThresholdTest{request.test->threshold,       request.test->indifference,
                                          request.test->alpha,           request.test->beta,
                                          verdictName(estimate.verdict), static_cast<long long>(estimate.runs)};
        }
        document.perRunStreams = request.streams == RunStreams::per_run;
        if (options.format == Format::json) {
            writeSummaryJson(document, out);
        } else {
            if (document.sampleSize) {
                out << options.runs << " simulations for a precision of +-" << *summary.epsilon << " at "
                    << percent(request.confidence) << "% confidence (Chernoff-Hoeffding bound)\n";
            }
            if (document.test) {
                out << "Probability >= " << request.test->threshold << ": ";
                // Undecided is told apart first, because it would otherwise be printed as "no".
                if (estimate.verdict == TestVerdict::undecided) {
                    out << "undecided within " << estimate.runs << " simulations";
                } else {
                    out << (estimate.verdict == TestVerdict::at_least ? "yes" : "no") << ", decided after "
                        << estimate.runs << " simulations";
                }
                out << " (sequential probability ratio test, indifference " << request.test->indifference << ", alpha "
                    << request.test->alpha << ", beta " << request.test->beta << ")\n";
            }
            out << "Goal accomplished";
            if (summary.timeBound) {
                out << " by time " << *summary.timeBound;
            }
            out << " in " << estimate.goalReached << " of " << estimate.runs << " simulations\n";
            out << "Estimated probability " << estimate.probability << ", " << percent(request.confidence)
                << "% confidence interval [" << estimate.interval.low << ", " << estimate.interval.high << "] ("
                << intervalMethodTitle(request.interval) << ")\n";
            out.flush();
        }
    }
    // A failed run outranks the verdict: even a decided test then ends in failure, although its
    // summary has been printed.
    if (estimate.notRun > 0) {
        return ExitCode::failure;
    }
    if (request.test) {
        switch (estimate.verdict) {
            case TestVerdict::at_least:
                return ExitCode::done;
            case TestVerdict::below:
                return ExitCode::belowThreshold;
            case TestVerdict::undecided:
                return ExitCode::limitReached;
        }
    }
    // Reached without a test, where an estimate has no pass or fail of its own.
    return ExitCode::done;
}

}  // namespace tempora::cli

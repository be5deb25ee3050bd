#include "Summary.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <sstream>
#include <utility>

#include "CommandSupport.h"
#include "OptionValues.h"
#include "Simulate.h"
#include "tempora/report/Json.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::cli {

namespace {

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

double confidenceOf(const SummaryOptions& summary) {
    if (summary.alpha) {
        return 1.0 - *summary.alpha;
    }
    return summary.confidence.value_or(0.95);
}

double alphaOf(const SummaryOptions& summary) {
    if (summary.alpha) {
        return *summary.alpha;
    }
    return summary.confidence ? 1.0 - *summary.confidence : 0.05;
}

// The runs of the Chernoff-Hoeffding bound for --epsilon at the confidence; may exceed
// MOST_RUNS.
double epsilonRuns(const SummaryOptions& summary) { return chernoffHoeffdingRuns(*summary.epsilon, alphaOf(summary)); }

CLI::Validator intervalName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return intervalMethodFromName(text) ? std::string()
                                                : "takes wilson, clopper-pearson or agresti-coull, not '" + text + "'";
        },
        "");
}

// Options that exclude each other, or that only go with --threshold.
std::optional<std::string> pairingError(const SummaryOptions& summary, bool runsGiven) {
    if (summary.epsilon && runsGiven) {
        return "--runs and --epsilon do not go together: --epsilon sets the number of runs";
    }
    if (summary.epsilon && summary.threshold) {
        return "--epsilon and --threshold do not go together: the test takes the runs it needs";
    }
    if (summary.confidence && summary.alpha) {
        return "--confidence and --alpha do not go together: --alpha is 1 - confidence";
    }
    if (summary.threshold && alphaOf(summary) + summary.beta.value_or(alphaOf(summary)) >= 1.0) {
        return "--alpha " + shortNumber(alphaOf(summary)) + " and --beta " +
               shortNumber(summary.beta.value_or(alphaOf(summary))) + (summary.beta ? "" : " (alpha's)") +
               " add up to 1 or more: the test could answer either way without a run; their sum must be below 1";
    }
    if (!summary.threshold) {
        if (summary.indifference) {
            return "--indifference goes with --threshold";
        }
        if (summary.beta) {
            return "--beta goes with --threshold";
        }
    }
    return std::nullopt;
}

// A summary asked for beside another report, or an option only a summary reads given without
// one.
std::optional<std::string> summaryNeededError(const SimulateOptions& options) {
    const SummaryOptions& summary = options.statistics;
    const bool implied = summary.epsilon || summary.threshold;
    if (implied && (options.compact || options.curve)) {
        return std::string(summary.epsilon ? "--epsilon" : "--threshold") + " prints a summary and does not go with " +
               (options.compact ? "--compact" : "--curve");
    }
    if (!options.summary && !implied) {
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
    return std::nullopt;
}

// A threshold whose indifference region leaves (0, 1), or a precision that needs more runs
// than allowed.
std::optional<std::string> rangeError(const SummaryOptions& summary) {
    if (summary.threshold) {
        const double threshold = *summary.threshold;
        const double indifference = summary.indifference.value_or(0.01);
        if (!(threshold - indifference > 0.0 && threshold + indifference < 1.0)) {
            return "--threshold " + shortNumber(threshold) + " with an indifference of " + shortNumber(indifference) +
                   " reaches beyond (0, 1): both threshold - indifference and threshold + indifference must lie "
                   "strictly between 0 and 1";
        }
    }
    if (summary.epsilon) {
        const double runs = epsilonRuns(summary);
        if (!(runs <= MOST_RUNS)) {
            std::ostringstream message;
            message.precision(15);
            message << "--epsilon " << shortNumber(*summary.epsilon) << " at " << percent(confidenceOf(summary))
                    << "% confidence needs " << runs << " runs, more than the 1000000000 allowed";
            return message.str();
        }
    }
    return std::nullopt;
}

}  // namespace

EstimateRequest estimateRequest(const SimulateOptions& options) {
    const SummaryOptions& summary = options.statistics;
    EstimateRequest request;
    request.granularityScale = static_cast<int>(options.scale);
    request.seed = static_cast<std::uint32_t>(options.seed);
    request.runs = static_cast<std::uint64_t>(runsToCount(options));
    if (summary.timeBound) {
        request.timeBound = *summary.timeBound;
    }
    request.interval = summary.interval.value_or(IntervalMethod::wilson);
    request.confidence = confidenceOf(summary);
    if (summary.threshold) {
        const double alpha = alphaOf(summary);
        request.test = SequentialTestParameters{*summary.threshold, summary.indifference.value_or(0.01), alpha,
                                                summary.beta.value_or(alpha)};
    }
    request.generator = options.generator;
    if (summary.jobs) {
        request.streams = RunStreams::per_run;
        request.threads = static_cast<unsigned>(*summary.jobs);
    }
    return request;
}

namespace {

// A run that could not run is not counted; the first one says why (and, with the sound
// generator, which run it was, so that it can be played alone), and a line counts them.
void reportNotRun(const TemporalInstance& instance, const EstimateRequest& request, const Estimate& estimate,
                  std::ostream& err) {
    if (!estimate.firstNotRun) {
        return;
    }
    const NotRunRun& first = *estimate.firstNotRun;
    err << PREFIX;
    writeNotRun(instance, TimePointDraw{false, first.blockedEventId, first.reason}, request.granularityScale, err);
    if (request.generator == Generator::sound) {
        err << PREFIX << "the first was run " << first.index + 1 << " of seed " << first.seed << " (simulate --seed "
            << first.seed << " --first-run " << first.index + 1 << " --runs 1 plays it alone)\n";
    }
    err << PREFIX << estimate.notRun << " of " << estimate.runs + estimate.notRun
        << " simulations could not run and are not counted\n";
    err.flush();
}

}  // namespace

report::RunSummary summaryOf(const SimulateOptions& options, const EstimateRequest& request, const Estimate& estimate) {
    report::RunSummary summary;
    summary.runs = static_cast<long long>(estimate.runs);
    summary.notRun = static_cast<long long>(estimate.notRun);
    summary.goalReached = static_cast<long long>(estimate.goalReached);
    summary.probability = estimate.probability;
    summary.interval = estimate.interval;
    summary.method = request.interval;
    summary.confidence = request.confidence;
    summary.timeBound = options.statistics.timeBound;
    if (options.statistics.epsilon) {
        summary.sampleSize = report::SampleSize{*options.statistics.epsilon, request.confidence, runsToCount(options)};
    }
    if (request.test) {
        summary.test = report::ThresholdTest{request.test->threshold, request.test->indifference, request.test->alpha,
                                             request.test->beta,      estimate.verdict,           summary.runs};
    }
    summary.perRunStreams = request.streams == RunStreams::per_run;
    summary.generator = request.generator;
    return summary;
}

void writeSummaryText(const report::RunSummary& summary, std::ostream& out) {
    if (summary.sampleSize) {
        out << summary.sampleSize->runs << " simulations for a precision of +-" << summary.sampleSize->epsilon << " at "
            << percent(summary.confidence) << "% confidence (Chernoff-Hoeffding bound)\n";
    }
    if (summary.test) {
        const report::ThresholdTest& test = *summary.test;
        out << "Probability >= " << test.threshold << ": ";
        if (test.verdict == TestVerdict::undecided) {
            out << "undecided within " << summary.runs << " simulations";
        } else {
            out << (test.verdict == TestVerdict::at_least ? "yes" : "no") << ", decided after " << summary.runs
                << " simulations";
        }
        out << " (sequential probability ratio test, indifference " << test.indifference << ", alpha " << test.alpha
            << ", beta " << test.beta << ")\n";
    }
    out << "Goal accomplished";
    if (summary.timeBound) {
        out << " by time " << *summary.timeBound;
    }
    out << " in " << summary.goalReached << " of " << summary.runs << " simulations\n";
    out << "Estimated probability " << summary.probability << ", " << percent(summary.confidence)
        << "% confidence interval [" << summary.interval.low << ", " << summary.interval.high << "] ("
        << intervalMethodTitle(summary.method) << ")\n";
    if (summary.generator == Generator::sound) {
        out << "Sound generator (xoshiro256**, a stream per run of the seed, exact time points)\n";
    }
    out.flush();
}

namespace {

ExitCode summaryExitCode(const EstimateRequest& request, const Estimate& estimate) {
    if (estimate.notRun > 0) {
        return ExitCode::failure;
    }
    if (request.test) {
        switch (estimate.verdict) {
            case TestVerdict::at_least:
                return ExitCode::done;
            case TestVerdict::below:
                return ExitCode::below_threshold;
            case TestVerdict::undecided:
                return ExitCode::limit_reached;
        }
    }
    return ExitCode::done;
}

}  // namespace

void addSummaryOptions(CLI::App& command, SummaryOptions& summary) {
    const std::string fraction = "a number between 0 and 1 (both excluded)";
    command
        .add_option("--epsilon", summary.epsilon,
                    "summary from as many runs as estimate the probability to +-E at the confidence "
                    "(Chernoff-Hoeffding bound)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("E");
    command.add_option("--confidence", summary.confidence, "confidence of the interval (default 0.95)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("C");
    command
        .add_option("--alpha", summary.alpha,
                    "1 - confidence; with --threshold, the chance of answering below when it is at least")
        ->check(realBetween(0, 1, fraction))
        ->type_name("A");
    command
        .add_option_function<std::string>(
            "--interval", [&summary](const std::string& name) { summary.interval = intervalMethodFromName(name); },
            "wilson (default), clopper-pearson (exact) or agresti-coull")
        ->check(intervalName())
        ->type_name("METHOD");
    command
        .add_option("--threshold", summary.threshold,
                    "decide whether the probability is at least P by a sequential test, stopping when it can "
                    "(exit code 0 yes, 1 no, 3 undecided within --runs)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("P");
    command
        .add_option("--indifference", summary.indifference,
                    "--threshold: either answer is right within P +- D (default 0.01)")
        ->check(realBetween(0, 0.5, "a number between 0 and 0.5 (both excluded)"))
        ->type_name("D");
    command
        .add_option("--beta", summary.beta,
                    "--threshold: the chance of answering at least when it is below (default: alpha)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("B");
    command.add_option("--by", summary.timeBound, "count a run only when the goal first holds at a time point <= T")
        ->check(anyReal())
        ->type_name("T");
    addJobsOption(command, summary.jobs,
                  "spread the runs over N threads (0: one a core), each run with a stream of its own");
}

std::optional<std::string> summaryOptionsError(const SimulateOptions& options) {
    if (std::optional<std::string> error = pairingError(options.statistics, options.runs.has_value())) {
        return error;
    }
    if (std::optional<std::string> error = summaryNeededError(options)) {
        return error;
    }
    return rangeError(options.statistics);
}

bool asksForSummary(const SimulateOptions& options) {
    return options.summary || options.statistics.epsilon || options.statistics.threshold;
}

long long runsToCount(const SimulateOptions& options) {
    if (options.statistics.epsilon) {
        return static_cast<long long>(epsilonRuns(options.statistics));
    }
    if (options.runs) {
        return *options.runs;
    }
    return options.statistics.threshold ? DEFAULT_TEST_RUNS : 1;
}

ExitCode runSummary(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    const EstimateRequest request = estimateRequest(options);
    const Estimate estimate = estimateProbability(instance, request);
    reportNotRun(instance, request, estimate, context.err);
    if (estimate.runs > 0) {
        const report::RunSummary summary = summaryOf(options, request, estimate);
        if (context.json()) {
            report::writeSummaryJson(summary, context.out);
        } else {
            writeSummaryText(summary, context.out);
        }
    }
    return summaryExitCode(request, estimate);
}

}  // namespace tempora::cli

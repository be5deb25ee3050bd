/*
 * Binds simulate's summary options to the settings of an estimate, checks them, runs the estimate
 * and turns its result into a report and an exit code. The options write into the same settings
 * that summaryOptionsError checks and runSummary builds its request from, and a setting left empty
 * means the option was not given. In runSummary the runs that could not run go to the error stream
 * first, then the summary goes to the output as text or JSON. The exit code is picked last, an
 * interrupt ahead of a run that could not run and that ahead of the verdict of a threshold test.
 */
#include "Summary.h"

#include <CLI/CLI.hpp>
#include <utility>
#include <vector>

#include "CommandSupport.h"
#include "Interrupt.h"
#include "OptionValues.h"
#include "Simulate.h"
#include "tempora/report/Json.h"
#include "tempora/report/Summary.h"
#include "tempora/simulation/Estimate.h"
#include "tempora/simulation/Sampling.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::cli {

namespace {

// simulate's option of each setting of an estimate, which its messages name.
std::string_view optionName(EstimateField field) {
    switch (field) {
        case EstimateField::runs:
            return "--runs";
        case EstimateField::epsilon:
            return "--epsilon";
        case EstimateField::confidence:
            return "--confidence";
        case EstimateField::alpha:
            return "--alpha";
        case EstimateField::interval:
            return "--interval";
        case EstimateField::threshold:
            return "--threshold";
        case EstimateField::indifference:
            return "--indifference";
        case EstimateField::beta:
            return "--beta";
        case EstimateField::timeBound:
            return "--by";
        case EstimateField::jobs:
            // Leaves the switch for the return below it, so that every path of the function
            // returns a name.
            break;
    }
    return "--jobs";
}

// CLI11 takes an empty string as accepted and any other as the error to print. The names are those
// intervalMethodFromName knows, so the check and the conversion in addSummaryOptions cannot
// disagree.
CLI::Validator intervalName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return intervalMethodFromName(text) ? std::string()
                                                : "takes wilson, clopper-pearson or agresti-coull, not '" + text + "'";
        },
        "");
}

// A summary asked for beside another report, or an option only a summary reads given without
// one.
std::optional<std::string> summaryNeededError(const SimulateOptions& options) {
    const EstimateSettings& settings = options.settings;
    const bool implied = settings.epsilon || settings.threshold;
    // When both are set, --epsilon is named before --threshold and --compact before --curve. So
    // --threshold 0.9 --curve gives "--threshold prints a summary and does not go with --curve".
    if (implied && (options.compact || options.curve)) {
        return std::string(settings.epsilon ? "--epsilon" : "--threshold") + " prints a summary and does not go with " +
               (options.compact ? "--compact" : "--curve");
    }
    if (!options.summary && !implied) {
        // The order here decides which option is named when several are given: --jobs 4 --interval
        // wilson without a summary complains of --interval alone.
        const std::pair<bool, EstimateField> needsSummary[] = {
            {settings.interval.has_value(), EstimateField::interval},
            {settings.confidence.has_value(), EstimateField::confidence},
            {settings.alpha.has_value(), EstimateField::alpha},
            {settings.timeBound.has_value(), EstimateField::timeBound},
            {settings.jobs.has_value(), EstimateField::jobs},
        };
        for (const auto& [given, field] : needsSummary) {
            if (given) {
                return std::string(optionName(field)) + " goes with --summary, --epsilon or --threshold";
            }
        }
    }
    return std::nullopt;
}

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
    // The index counts from 0 while --first-run counts from 1, hence the + 1 in both places: index
    // 4 is printed as run 5 and played again with --first-run 5.
    if (request.generator == Generator::sound) {
        err << PREFIX << "the first was run " << first.index + 1 << " of seed " << first.seed << " (simulate --seed "
            << first.seed << " --first-run " << first.index + 1 << " --runs 1 plays it alone)\n";
    }
    // The estimate's runs leave out those that could not run, so the total is the sum: 97 counted
    // and 3 not run print "3 of 100".
    err << PREFIX << estimate.notRun << " of " << estimate.runs + estimate.notRun
        << " simulations could not run and are not counted\n";
    err.flush();
}

// One run that could not run makes the result a failure, even when the sequential test reached a
// verdict on the others. Without a test, a complete estimate is simply done, whatever probability
// it found.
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

// The options keep references to the settings, the --interval callback included, so the settings
// have to outlive the parsing of the command line.
void addSummaryOptions(CLI::App& command, EstimateSettings& settings) {
    const std::string fraction = "a number between 0 and 1 (both excluded)";
    command
        .add_option("--epsilon", settings.epsilon,
                    "settings from as many runs as estimate the probability to +-E at the confidence "
                    "(Chernoff-Hoeffding bound)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("E");
    command.add_option("--confidence", settings.confidence, "confidence of the interval (default 0.95)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("C");
    command
        .add_option("--alpha", settings.alpha,
                    "1 - confidence; with --threshold, the chance of answering below when it is at least")
        ->check(realBetween(0, 1, fraction))
        ->type_name("A");
    // The method is an enumeration, so a callback converts the name. CLI11 runs the check before
    // the callback, so an unknown name ends in a usage error instead of silently leaving the
    // interval empty.
    command
        .add_option_function<std::string>(
            "--interval", [&settings](const std::string& name) { settings.interval = intervalMethodFromName(name); },
            "wilson (default), clopper-pearson (exact) or agresti-coull")
        ->check(intervalName())
        ->type_name("METHOD");
    command
        .add_option("--threshold", settings.threshold,
                    "decide whether the probability is at least P by a sequential test, stopping when it can "
                    "(exit code 0 yes, 1 no, 3 undecided within --runs)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("P");
    command
        .add_option("--indifference", settings.indifference,
                    "--threshold: either answer is right within P +- D (default 0.01)")
        ->check(realBetween(0, 0.5, "a number between 0 and 0.5 (both excluded)"))
        ->type_name("D");
    command
        .add_option("--beta", settings.beta,
                    "--threshold: the chance of answering at least when it is below (default: alpha)")
        ->check(realBetween(0, 1, fraction))
        ->type_name("B");
    command.add_option("--by", settings.timeBound, "count a run only when the goal first holds at a time point <= T")
        ->check(anyReal())
        ->type_name("T");
    addJobsOption(command, settings.jobs,
                  "spread the runs over N threads (0: one a core), each run with a stream of its own");
}

// The settings' conflicts come before a summary option given without a summary, and that
// before a value out of range.
std::optional<std::string> summaryOptionsError(const SimulateOptions& options) {
    // Passing optionName makes the messages speak of simulate's own options, such as --by for the
    // time bound.
    const std::vector<EstimateSettingsError> errors = checkEstimateSettings(options.settings, optionName);
    // Only the first error is looked at, here and below, so the order in which
    // checkEstimateSettings lists them decides which message the user sees.
    if (!errors.empty() && errors.front().kind == EstimateErrorKind::conflict) {
        return errors.front().message;
    }
    if (std::optional<std::string> error = summaryNeededError(options)) {
        return error;
    }
    if (!errors.empty()) {
        return errors.front().message;
    }
    return std::nullopt;
}

// Has to agree with the condition in summaryNeededError: an option that implies a summary there
// must lead to one here.
bool asksForSummary(const SimulateOptions& options) {
    return options.summary || options.settings.epsilon || options.settings.threshold;
}

ExitCode runSummary(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    EstimateRequest request = estimateRequest(options.settings);
    // Not read again: it works through its lifetime, which spans the estimate and the writing of
    // the summary.
    const InterruptWatch watch;
    request.stop = context.stop;
    if (options.progress) {
        request.progress.onProgress = progressReport(context.err, RunProgressTag{});
    }
    const Estimate estimate = estimateProbability(instance, request);
    reportNotRun(instance, request, estimate, context.err);
    // With no counted run there is no proportion to report, so no summary is written. If all 100
    // runs could not run, reportNotRun has already said so and summaryExitCode below returns
    // failure; if the estimate was stopped before it counted a run, the interrupt is reported
    // instead.
    if (estimate.runs > 0) {
        const report::RunSummary summary = report::summaryOf(options.settings, request, estimate);
        if (context.json()) {
            report::writeSummaryJson(summary, context.findings, context.out);
        } else {
            report::writeSummaryText(summary, context.out);
        }
    } else if (estimate.stopped) {
        return reportInterrupted(context.err, "no simulation was counted");
    }
    // An interrupt outranks the other codes: a stopped estimate with 3 runs that could not run
    // still returns interrupted, and no verdict is read from it.
    return estimate.stopped ? ExitCode::interrupted : summaryExitCode(request, estimate);
}

}  // namespace tempora::cli

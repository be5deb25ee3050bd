/*
 * Plays random runs of an instance and gives their reports, a summary of how often the goal was
 * reached, or a curve of that probability over time. runSimulate settles the scale, refuses
 * options that do not go together, loads the description and passes control to one of runSummary,
 * drawCurve and playRuns. The scale has to be settled before any of them starts, as they read it
 * from the options. Runs that cannot run are reported and turn the exit code into failure, but do
 * not stop the remaining ones.
 */
#include "Simulate.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "CommandSupport.h"
#include "Interrupt.h"
#include "OptionValues.h"
#include "tempora/exact/ExactProbability.h"
#include "tempora/report/Curve.h"
#include "tempora/report/Json.h"
#include "tempora/report/Probability.h"
#include "tempora/report/ShortReport.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Xoshiro256.h"

namespace tempora::cli {

void setUpSimulate(CLI::App& command, SimulateOptions& options) {
    command.description("run random simulations and print their reports");
    addFileArgument(command, options.fileName);
    addQuietOption(command, options.quiet);
    addLenientOption(command, options.lenient);
    addScaleOption(command, options.settings.scale);
    // The value stays empty when the option is not given, because the default depends on the mode:
    // playRuns and drawCurve take 1, while a summary works out its own number.
    command
        .add_option("--runs", options.settings.runs,
                    "number of runs, 1 to 1000000000 (default 1; a summary: what --epsilon 0.01 needs, 18445 at 95%; "
                    "--threshold: the most runs, default 10000000)")
        ->transform(wholeNumber(1, 1000000000))
        ->type_name("K");
    addSeedOption(command, options.settings.seed, "the seed of the runs",
                  "(default 1; --generator console: its state before the first run, 1 being its state at program "
                  "start)");
    addGeneratorOption(command, options.settings.generator);
    command
        .add_option("--first-run", options.firstRun,
                    "sound generator: start the reports at run N of the seed, 1 to 1000000000 (default 1; with "
                    "--runs 1, run N alone)")
        ->transform(wholeNumber(1, 1000000000))
        ->type_name("N");
    CLI::Option* summary = command.add_flag(
        "--summary", options.summary,
        "print only how often the goal was reached, with a confidence interval (default: 95%, Wilson)");
    command.add_flag("--compact", options.compact, "text with only the variables in use and what each step changed")
        ->excludes(summary);
    addSummaryOptions(command, options.settings);
    // --curve's exclusions are checked after parsing (optionsError), so that the help of
    // --summary and --compact names only each other.
    command.add_flag("--curve", options.curve,
                     "draw the probability that the goal has held by time t as SVG (--format json or csv: its "
                     "points); excludes --summary and --compact");
    command.add_option("-o,--output", options.outputFile, "write the --curve picture or points to F")->type_name("F");
    command.add_flag("--exact", options.exact,
                     "--curve: draw the exact curve of probability --curve over the estimated one (SVG only)");
    command.add_flag("--progress", options.progress,
                     "a summary or --curve: report runs played, runs per second and the time left every second on "
                     "standard error");
}

namespace {

// The usage error of options that do not go together, or nothing.
std::optional<std::string> optionsError(const SimulateOptions& options, Format format) {
    // The checks run in order and the first conflict is the one reported. They are made here
    // rather than by the parser because several depend on the output format or on the generator.
    if (options.curve && (options.summary || options.compact)) {
        return std::string(options.summary ? "--curve excludes --summary" : "--curve excludes --compact");
    }
    if (!options.curve && format == Format::csv) {
        return std::string("--format csv writes the points of --curve and goes only with it");
    }
    if (!options.curve && options.outputFile) {
        return std::string("--output writes the picture of --curve and goes only with it");
    }
    if (options.compact && format == Format::json) {
        return std::string(COMPACT_WITH_JSON);
    }
    // With --curve, Format::text stands for the SVG picture, the only form that has room for a
    // second curve.
    if (options.exact && (!options.curve || format != Format::text)) {
        return std::string("--exact draws the exact curve over the picture of --curve and goes only with it, as SVG");
    }
    // Uses asksForSummary and not the --summary flag alone, because runSimulate chooses the
    // summary by the same test; the two have to agree.
    if (options.progress && !options.curve && !asksForSummary(options)) {
        return std::string("--progress reports the runs of a summary or of --curve and goes only with them");
    }
    if (options.firstRun && (options.curve || asksForSummary(options))) {
        return std::string(
            "--first-run chooses the runs whose reports are printed and goes with neither a summary "
            "nor --curve");
    }
    if (options.firstRun && options.settings.generator == Generator::console) {
        return std::string(
            "--first-run needs the sound generator: the console's runs go on from one another, and "
            "--seed set to the seed a run's report prints plays that run first");
    }
    // Conflicts among the summary's own options come last, after those with the modes of this
    // command.
    return summaryOptionsError(options);
}

// One run's report: text, short text or JSON. False when the run could not run.
template <class Source>
bool reportRun(const TemporalInstance& instance, const report::RunHeader& header, Source& random,
               const CommandContext& context, bool compact, std::ostream& buffer) {
    // The full text report is written while the run is played. The other two forms need the
    // complete record first, so they take the path below.
    if (!context.json() && !compact) {
        return runSimulation(instance, header.scale, buffer, random) != SimulationOutcome::not_run;
    }
    const SimulationRecord record = recordSimulation(instance, header.scale, random);
    if (context.json()) {
        // JSON also puts the reason on the error stream, and the document is still written from
        // the incomplete record, so the output has one document for each run.
        if (!record.draw.complete) {
            context.err << PREFIX;
            writeNotRun(instance, record.draw, header.scale, context.err);
        }
        report::writeRunJson(instance, header, record, context.findings, buffer);
    } else {
        report::writeShortRun(instance, header, record, buffer);
    }
    return record.draw.complete;
}

// Every run's report, one after another. The console's sequence goes on from run to run, and
// a report names the state it started from; with the sound generator run n (from 1) draws
// from Xoshiro256::forRun(seed, n - 1), and a report names the seed and n.
ExitCode playRuns(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    // Already settled by runSimulate, so it can go into the headers unchanged.
    const int scale = options.settings.scale;
    const long long runs = options.settings.runs.value_or(1);
    const std::uint32_t seed = options.settings.seed;
    const long long firstRun = options.firstRun.value_or(1);
    // One source for the whole loop, since each console run goes on from the state the previous
    // one left. Creating it inside the loop would play the first run again and again.
    RandomSource console(seed);
    std::ostringstream buffer;
    bool someNotRun = false;
    // k counts from 0 and the reports from 1. With the sound generator, --first-run 5 --runs 3
    // gives k = 0, 1, 2, the runs 5, 6 and 7, and the streams 4, 5 and 6 of the seed.
    for (long long k = 0; k < runs; ++k) {
        bool ran = false;
        if (options.settings.generator == Generator::console) {
            // The header is made before the run is played, because drawing changes console.state.
            // Given as --seed, with the same scale, the state in the header plays this run first.
            const report::RunHeader header{k + 1, console.state, scale, Generator::console};
            ran = reportRun(instance, header, console, context, options.compact, buffer);
        } else {
            const report::RunHeader header{firstRun + k, seed, scale, Generator::sound};
            // A new generator for each run, made from the seed and the run's number alone. Run 7
            // is therefore the same whether it is reached from run 1 or started with --first-run
            // 7.
            Xoshiro256 random = Xoshiro256::forRun(seed, static_cast<std::uint64_t>(header.run - 1));
            ran = reportRun(instance, header, random, context, options.compact, buffer);
        }
        // Each report goes out as soon as its run is over, not after the last one.
        deliver(buffer, context.out);
        // Remembers a failure without leaving the loop: if run 2 of 3 cannot run, run 3 is still
        // reported and the exit code is failure.
        someNotRun = someNotRun || !ran;
    }
    return someNotRun ? ExitCode::failure : ExitCode::done;
}

// The exact curve drawn over the estimated one (--exact); nothing, after the reason on `err`
// and with the exit code in `failure`, when the sweep cannot give it.
std::optional<report::ExactCurveDrawing> exactCurveToDraw(const TemporalInstance& instance,
                                                          const CommandContext& context, ExitCode& failure) {
    ExactRequest request;
    // Bounds the states of the sweep by a number taken from the instance; the message for a sweep
    // that hits it prints the same number.
    request.maxStates = defaultStateLimit(instance);
    request.threads = 0;
    request.stop = context.stop;
    // The same span gives the time points to compute and the ends of the drawing, so the exact
    // curve covers the axis it is drawn on.
    const TimeSpan span = instanceTimeSpan(instance);
    ExactCurve exact = exactGoalCurve(instance, report::exactCurveTimePoints(instance, span), request);
    if (exact.status == ExactStatus::done) {
        return report::ExactCurveDrawing{"", span.start, span.end, std::move(exact.points)};
    }
    // An interruption has its own message with the time reached. No part of the curve is drawn,
    // even though the sweep got that far.
    if (exact.status == ExactStatus::stopped) {
        failure = reportInterrupted(context.err, "the exact sweep got to time " +
                                                     report::shortest(exact.work.timeReached) + "; no curve drawn");
        return std::nullopt;
    }
    context.err << PREFIX << "--exact: ";
    // With done and stopped handled above, everything other than not_runnable is taken for the
    // state limit. A new ExactStatus would need a branch of its own here. notRunnable is read only
    // under its matching status.
    if (exact.status == ExactStatus::not_runnable) {
        writeNotRunnable(instance, *exact.notRunnable, context.err);
        failure = ExitCode::failure;
    } else {
        context.err << "the exact sweep stopped at the state limit of " << request.maxStates
                    << "; no curve drawn (probability --curve --max-nodes goes further)\n";
        failure = ExitCode::limit_reached;
    }
    context.err.flush();
    return std::nullopt;
}

// The goal curve of the runs, as SVG, JSON or CSV, to --output or standard output.
ExitCode drawCurve(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    const long long runs = options.settings.runs.value_or(1);
    const report::CurveRequest request{std::filesystem::path(options.fileName).filename().string(),
                                       options.settings.seed, options.settings.scale, runs, options.settings.generator};
    // Built from the report's request, so that the runs played and the description printed with
    // the curve agree on scale and seed.
    GoalCurveRequest runsRequest{request.scale, request.seed, static_cast<std::uint64_t>(runs),
                                 options.settings.generator};
    // Stays in scope to the end of the function and so covers the exact sweep as well as the runs.
    const InterruptWatch watch;
    runsRequest.stop = context.stop;
    if (options.progress) {
        runsRequest.progress.onProgress = progressReport(context.err, RunProgressTag{});
    }
    const GoalCurve curve = estimateGoalCurve(instance, runsRequest);
    // Checked before anything else, so that a curve from part of the runs is not drawn. Runs that
    // could not run count as played: 950 counted and 50 not run of 10000 are reported as 1000 of
    // 10000.
    if (curve.stopped) {
        return reportInterrupted(context.err, std::to_string(curve.runs + curve.notRun) + " of " +
                                                  std::to_string(runs) + " runs played; no curve drawn");
    }
    // Only the first such run is explained; the others appear in the count.
    if (curve.firstNotRun) {
        context.err << PREFIX;
        writeNotRun(instance, *curve.firstNotRun, request.scale, context.err);
        context.err << PREFIX << curve.notRun << " of " << runs << " simulations could not run and are not counted\n";
        context.err.flush();
    }
    // Reached when every run failed to run. A probability over zero runs has no value, so this has
    // to stop before any writer is called.
    if (curve.runs == 0) {
        context.err << PREFIX << "no simulation ran: there is no curve to draw\n";
        context.err.flush();
        return ExitCode::failure;
    }
    // Stays empty without --exact. JSON and CSV do not look at it, since optionsError lets --exact
    // through for SVG only.
    std::optional<report::ExactCurveDrawing> exact;
    if (options.exact) {
        ExitCode failure = ExitCode::failure;
        exact = exactCurveToDraw(instance, context, failure);
        // The estimated curve is finished by now, but it is given up as well: whoever asked for
        // both curves does not get a picture with one.
        if (!exact) {
            return failure;
        }
    }
    std::ostringstream text;
    if (context.json()) {
        report::writeCurveJson(curve, request, context.findings, text);
    } else if (context.common.format == Format::csv) {
        report::writeCurveCsv(curve, text);
    } else {
        // A null pointer stands for no exact curve. The pointer refers to the local optional,
        // which lives past the call.
        report::writeCurveSvg(curve, request, text, exact ? &*exact : nullptr);
    }
    if (!writeOutput(options.outputFile, text.str(), context.out, context.err)) {
        return ExitCode::failure;
    }
    // The curve has been written even when this is failure: with 990 runs counted and 10 that
    // could not run, the picture exists and the code says that it rests on fewer runs than asked
    // for.
    return curve.notRun > 0 ? ExitCode::failure : ExitCode::done;
}

}  // namespace

ExitCode runSimulate(const SimulateOptions& given, const CommandContext& context) {
    // A copy, because the scale is replaced by the one the generator uses, and the checks and all
    // three modes have to see that value.
    SimulateOptions options = given;
    options.settings.scale = scaleOfRuns(options.settings.generator, options.settings.scale);
    // Checked before the file is opened, so a usage error is reported even when the description
    // cannot be read.
    if (const std::optional<std::string> error = optionsError(options, context.common.format)) {
        return usageError(context, *error);
    }
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    // Points into loaded, which therefore stays alive until the chosen mode has returned.
    const TemporalInstance* instance = &loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    if (asksForSummary(options)) {
        return runSummary(*instance, options, described);
    }
    if (options.curve) {
        return drawCurve(*instance, options, described);
    }
    return playRuns(*instance, options, described);
}

}  // namespace tempora::cli

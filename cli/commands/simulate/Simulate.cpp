#include "Simulate.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "CommandSupport.h"
#include "Curve.h"
#include "Json.h"
#include "OptionValues.h"
#include "ShortReport.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"

namespace tempora::cli {

void setUpSimulate(CLI::App& command, SimulateOptions& options) {
    command.description("run random simulations and print their reports");
    addFileArgument(command, options.fileName);
    command.add_option("--scale", options.scale, "slices of every event's interval, 1 to 32768 (default 10)")
        ->transform(wholeNumber(1, 32768))
        ->type_name("N");
    command
        .add_option("--runs", options.runs,
                    "number of runs, 1 to 1000000000 (default 1; --threshold: the most runs, default 10000000)")
        ->transform(wholeNumber(1, 1000000000))
        ->type_name("K");
    command
        .add_option(
            "--seed", options.seed,
            "the generator's state before the first run, 0 to 4294967295 (default 1: its state at program start)")
        ->transform(wholeNumber(0, 4294967295LL))
        ->type_name("S");
    CLI::Option* summary = command.add_flag(
        "--summary", options.summary,
        "print only how often the goal was reached, with a confidence interval (default: 95%, Wilson)");
    command.add_flag("--compact", options.compact, "text with only the variables in use and what each step changed")
        ->excludes(summary);
    addSummaryOptions(command, options.statistics);
    // --curve's exclusions are checked after parsing (optionsError), so that the help of
    // --summary and --compact names only each other.
    command.add_flag("--curve", options.curve,
                     "draw the probability that the goal has held by time t as SVG (--format json or csv: its "
                     "points); excludes --summary and --compact");
    command.add_option("-o,--output", options.outputFile, "write the --curve picture or points to F")->type_name("F");
}

namespace {

// The usage error of options that do not go together, or nothing.
std::optional<std::string> optionsError(const SimulateOptions& options, Format format) {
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
    return summaryOptionsError(options);
}

// Every run's report, one after another, the random sequence going on from run to run.
ExitCode playRuns(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    const int scale = static_cast<int>(options.scale);
    const long long runs = runsToCount(options);
    RandomSource random(static_cast<std::uint32_t>(options.seed));
    std::ostringstream buffer;
    bool someNotRun = false;
    for (long long k = 0; k < runs; ++k) {
        const RunHeader header{k + 1, random.state, scale};
        if (!context.json() && !options.compact) {
            someNotRun = runSimulation(instance, scale, buffer, random) == SimulationOutcome::NOT_RUN || someNotRun;
            deliver(buffer, context.out);
            continue;
        }
        const SimulationRecord record = recordSimulation(instance, scale, random);
        if (context.json()) {
            if (!record.draw.complete) {
                context.err << PREFIX;
                writeNotRun(instance, record.draw, scale, context.err);
            }
            writeRunJson(instance, header, record, buffer);
        } else {
            writeShortRun(instance, header, record, buffer);
        }
        deliver(buffer, context.out);
        someNotRun = someNotRun || !record.draw.complete;
    }
    return someNotRun ? ExitCode::failure : ExitCode::done;
}

// The goal curve of the runs, as SVG, JSON or CSV, to --output or standard output.
ExitCode drawCurve(const TemporalInstance& instance, const SimulateOptions& options, const CommandContext& context) {
    const long long runs = runsToCount(options);
    const CurveRequest request{std::filesystem::path(options.fileName).filename().string(),
                               static_cast<std::uint32_t>(options.seed), static_cast<int>(options.scale), runs};
    RandomSource random(request.seed);
    const GoalCurve curve = estimateGoalCurve(instance, request.scale, static_cast<std::uint64_t>(runs), random);
    if (curve.firstNotRun) {
        context.err << PREFIX;
        writeNotRun(instance, *curve.firstNotRun, request.scale, context.err);
        context.err << PREFIX << curve.notRun << " of " << runs << " simulations could not run and are not counted\n";
        context.err.flush();
    }
    if (curve.runs == 0) {
        context.err << PREFIX << "no simulation ran: there is no curve to draw\n";
        context.err.flush();
        return ExitCode::failure;
    }
    std::ostringstream text;
    if (context.json()) {
        writeCurveJson(curve, request, text);
    } else if (context.common.format == Format::csv) {
        writeCurveCsv(curve, text);
    } else {
        writeCurveSvg(curve, request, text);
    }
    if (!writeOutput(options.outputFile, text.str(), context.out, context.err)) {
        return ExitCode::failure;
    }
    return curve.notRun > 0 ? ExitCode::failure : ExitCode::done;
}

}  // namespace

ExitCode runSimulate(const SimulateOptions& options, const CommandContext& context) {
    if (const std::optional<std::string> error = optionsError(options, context.common.format)) {
        return usageError(context, *error);
    }
    const std::optional<TemporalInstance> instance = loadInstance(options.fileName, context.common, context.err);
    if (!instance) {
        return ExitCode::failure;
    }
    if (asksForSummary(options)) {
        return runSummary(*instance, options, context);
    }
    if (options.curve) {
        return drawCurve(*instance, options, context);
    }
    return playRuns(*instance, options, context);
}

}  // namespace tempora::cli

/*
 * Computes the exact probability that the goal is reached, or its course over time, and reports it
 * with the cost of the sweep. Both paths, computeProbability and drawCurve, build their request in
 * exactRequest and share the functions that report a refused instance, a reached limit and an
 * interrupt. Each tests for a refusal and an interrupt before anything is written, and prints the
 * work line last. runProbability checks the options, loads the description and picks the path.
 */
#include "Probability.h"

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
#include "tempora/simulation/Timeline.h"

namespace tempora::cli {

namespace {

// The sweep never holds more than 2^32 - 1 states.
constexpr long long MOST_STATES = 4294967295LL;

}  // namespace

void setUpProbability(CLI::App& command, ProbabilityOptions& options) {
    command.description("compute the exact probability that the goal is reached, each event uniform on its interval");
    addFileArgument(command, options.fileName);
    command.add_option("--by", options.by, "count the goal only when it first holds at a time point <= T")
        ->transform(anyReal())
        ->type_name("T");
    // The bounds let exactRequest convert the value to an unsigned type without changing it.
    command
        .add_option("--max-nodes", options.maxNodes,
                    "stop when the sweep would hold more than N states (default: what half the available memory "
                    "holds)")
        ->transform(wholeNumber(1, MOST_STATES))
        ->type_name("N");
    CLI::Option* progress =
        command.add_flag("--progress", options.progress,
                         "report states, states per second and time reached every second on standard error");
    command
        .add_flag("--quiet", options.quiet,
                  "no progress report and no work line, even on a terminal, and not the description's errors "
                  "and warnings")
        ->excludes(progress);
    addLenientOption(command, options.lenient);
    addJobsOption(command, options.jobs, "threads of the sweep, 0 for one a core (default 0); same result for any");
    command.add_flag("--curve", options.curve,
                     "draw the probability that the goal has held by time t as SVG (--format json or csv: its points)");
    command.add_option("-o,--output", options.outputFile, "write the --curve picture or points to F")->type_name("F");
}

namespace {

// Returns the first conflict only: --format csv with --output but without --curve is answered with
// the message about csv.
std::optional<std::string> optionsError(const ProbabilityOptions& options, Format format) {
    if (!options.curve && format == Format::csv) {
        return std::string("--format csv writes the points of --curve and goes only with it");
    }
    if (!options.curve && options.outputFile) {
        return std::string("--output writes the picture of --curve and goes only with it");
    }
    return std::nullopt;
}

ExactRequest exactRequest(const ProbabilityOptions& options, const TemporalInstance& instance,
                          const CommandContext& context) {
    ExactRequest request;
    request.by = options.by;
    // Without --max-nodes the limit depends on the instance; reportLimit and the probability's
    // JSON document later quote the value settled here.
    request.maxStates = options.maxNodes ? static_cast<std::uint64_t>(*options.maxNodes) : defaultStateLimit(instance);
    request.threads = static_cast<unsigned>(options.jobs);
    request.stop = context.stop;
    // --quiet wins over a terminal; without it, progress is shown on a terminal or when --progress
    // asks for it.
    if (!options.quiet && (options.progress || context.errIsTerminal)) {
        request.onProgress = progressReport(context.err, ExactProgressTag{});
    }
    return request;
}

// The work line on standard error: what the sweep carried, in how long.
void reportWork(const ProbabilityOptions& options, const ExactWork& work, const CommandContext& context) {
    if (options.quiet) {
        return;
    }
    context.err << PREFIX << work.carriedStates << " states carried (" << work.peakStates << " held at most) in "
                << work.seconds << " s on " << report::counted(work.threads, "thread") << '\n';
    context.err.flush();
}

ExitCode reportNotRunnable(const TemporalInstance& instance, const NotRunnable& notRunnable,
                           const CommandContext& context) {
    context.err << PREFIX;
    writeNotRunnable(instance, notRunnable, context.err);
    context.err.flush();
    return ExitCode::failure;
}

// A larger --max-nodes is suggested only when the option was given, since the default already
// follows from the available memory.
ExitCode reportLimit(const ProbabilityOptions& options, const ExactRequest& request, const ExactWork& work,
                     const CommandContext& context) {
    context.err << PREFIX << "sweep stopped at the state limit of " << request.maxStates << " at time "
                << work.timeReached << ": " << work.carriedStates << " states carried in " << work.seconds
                << " s; no probability computed"
                << (options.maxNodes ? " (a larger --max-nodes goes further)\n" : "\n");
    context.err.flush();
    return ExitCode::limit_reached;
}

// An interrupt puts no report on standard output: how far the sweep got goes to standard error
// only.
ExitCode reportStopped(const ExactWork& work, const CommandContext& context) {
    std::ostringstream howFar;
    howFar << "the sweep got to time " << work.timeReached << ", " << work.carriedStates << " states carried in "
           << work.seconds << " s; no probability computed";
    return reportInterrupted(context.err, howFar.str());
}

ExitCode computeProbability(const TemporalInstance& instance, const ProbabilityOptions& options,
                            const CommandContext& context) {
    const ExactRequest request = exactRequest(options, instance, context);
    const InterruptWatch watch;
    const ExactResult result = exactGoalProbability(instance, request);
    // notRunnable is dereferenced only under this status, so the status test must come first.
    if (result.status == ExactStatus::not_runnable) {
        return reportNotRunnable(instance, *result.notRunnable, context);
    }
    if (result.status == ExactStatus::stopped) {
        return reportStopped(result.work, context);
    }
    std::ostringstream buffer;
    // JSON is written before the limit is tested, so a sweep stopped at its limit still yields a
    // document, whereas text output then yields only the message on standard error.
    if (context.json()) {
        report::writeProbabilityJson(result, options.by, request.maxStates, context.findings, buffer);
        deliver(buffer, context.out);
    }
    if (result.status == ExactStatus::limit_reached) {
        return reportLimit(options, request, result.work, context);
    }
    // Reached only with a completed sweep; the buffer is still empty here, because JSON is the
    // only earlier writer.
    if (!context.json()) {
        report::writeProbabilityText(result, options.by, buffer);
        deliver(buffer, context.out);
    }
    reportWork(options, result.work, context);
    return ExitCode::done;
}

// Samples the goal's probability at time points chosen from the instance and its time span. Unlike
// computeProbability it delivers nothing to the output at a reached limit, not even a JSON
// document, since that status returns before a drawing exists.
ExitCode drawCurve(const TemporalInstance& instance, const ProbabilityOptions& options, const CommandContext& context) {
    const ExactRequest request = exactRequest(options, instance, context);
    const TimeSpan span = instanceTimeSpan(instance);
    const InterruptWatch watch;
    const ExactCurve curve = exactGoalCurve(instance, report::exactCurveTimePoints(instance, span), request);
    if (curve.status == ExactStatus::not_runnable) {
        return reportNotRunnable(instance, *curve.notRunnable, context);
    }
    if (curve.status == ExactStatus::stopped) {
        return reportStopped(curve.work, context);
    }
    if (curve.status == ExactStatus::limit_reached) {
        return reportLimit(options, request, curve.work, context);
    }
    // The drawing carries the bare file name: runs/a.txt appears as a.txt. Its points come from
    // curve, used only now that the three statuses without a finished curve have returned.
    const report::ExactCurveDrawing drawing{std::filesystem::path(options.fileName).filename().string(), span.start,
                                            span.end, curve.points};
    std::ostringstream text;
    // Only the JSON form is given the work, the --by bound and the description's findings; CSV and
    // SVG are made from the drawing alone.
    if (context.json()) {
        report::writeExactCurveJson(drawing, curve.work, options.by, context.findings, text);
    } else if (context.common.format == Format::csv) {
        report::writeExactCurveCsv(drawing, text);
    } else {
        report::writeExactCurveSvg(drawing, text);
    }
    // The text is complete before the target is touched, and a target that cannot be written ends
    // the command without a work line.
    if (!writeOutput(options.outputFile, text.str(), context.out, context.err)) {
        return ExitCode::failure;
    }
    reportWork(options, curve.work, context);
    return ExitCode::done;
}

}  // namespace

ExitCode runProbability(const ProbabilityOptions& options, const CommandContext& context) {
    // Checked before loading, so a wrong combination is reported even when the file cannot be
    // read.
    if (const std::optional<std::string> error = optionsError(options, context.common.format)) {
        return usageError(context, *error);
    }
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    // Points into loaded, which lives until the chosen path has returned.
    const TemporalInstance* instance = &loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    return options.curve ? drawCurve(*instance, options, described) : computeProbability(*instance, options, described);
}

}  // namespace tempora::cli

/*
 * Draws one history on a time axis, as SVG or as JSON data. runTimeline loads the description,
 * timelineToDraw gets the history from one of three sources (a simulated run, a plan file, the
 * timed search), and the result is written to memory before it goes to the output. A source that
 * has nothing to draw writes its reason to the error stream and returns nothing, while the exit
 * code travels separately through a reference. Plans from either source are replayed into the same
 * kind of timeline as a run, so the drawing code does not tell them apart.
 */
#include "Timeline.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "CommandSupport.h"
#include "OptionValues.h"
#include "Validate.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/report/Json.h"
#include "tempora/report/RunTimeline.h"
#include "tempora/report/TimelineSvg.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/simulation/Timeline.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

// The option pointers are kept because an exclusion needs the other option's handle: --plan is
// declared after seed, scale and run, and --timed after all four. A new option that chooses a run
// belongs in both lists.
void setUpTimeline(CLI::App& command, TimelineOptions& options) {
    command.description("draw a simulation run or a plan as SVG: events on a time axis, variables below");
    addFileArgument(command, options.fileName);
    addQuietOption(command, options.quiet);
    addLenientOption(command, options.lenient);
    CLI::Option* seed =
        addSeedOption(command, options.seed, "the run that simulate --seed S plays", "(default 1: its first run)");
    CLI::Option* scale = addScaleOption(command, options.scale);
    addGeneratorOption(command, options.generator);
    CLI::Option* run =
        command
            .add_option("--run", options.run,
                        "sound generator: the run of the seed to draw, 1 to 1000000000 (default 1), as simulate "
                        "--first-run K --runs 1 plays it")
            ->transform(wholeNumber(1, 1000000000))
            ->type_name("K");
    CLI::Option* plan = command
                            .add_option("--plan", options.planFile,
                                        "draw the plan of PLANFILE (solution text or plan JSON) instead of a run")
                            ->type_name("PLANFILE")
                            ->excludes(seed)
                            ->excludes(scale)
                            ->excludes(run);
    command
        .add_flag("--timed", options.timed,
                  "draw the plan that plan prints (the beginning of a run, at the earliest times) instead of a run")
        ->excludes(seed)
        ->excludes(scale)
        ->excludes(run)
        ->excludes(plan);
    command.add_option("-o,--output", options.outputFile, "write the picture to F (default: standard output)")
        ->type_name("F");
    command
        .add_option("--max-height", options.maxHeight,
                    "draw a picture up to N pixels tall, 1 to 1000000000 (default 20000: a row an event)")
        ->transform(wholeNumber(1, 1000000000))
        ->type_name("N");
}

namespace {

// A plan, what the picture's title says it is, and validate's findings of it.
struct PlanToDraw {
    Plan plan;
    std::string subject;
    // Empty for a plan of the timed search, which is not validated here; then nothing gets marked
    // in the picture.
    std::vector<Diagnostic> findings;
};

// The plan of the timed search; nothing, with the reason on `err` and the exit code in
// `failure`, when it finds none.
std::optional<PlanToDraw> timedPlan(const TemporalInstance& instance, std::ostream& err, ExitCode& failure) {
    SearchLimits limits;
    // The limit depends on the instance. Reaching it is an outcome of its own, limit_reached, and
    // does not mean that no plan exists.
    limits.maxStoredNodes = defaultTimedNodeLimit(instance);
    // The search's own output is discarded, because standard output may be carrying the picture or
    // the JSON document.
    TimedSearchResult searched = searchTimedPlan(instance, limits, discardStream());
    if (searched.outcome == SearchOutcome::found) {
        return PlanToDraw{std::move(searched.plan), "timed plan of the planner", {}};
    }
    err << PREFIX
        << (searched.outcome == SearchOutcome::limit_reached ? "the timed search stopped at its node limit"
            : searched.outcome == SearchOutcome::inconsistent_intervals
                ? "some interval ends before it begins: there is no plan"
                : "the timed search found no plan")
        << ": nothing to draw\n";
    err.flush();
    // Replaces the general code that timelineToDraw has put there. Inconsistent intervals and a
    // search without result both end as not_found; only the node limit, after which a plan may
    // still exist, is told apart.
    failure = searched.outcome == SearchOutcome::limit_reached ? ExitCode::limit_reached : ExitCode::not_found;
    return std::nullopt;
}

// The plan of a file, drawn even when it does not hold (with a note), but not when it names
// events or rules the instance does not have: there would be nothing to draw them by.
std::optional<PlanToDraw> filePlan(const TemporalInstance& instance, const std::string& fileName, std::ostream& err) {
    // readPlanFile has already written why it failed, so nothing is added here.
    std::optional<PlanReading> reading = readPlanFile(instance, fileName, err);
    if (!reading) {
        return std::nullopt;
    }
    // Validated before the plan is moved out below. The findings serve three purposes: refusing
    // unknown names, the note on a failing plan, and the marks in the picture.
    const std::vector<Diagnostic> findings = validate(instance, reading->plan);
    for (const Diagnostic& finding : findings) {
        // The first finding of this kind ends the search, so only one unknown name is reported
        // even when the plan has several.
        if (finding.code == DiagnosticCode::unknown_event || finding.code == DiagnosticCode::unknown_rule) {
            err << PREFIX;
            printDiagnostic(finding, err);
            err << PREFIX << "a plan with events or rules the instance does not have is not drawn\n";
            err.flush();
            return std::nullopt;
        }
    }
    if (!isValidPlan(findings)) {
        err << PREFIX
            << "note: the plan does not hold (tempora-cli validate says where); it is drawn as it is, marked as "
               "not holding\n";
        err.flush();
    }
    // The title leaves out the folders: the file runs/a.json gives the subject "plan a.json".
    return PlanToDraw{std::move(reading->plan), "plan " + std::filesystem::path(fileName).filename().string(),
                      findings};
}

}  // namespace

// Builds the header that identifies the run and lets the report library play it. The number of the
// run is not checked against the generator here; timelineToDraw does that before it calls, and
// another caller has to do the same.
std::optional<Timeline> timelineOfRun(const TimelineOptions& options, const TemporalInstance& instance,
                                      std::ostream& err) {
    // The scale is settled by scaleOfRuns from the generator and the option, so the header may
    // hold another scale than options.scale. The message below therefore uses header.scale.
    const report::RunHeader header{options.run, static_cast<std::uint32_t>(options.seed),
                                   scaleOfRuns(options.generator, static_cast<int>(options.scale)), options.generator};
    // Filled by the call below for a run that cannot run, and read only when no timeline came
    // back.
    TimePointDraw notRun;
    std::optional<Timeline> timeline = report::timelineOfRun(instance, header, &notRun);
    if (!timeline) {
        err << PREFIX;
        writeNotRun(instance, notRun, header.scale, err);
    }
    return timeline;
}

namespace {

// The timeline the options ask for; nothing, with the exit code in `failure`, when there is
// none to draw.
std::optional<Timeline> timelineToDraw(const TimelineOptions& options, const TemporalInstance& instance,
                                       std::ostream& err, ExitCode& failure) {
    // Set first, so that the paths that return nothing without choosing a code, an unreadable plan
    // file or a run that cannot run, end as failure. timedPlan and the usage error overwrite it.
    failure = ExitCode::failure;
    if (!options.timed && !options.planFile) {
        // Run 1 is also the default, so an explicit --run 1 with the console generator passes;
        // --run 2 is refused before anything is played.
        if (options.run != 1 && options.generator == Generator::console) {
            failure = usageError(err, "timeline",
                                 "--run needs the sound generator: the console's first run of a seed is drawn, and "
                                 "--seed set to the seed a run's report prints draws that run");
            return std::nullopt;
        }
        return timelineOfRun(options, instance, err);
    }
    // planFile has a value whenever filePlan is chosen: the branch above has returned when neither
    // --timed nor --plan was given, and here --timed is not set.
    const std::optional<PlanToDraw> plan =
        options.timed ? timedPlan(instance, err, failure) : filePlan(instance, *options.planFile, err);
    if (!plan) {
        return std::nullopt;
    }
    Timeline timeline = timelineOfSteps(instance, playPlan(instance, plan->plan));
    timeline.subject = plan->subject;
    // Must follow the replay, since it adds its marks to the finished timeline.
    report::markWherePlanFails(timeline, plan->findings);
    return timeline;
}

}  // namespace

ExitCode runTimeline(const TimelineOptions& options, const CommandContext& context) {
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    // Points into loaded, which has to outlive every use of the instance below.
    const TemporalInstance* instance = &loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    ExitCode failure = ExitCode::failure;
    std::optional<Timeline> timeline = timelineToDraw(options, *instance, described.err, failure);
    // The reason is already on the error stream, so only the code is passed on.
    if (!timeline) {
        return failure;
    }
    // The description's file name without its folders, for the title.
    timeline->fileName = std::filesystem::path(options.fileName).filename().string();
    // The whole text is built in memory first. A refusal above the final write thus leaves an
    // existing output file as it was.
    std::ostringstream text;
    const double height = report::timelineHeight(*timeline);
    // The height is known only once the timeline exists, and it limits the SVG alone, as JSON has
    // no height. The limit itself is allowed: with the default of 20000 a picture of 20000 is
    // drawn and one of 20001 is refused.
    if (!described.json() && height > static_cast<double>(options.maxHeight)) {
        context.err << PREFIX << report::timelineTooTall(height, static_cast<double>(options.maxHeight))
                    << ": nothing drawn (--max-height " << static_cast<long long>(height) << " draws it)\n";
        context.err.flush();
        return ExitCode::failure;
    }
    if (described.json()) {
        report::writeTimelineJson(*timeline, described.findings, text);
    } else {
        report::writeTimelineSvg(*timeline, text);
    }
    return writeOutput(options.outputFile, text.str(), described.out, described.err) ? ExitCode::done
                                                                                     : ExitCode::failure;
}

}  // namespace tempora::cli

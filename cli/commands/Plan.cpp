/*
 * Loads a description, runs one of two searches on it, and turns the outcome into messages, an
 * optional solution file, a report and an exit code. runSearch brings both searches to one result
 * type, so the later steps read the same fields whichever ran. runPlan settles the outcomes in a
 * fixed order: refused intervals, an interrupt and a reached limit each return early, and only a
 * search that ran to its answer gets as far as the solution file and the full report.
 */
#include "Plan.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "CommandSupport.h"
#include "Interrupt.h"
#include "OptionValues.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Solution.h"
#include "tempora/plan/SolutionReport.h"
#include "tempora/planner/Planner.h"
#include "tempora/planner/SearchPlan.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/report/ShortReport.h"

namespace tempora::cli {

void setUpPlan(CLI::App& command, PlanOptions& options) {
    command.description("search for a plan and print the solution");
    addFileArgument(command, options.fileName);
    // --write and --output exclude each other, so keepSolution has at most one target.
    CLI::Option* write = command.add_flag(
        "--write", options.write, "also write the solution text beside FILE under the derived solution file name");
    command.add_option("-o,--output", options.outputFile, "also write the solution text to F")
        ->type_name("F")
        ->excludes(write);
    command.add_flag("--compact", options.compact, "text with only the variables in use and what each step changed");
    command
        .add_option("--max-nodes", options.maxNodes,
                    "stop after storing N search nodes (default: what half the available memory holds)")
        ->transform(wholeNumber(1, 1000000000000000LL))
        ->type_name("N");
    CLI::Option* progress = command.add_flag(
        "--progress", options.progress, "report nodes, nodes per second and memory every second on standard error");
    command
        .add_flag("--quiet", options.quiet,
                  "no progress report, even on a terminal, and not the description's errors and warnings")
        ->excludes(progress);
    addLenientOption(command, options.lenient);
    CLI::Option* anyRule =
        command.add_flag("--any-rule", options.anyRule,
                         "the depth-first planner's plan: any rule of each event, one that does not hold having no "
                         "effect (validate --any-rule reads it; default: the beginning of a run)");
    // runSearch looks only at anyRule; --timed changes nothing and is refused together with
    // --any-rule.
    command
        .add_flag("--timed", options.timed,
                  "the default, said aloud: a run that reaches the goal, each step with the rule a run applies, at "
                  "its earliest time")
        ->excludes(anyRule);
    addJobsOption(command, options.jobs,
                  "threads of the search, 0 for one a core, 1 for the calling thread alone (default 0); same plan "
                  "for any");
}

namespace {

// The node limit given or the one memory allows, and progress where a person watches.
SearchLimits searchLimits(const PlanOptions& options, const TemporalInstance& instance, const CommandContext& context) {
    SearchLimits limits;
    // Without --max-nodes the default comes from the function that belongs to the search about to
    // run, so this choice must follow the same flag as runSearch.
    limits.maxStoredNodes = options.maxNodes
                                ? static_cast<std::uint64_t>(*options.maxNodes)
                                : (options.anyRule ? defaultNodeLimit(instance) : defaultTimedNodeLimit(instance));
    // --quiet silences progress even on a terminal; otherwise a terminal is enough, and --progress
    // is needed only when standard error goes elsewhere.
    if (!options.quiet && (options.progress || context.errIsTerminal)) {
        limits.onProgress = progressReport(context.err);
    }
    limits.jobs = static_cast<unsigned>(options.jobs);
    limits.stop = context.stop;
    return limits;
}

// The search the options ask for, its plan (when found) in the result.
SearchResult runSearch(const PlanOptions& options, const TemporalInstance& instance, const SearchLimits& limits,
                       std::ostream& messages) {
    if (options.anyRule) {
        return searchPlan(instance, limits, messages);
    }
    TimedSearchResult timed = searchTimedPlan(instance, limits, messages);
    // Moves the plan out of timed, so timed.plan must not be read after this line. Fields of
    // SearchResult not listed here keep their defaults, so timePointsTooClose has to be copied
    // separately.
    SearchResult searched{timed.outcome, std::move(timed.plan), timed.nodesStored, timed.seconds, timed.peakBytesHeld};
    searched.timePointsTooClose = timed.timePointsTooClose;
    return searched;
}

// The search's lines that refuse an instance, each "Event NAME: Inconsistent time interval
// information" followed by a line that says where that interval is written and what it is.
void deliverRefusal(const std::string& messages, const PlanOptions& options, std::vector<IntervalFinding> intervals,
                    std::ostream& err) {
    // Works on its own copy of the intervals, since each one explained is erased. For an event A
    // with the interval [5, 3], the line "Event A: Inconsistent time interval information" is
    // repeated and followed by one giving file, line, column, the interval and that its end comes
    // before its start.
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);) {
        err << line << '\n';
        // Matching compares the whole line, so the text here has to equal the planner's message
        // exactly. Without --any-rule a single time point counts as a fixed time, so only reversed
        // intervals are candidates.
        const auto refused = std::find_if(intervals.begin(), intervals.end(), [&](const IntervalFinding& interval) {
            return (options.anyRule || interval.reversed()) &&
                   line == "Event " + interval.event + ": Inconsistent time interval information";
        });
        if (refused == intervals.end()) {
            continue;
        }
        err << PREFIX << options.fileName << ':' << refused->line << ':' << refused->column
            << ": the interval of event " << refused->event << " is [" << refused->earliest << ", " << refused->latest
            << "], "
            << (refused->reversed() ? "whose end comes before its start"
                                    : "a single time point, which plan without --any-rule takes as a fixed time")
            << '\n';
        // Erasing lets a second refusal of an event with the same name find the next interval
        // instead of this one again.
        intervals.erase(refused);
    }
    err.flush();
}

// The reading in which the plans of the search asked for hold.
ValidationReading readingOf(const PlanOptions& options) {
    return options.anyRule ? ValidationReading::any_rule : ValidationReading::run;
}

// A null pointer tells the report writers that there is no plan. Otherwise the pointer leads into
// searched, which has to outlive it.
const Plan* foundPlan(const SearchResult& searched) {
    return searched.outcome == SearchOutcome::found ? &searched.plan : nullptr;
}

// The Solution the solution text prints: not found unless the search found the plan.
Solution solutionToPrint(const TemporalInstance& instance, const SearchResult& searched) {
    Solution solution = solutionOf(instance, searched.plan);
    // The outcome can only turn the flag off: a plan that solutionOf accepts still counts as not
    // found when the search did not report it found.
    solution.solutionFound = solution.solutionFound && searched.outcome == SearchOutcome::found;
    return solution;
}

// The search stopped before it could decide: standard error says how far it came, and the
// JSON document says "limitReached".
ExitCode reportLimit(const PlanOptions& options, const TemporalInstance& instance, const SearchLimits& limits,
                     const SearchResult& searched, const CommandContext& context) {
    if (searched.layersGaveUp) {
        context.err << PREFIX << "the exploration by layers was given up: the space holds more than the node limit of "
                    << limits.maxStoredNodes << " nodes"
                    << (options.maxNodes ? "" : ", what half the available memory holds")
                    << "; the depth-first search went on alone\n";
    }
    // Two different causes share this exit code: time points too close for double precision, where
    // a larger node limit is not suggested, and the node limit itself.
    if (searched.timePointsTooClose) {
        context.err << PREFIX
                    << "the order of events found needs time points closer together than numbers of double "
                       "precision hold (intervals a few units of the last place wide): no run can be written for "
                       "it, and the search is undecided\n";
    } else {
        context.err << PREFIX << "search stopped at the node limit of " << limits.maxStoredNodes << ": "
                    << searched.nodesStored << " nodes stored in " << searched.seconds << " s, "
                    << megabytes(searched.peakBytesHeld) << " MB held at most; no plan found so far"
                    << (options.maxNodes ? " (a larger --max-nodes searches further)\n" : "\n");
    }
    context.err.flush();
    if (context.json()) {
        std::ostringstream buffer;
        // The null plan with the last cost field true marks an undecided search; writeReport
        // passes false there, so its null plan stands for a search that ended without one.
        writePlanJson(instance, nullptr, SearchCost{searched.seconds, true, searched.nodesStored, true},
                      readingOf(options), context.findings, buffer);
        deliver(buffer, context.out);
    }
    return ExitCode::limit_reached;
}

// The derived solution file name of the instance file's base name, in its folder.
std::string solutionFilePath(const std::string& instanceFile) {
    // For runs/a.txt the folder is runs and the new name is derived from a.txt alone.
    const std::filesystem::path instancePath(instanceFile);
    return (instancePath.parent_path() / solutionFileName(instancePath.filename().string())).string();
}

// Writes the solution text where --write or --output asks; false, with the reason on `err`,
// when it cannot be kept there.
bool keepSolution(const PlanOptions& options, const TemporalInstance& instance, const SearchResult& searched,
                  std::ostream& err) {
    const std::optional<std::string> target = options.write ? solutionFilePath(options.fileName) : options.outputFile;
    if (!target) {
        return true;
    }
    std::ostringstream complaint;
    // The reason is collected first so that it can follow the program's prefix. The text is also
    // written when the search ended without a plan, then marked as not found.
    if (!writeSolution(solutionToPrint(instance, searched), std::filesystem::path(*target), complaint)) {
        err << PREFIX << complaint.str();
        err.flush();
        return false;
    }
    return true;
}

void writeReport(const PlanOptions& options, const TemporalInstance& instance, const SearchResult& searched,
                 const CommandContext& context) {
    std::ostringstream buffer;
    if (context.json()) {
        writePlanJson(instance, foundPlan(searched), SearchCost{searched.seconds, true, searched.nodesStored, false},
                      readingOf(options), context.findings, buffer);
    } else if (options.compact) {
        report::writeShortPlan(instance, foundPlan(searched), buffer);
    } else {
        printSolution(solutionToPrint(instance, searched), buffer);
    }
    deliver(buffer, context.out);
}

}  // namespace

ExitCode runPlan(const PlanOptions& options, const CommandContext& context) {
    // Checked before loading, so a wrong command line costs no read and no search.
    if (options.compact && context.json()) {
        return usageError(context, COMPACT_WITH_JSON);
    }
    const std::optional<LoadedDescription> loaded =
        loadInstance(options.fileName, context.common, {options.quiet, options.lenient}, context.err);
    if (!loaded) {
        return ExitCode::failure;
    }
    const TemporalInstance* instance = &loaded->instance;
    const CommandContext described = context.describing(loaded->findings);
    const SearchLimits limits = searchLimits(options, *instance, described);
    // Search messages are held back until the outcome is known, because a refusal is printed with
    // explanations while the other outcomes print them as they are.
    std::ostringstream searchMessages;
    const InterruptWatch watch;
    const SearchResult searched = runSearch(options, *instance, limits, searchMessages);
    if (searched.outcome == SearchOutcome::inconsistent_intervals) {
        deliverRefusal(searchMessages.str(), options, loaded->badIntervals, described.err);
        return ExitCode::failure;
    }
    deliver(searchMessages, described.err);
    // An interrupt writes neither a solution file nor a JSON document; only the progress made goes
    // to the error stream.
    if (searched.outcome == SearchOutcome::stopped) {
        std::ostringstream howFar;
        howFar << searched.nodesStored << " nodes stored in " << searched.seconds << " s, "
               << megabytes(searched.peakBytesHeld) << " MB held at most; no plan found so far";
        return reportInterrupted(described.err, howFar.str());
    }
    if (searched.outcome == SearchOutcome::limit_reached) {
        return reportLimit(options, *instance, limits, searched, described);
    }
    // The file first: a plan that could not be kept where it was asked to go is a failure, and
    // then nothing is printed.
    if (!keepSolution(options, *instance, searched, described.err)) {
        return ExitCode::failure;
    }
    writeReport(options, *instance, searched, described);
    // not_found is a search that ended without a plan; its report has been printed all the same.
    return foundPlan(searched) != nullptr ? ExitCode::done : ExitCode::not_found;
}

}  // namespace tempora::cli

/*
 * Produces the pictures of the command line: a timeline of one run or plan, and the curve of how
 * probable the goal is over time. drawTimeline obtains its steps from a plan file, the timed
 * search or a seeded random run, and turns each into the same Timeline structure for one delivery
 * path. drawCurve estimates over many runs and picks the SVG, JSON or CSV writer. Both build the
 * whole text in memory before deliverText opens the output file, so a failure before that point
 * leaves an existing file untouched. Reasons for failure go to the error stream and the result is
 * an exit code.
 */
#include "Pictures.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "Curve.h"
#include "Json.h"
#include "TimelineSvg.h"
#include "Validate.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanJson.h"
#include "tempora/plan/Validate.h"
#include "tempora/planner/TimedSearch.h"
#include "tempora/simulation/GoalCurve.h"
#include "tempora/simulation/RandomSource.h"
#include "tempora/simulation/Simulation.h"
#include "tempora/util/Output.h"

namespace tempora::cli {

namespace {

const char* const PREFIX = "tempora-cli: ";

// Writes the text to --output, or to `out` without it. False, with the reason on `err`, when
// the file cannot be written.
bool deliverText(const Options& options, const std::string& text, std::ostream& out, std::ostream& err) {
    if (!options.outputFile) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        return true;
    }
    // Binary mode keeps the line ends as they are in the text on every platform, and trunc
    // replaces the old contents.
    std::ofstream file(*options.outputFile, std::ios::binary | std::ios::trunc);
    if (file.is_open()) {
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes what is still buffered, so a write that fails only then, on a full disk
        // for instance, shows in the state tested next.
        file.close();
    }
    // A failed open also sets the stream's fail state, so this one test covers opening, writing
    // and closing.
    if (!file) {
        // Saved at once, because writing to `err` may change errno. A value of 0 gets a general
        // message instead of a misleading system text.
        const int error = errno;
        err << PREFIX << "cannot write " << *options.outputFile << ": "
            << (error != 0 ? std::strerror(error) : "the file cannot be written") << '\n';
        err.flush();
        return false;
    }
    return true;
}

// The description's file name without its folders, for a title.
std::string shownFileName(const Options& options) {
    return std::filesystem::path(options.fileName).filename().string();
}

// A number, or null for what is none.
template <class T>
nlohmann::ordered_json valueOrNull(const std::optional<T>& value) {
    // Both branches are wrapped so that the conditional has one type; a bare value and nullptr
    // would have none in common.
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void writeTimelineJson(const Timeline& timeline, std::ostream& out) {
    using Json = nlohmann::ordered_json;
    // The ordered JSON type keeps the keys in the order they are inserted, so the order of these
    // statements is the order in the document.
    Json json;
    json["format"] = JSON_FORMAT;
    json["document"] = "timeline";
    json["file"] = timeline.fileName;
    json["subject"] = timeline.subject;
    // drawTimeline sets the scale for a random run; a drawn plan has no slices and gets null here.
    json["scale"] = valueOrNull(timeline.scale);
    json["start"] = timeline.start;
    json["end"] = timeline.end;
    json["goalFirstHolds"] = valueOrNull(timeline.goalFirstHolds);
    Json events = Json::array();
    for (std::size_t k = 0; k < timeline.rows.size(); ++k) {
        const TimelineRow& row = timeline.rows[k];
        // The id is the row's position in the timeline. An event that did not occur keeps its
        // entry, with a null time, so a reader cannot mistake a leftover time point for a real
        // one.
        events.push_back(Json{{"id", k},
                              {"name", row.eventName},
                              {"earliest", row.earliest},
                              {"latest", row.latest},
                              {"occurred", row.occurred},
                              {"time", row.occurred ? Json(row.timePoint) : Json(nullptr)},
                              {"rule", valueOrNull(row.rule)},
                              {"label", row.ruleLabel}});
    }
    json["events"] = std::move(events);
    Json variables = Json::array();
    for (const TimelineLane& lane : timeline.lanes) {
        Json changes = Json::array();
        for (const TimelineChange& change : lane.changes) {
            changes.push_back(Json{{"time", change.timePoint}, {"value", change.value}});
        }
        variables.push_back(Json{{"name", lane.variableName},
                                 {"initial", lane.initialValue},
                                 {"goal", valueOrNull(lane.goalValue)},
                                 {"changes", std::move(changes)}});
    }
    json["variables"] = std::move(variables);
    // The -1 puts the document on a single line, and false leaves non-ASCII characters unescaped.
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default would throw.
    out << json.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
}

ExitCode deliverTimeline(const Options& options, const Timeline& timeline, std::ostream& out, std::ostream& err) {
    std::ostringstream text;
    if (options.format == Format::json) {
        writeTimelineJson(timeline, text);
    } else {
        // Text is the default format and means SVG here; the parser does not accept csv for
        // timeline.
        writeTimelineSvg(timeline, text);
    }
    return deliverText(options, text.str(), out, err) ? ExitCode::done : ExitCode::failure;
}

namespace {

// The plan that timeline --plan or --timed draws, with its subject; nothing, with the reason on
// `err` and the exit code in `failure`, when there is none.
std::optional<Plan> planToDraw(const Options& options, const TemporalInstance& instance, std::ostream& err,
                               ExitCode& failure, std::string& subject) {
    // Set first, so that the returns for an unreadable or unusable plan file need no assignment.
    // Only the search branch replaces it.
    failure = ExitCode::failure;
    if (options.timed) {
        SearchLimits limits;
        // timeline has no --max-nodes option, so the limit is derived from the instance.
        limits.maxStoredNodes = defaultTimedNodeLimit(instance);
        TimedSearchResult searched = searchTimedPlan(instance, limits, discardStream());
        if (searched.outcome != SearchOutcome::found) {
            err << PREFIX
                << (searched.outcome == SearchOutcome::limit_reached ? "the timed search stopped at its node limit"
                    : searched.outcome == SearchOutcome::inconsistent_intervals
                        ? "some interval does not begin before it ends: there is no plan"
                        : "the timed search found no plan")
                << ": nothing to draw\n";
            err.flush();
            // Running into the node limit leaves open whether a plan exists, so it gets its own
            // exit code; the other outcomes, inconsistent intervals included, count as having no
            // solution.
            failure = searched.outcome == SearchOutcome::limit_reached ? ExitCode::limitReached : ExitCode::noSolution;
            return std::nullopt;
        }
        subject = "timed plan of the planner";
        // The plan is a member of a local object, which a plain return would copy; the move avoids
        // that.
        return std::move(searched.plan);
    }
    // Dereferenced without a test: drawTimeline calls this function only with --timed or --plan,
    // and the first case has returned above.
    const std::string& fileName = *options.timelinePlan;
    const std::optional<std::string> text = readWholeFile(fileName);
    if (!text) {
        err << PREFIX << "cannot read the plan " << fileName << '\n';
        err.flush();
        return std::nullopt;
    }
    PlanReading reading = readPlanText(instance, *text, fileName);
    if (!reading.isPlan) {
        for (const Diagnostic& diagnostic : reading.diagnostics) {
            err << PREFIX;
            printDiagnostic(diagnostic, err);
        }
        return std::nullopt;
    }
    // The findings serve two purposes: unknown events or rules stop the drawing, while other
    // faults lead only to a note, so a plan that fails can still be looked at.
    const std::vector<Diagnostic> findings = validate(instance, reading.plan);
    for (const Diagnostic& finding : findings) {
        if (finding.code == "unknown-event" || finding.code == "unknown-rule") {
            err << PREFIX;
            printDiagnostic(finding, err);
            err << PREFIX << "a plan with events or rules the instance does not have is not drawn\n";
            err.flush();
            // The first such finding is enough, so later ones are not listed.
            return std::nullopt;
        }
    }
    if (!isValidPlan(findings)) {
        err << PREFIX << "note: the plan does not hold (tempora-cli validate says where); it is drawn as it is\n";
        err.flush();
    }
    subject = "plan " + std::filesystem::path(fileName).filename().string();
    return std::move(reading.plan);
}

}  // namespace

ExitCode drawTimeline(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err) {
    if (options.timed || options.timelinePlan) {
        ExitCode failure = ExitCode::failure;
        std::string subject;
        const std::optional<Plan> plan = planToDraw(options, instance, err, failure, subject);
        if (!plan) {
            return failure;
        }
        // From here a plan takes the same path as a random run: both become a list of steps for
        // timelineOfSteps.
        Timeline timeline = timelineOfSteps(instance, playPlan(instance, *plan));
        timeline.fileName = shownFileName(options);
        timeline.subject = subject;
        return deliverTimeline(options, timeline, out, err);
    }
    // The parser has limited the scale to 1 to 32768 and the seed to 0 to 4294967295, the full
    // range of 32 bits, so neither cast loses anything.
    const int scale = static_cast<int>(options.scale);
    RandomSource random(static_cast<std::uint32_t>(options.seed));
    const SimulationRecord record = recordSimulation(instance, scale, random);
    // An incomplete draw gives no run to show, so the reason is written and no output file is
    // opened.
    if (!record.draw.complete) {
        err << PREFIX;
        writeNotRun(instance, record.draw, scale, err);
        return ExitCode::failure;
    }
    Timeline timeline = timelineOfSteps(instance, record.steps);
    timeline.fileName = shownFileName(options);
    timeline.subject = "run of seed " + std::to_string(options.seed);
    timeline.scale = scale;
    return deliverTimeline(options, timeline, out, err);
}

ExitCode drawCurve(const Options& options, const TemporalInstance& instance, std::ostream& out, std::ostream& err) {
    // The request carries the values the SVG and JSON writers receive beside the curve; the CSV
    // writer gets the curve alone.
    const CurveRequest request{shownFileName(options), static_cast<std::uint32_t>(options.seed),
                               static_cast<int>(options.scale), options.runs};
    RandomSource random(request.seed);
    const GoalCurve curve =
        estimateGoalCurve(instance, request.scale, static_cast<std::uint64_t>(options.runs), random);
    // Runs that could not be played do not stop the others. The first one is explained, the rest
    // are only counted, and the curve is still drawn from those that ran.
    if (curve.firstNotRun) {
        err << PREFIX;
        writeNotRun(instance, *curve.firstNotRun, request.scale, err);
        err << PREFIX << curve.notRun << " of " << options.runs << " simulations could not run and are not counted\n";
        err.flush();
    }
    // Without a single run there is nothing to take a proportion of, so it ends before any output.
    if (curve.runs == 0) {
        err << PREFIX << "no simulation ran: there is no curve to draw\n";
        err.flush();
        return ExitCode::failure;
    }
    std::ostringstream text;
    if (options.format == Format::json) {
        writeCurveJson(curve, request, text);
    } else if (options.format == Format::csv) {
        writeCurveCsv(curve, text);
    } else {
        writeCurveSvg(curve, request, text);
    }
    if (!deliverText(options, text.str(), out, err)) {
        return ExitCode::failure;
    }
    // The picture has been delivered by now, yet a partial result still ends with the failure
    // code, so that a script notices the runs that are not counted.
    return curve.notRun > 0 ? ExitCode::failure : ExitCode::done;
}

}  // namespace tempora::cli

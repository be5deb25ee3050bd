/*
 * Turns instances, token lists, event chains, runs, summaries, curves, exact results, validations
 * and timelines into JSON documents on a stream. A writer fills a Json value, then hands it with a
 * document name to writeDescriptionDocument, which also takes finding counts, or to
 * writeJsonDocument, which does not. The goal curve uses that path only for the head of its
 * document and streams its points itself. Absent values take two forms that a reader must tell
 * apart: some fields are written as null, others are left out altogether. No state is kept between
 * calls.
 */
#include "tempora/report/Json.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "JsonWriter.h"

namespace tempora::report {

using json::conditionsJson;
using json::eventJson;
using json::findingJson;
using json::Json;
using json::stateJson;
using json::stepJson;
using json::valueOrNull;
using json::writeDescriptionDocument;
using json::writeJsonDocument;

namespace {

// The scale of a grid, null in continuous time.
Json scaleJson(int scale) { return scale == CONTINUOUS_TIME ? Json(nullptr) : Json(scale); }

}  // namespace

void writeInstanceJson(const TemporalInstance& instance, const FindingCounts& findings, std::ostream& out) {
    Json json;
    Json variables = Json::array();
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // Variables with an id at or above MAX_NUM_OF_VARIABLES are still listed, but with
        // inStates false, so a reader knows not to look for them in the states.
        variables.push_back(Json{{"id", id}, {"name", name}, {"inStates", id < MAX_NUM_OF_VARIABLES}});
    }
    // Moved rather than assigned, which avoids a deep copy of the array; the local must not be
    // read afterwards.
    json["variables"] = std::move(variables);
    json["initialState"] = stateJson(instance, instance.initialState);
    json["goal"] = conditionsJson(instance, instance.goal);
    Json events = Json::array();
    // The position in vectOfEvents serves as the event's id in the document, so reordering that
    // vector changes the ids.
    for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
        const Event& event = instance.vectOfEvents[i];
        // Made afresh for each event, because it is moved away below. An event without causal
        // rules gets an empty array, not a missing field.
        Json rules = Json::array();
        for (const CausalRule& rule : event.vectOfCausalRules) {
            rules.push_back(Json{{"if", conditionsJson(instance, rule.preConditions)},
                                 {"then", conditionsJson(instance, rule.postConditions)}});
        }
        events.push_back(Json{{"id", i},
                              {"name", event.name},
                              {"earliest", event.earliestTimePoint},
                              {"latest", event.latestTimePoint},
                              {"rules", std::move(rules)}});
    }
    json["events"] = std::move(events);
    writeDescriptionDocument("instance", findings, std::move(json), out);
}

// Pairs tokens with categories by position. The token vectors set the shape of the output: surplus
// categories are ignored, and a line without tokens still appears, with an empty list, so the line
// numbers keep matching.
void writeLexJson(const std::vector<TokenVector>& tokenVectors, const std::vector<CategoryVector>& categoryVectors,
                  std::ostream& out) {
    Json lines = Json::array();
    for (std::size_t i = 0; i < tokenVectors.size(); ++i) {
        Json tokens = Json::array();
        for (std::size_t k = 0; k < tokenVectors[i].size(); ++k) {
            // The category vectors may be shorter than the token vectors. With three tokens and
            // two categories on a line, the third token gets UNKNOWN. The row check must come
            // before the check on k, which indexes that row.
            const std::int32_t category = i < categoryVectors.size() && k < categoryVectors[i].size()
                                              ? categoryVectors[i][k]
                                              : TokenCategory::UNKNOWN;
            tokens.push_back(Json{{"text", tokenVectors[i][k]}, {"category", categoryName(category)}});
        }
        // Line numbers count from zero.
        lines.push_back(Json{{"line", i}, {"tokens", std::move(tokens)}});
    }
    writeJsonDocument("lex", Json{{"lines", std::move(lines)}}, out);
}

// A chain is identified by its index in eventIdChains, and its events keep the order they have
// there.
void writeChainsJson(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                     const FindingCounts& findings, std::ostream& out) {
    Json chains = Json::array();
    for (std::size_t c = 0; c < eventIdChains.size(); ++c) {
        Json events = Json::array();
        for (const EventId id : eventIdChains[c]) {
            events.push_back(eventJson(instance, id));
        }
        chains.push_back(Json{{"chain", c}, {"events", std::move(events)}});
    }
    writeDescriptionDocument("chains", findings, Json{{"chains", std::move(chains)}}, out);
}

// Has two shapes, told apart by "ran". A completed draw yields time points, steps, the final state
// and the goal result; a blocked one ends after blockedEvent and carries none of those fields, so
// a reader must test "ran" first.
void writeRunJson(const TemporalInstance& instance, const RunHeader& runHeader, const SimulationRecord& record,
                  const FindingCounts& findings, std::ostream& out) {
    Json json;
    json["run"] = runHeader.run;
    json["seed"] = runHeader.seed;
    json["model"] = modelName(runHeader.generator, runHeader.scale);
    json["scale"] = scaleJson(runHeader.scale);
    json["generator"] = generatorName(runHeader.generator);
    json["ran"] = record.draw.complete;
    if (!record.draw.complete) {
        // The reason went to standard error; this names the event that could not be placed.
        json["blockedEvent"] = eventJson(instance, record.draw.blockedEventId);
        writeDescriptionDocument("run", findings, std::move(json), out);
        return;
    }
    Json timePoints = Json::array();
    for (std::size_t i = 0; i < record.eventTimePoints.size(); ++i) {
        // eventTimePoints is indexed by event id, so the loop index is turned into an EventId to
        // describe the event. The cast narrows from size_t to the 32 bits used to build an id.
        timePoints.push_back(Json{{"event", eventJson(instance, EventId{static_cast<std::uint32_t>(i)})},
                                  {"time", record.eventTimePoints[i]}});
    }
    json["timePoints"] = std::move(timePoints);
    json["initialState"] = stateJson(instance, instance.initialState);
    Json steps = Json::array();
    for (const Step& step : record.steps) {
        steps.push_back(stepJson(instance, step));
    }
    json["steps"] = std::move(steps);
    // A run may have no steps, and back() on an empty vector is undefined. Nothing has changed the
    // state in that case, so the initial state is also the final one.
    json["finalState"] = stateJson(instance, record.steps.empty() ? instance.initialState : record.steps.back().after);
    json["goalReached"] = record.outcome == SimulationOutcome::goal_accomplished;
    writeDescriptionDocument("run", findings, std::move(json), out);
}

// The blocks for time bound, sample size, test, streams and stopping appear only when they apply.
// Their absence carries the meaning, and no null or false is written in their place.
void writeSummaryJson(const RunSummary& summary, const FindingCounts& findings, std::ostream& out) {
    Json json;
    json["runs"] = summary.runs;
    json["notRun"] = summary.notRun;
    json["goalReached"] = summary.goalReached;
    json["probability"] = summary.probability;
    json["interval"] = Json{{"low", summary.interval.low},
                            {"high", summary.interval.high},
                            {"method", intervalMethodName(summary.method)},
                            {"confidence", summary.confidence}};
    if (summary.timeBound) {
        json["timeBound"] = *summary.timeBound;
    }
    if (summary.sampleSize) {
        json["sampleSize"] = Json{{"method", "chernoff-hoeffding"},
                                  {"epsilon", summary.sampleSize->epsilon},
                                  {"confidence", summary.sampleSize->confidence},
                                  {"runs", summary.sampleSize->runs}};
        // The mark is added only when true, so a sample size without "default" is one whose
        // byDefault flag is not set.
        if (summary.sampleSize->byDefault) {
            json["sampleSize"]["default"] = true;
        }
    }
    if (summary.test) {
        json["test"] = Json{{"method", "sprt"},
                            {"threshold", summary.test->threshold},
                            {"indifference", summary.test->indifference},
                            {"alpha", summary.test->alpha},
                            {"beta", summary.test->beta},
                            {"verdict", verdictName(summary.test->verdict)},
                            {"runs", summary.test->runs}};
    }
    if (summary.perRunStreams) {
        json["streams"] = "perRun";
    }
    json["model"] = modelName(summary.generator, summary.scale);
    json["scale"] = scaleJson(summary.scale);
    json["generator"] = generatorName(summary.generator);
    if (summary.stopped) {
        json["stopped"] = true;
    }
    writeDescriptionDocument("summary", findings, std::move(json), out);
}

// Lets writeDescriptionDocument produce the whole document with an empty points array, cuts it
// open inside the brackets, streams the points, and then writes the closing part. Only one point
// is held as JSON at a time.
void writeCurveJson(const GoalCurve& curve, const CurveRequest& request, const FindingCounts& findings,
                    std::ostream& out) {
    Json json;
    json["seed"] = request.seed;
    json["model"] = modelName(request.generator, request.scale);
    json["scale"] = scaleJson(request.scale);
    json["generator"] = generatorName(request.generator);
    json["runs"] = curve.runs;
    json["notRun"] = curve.notRun;
    json["start"] = curve.start;
    json["end"] = curve.end;
    // Method and confidence are constants here, not read from the curve or the request. They
    // describe the low and high of every point, so they must change together with the way those
    // bounds are computed.
    json["interval"] = Json{{"method", "wilson"}, {"confidence", 0.95}};
    // Must stay the last field set: the cut below relies on the document ending with this empty
    // array, the closing brace and a newline.
    json["points"] = Json::array();
    std::ostringstream document;
    writeDescriptionDocument("curve", findings, std::move(json), document);
    // The points, the document's last field, go out one by one through one object, written as
    // the document writes them: in continuous time a curve has about a point a run, and ten
    // million of them held as a document took gigabytes and a quarter of a minute.
    const std::string head = document.str();
    const std::string_view emptyEnd = "[]}\n";
    // Writes everything up to and including the opening bracket. For a head of 100 characters, 100
    // - 4 + 1 = 97 go out, and the three held back are the closing bracket, the brace and the
    // newline.
    out.write(head.data(), static_cast<std::streamsize>(head.size() - emptyEnd.size() + 1));
    // Creates the fields once, in output order; the loop only overwrites their values, so no
    // object is built per point.
    Json each{{"time", 0.0}, {"goalReached", std::uint64_t{0}}, {"probability", 0.0}, {"low", 0.0}, {"high", 0.0}};
    for (std::size_t k = 0; k < curve.points.size(); ++k) {
        const GoalCurvePoint& point = curve.points[k];
        each["time"] = point.timePoint;
        each["goalReached"] = point.goalReached;
        each["probability"] = point.probability;
        each["low"] = point.interval.low;
        each["high"] = point.interval.high;
        // The comma goes before every point except the first, which leaves no trailing comma.
        out << (k == 0 ? "" : ",") << each;
    }
    // Supplies the three characters held back above. With no points, the output equals the
    // document as first built, with "[]" in place.
    out << emptyEnd.substr(1);
    out.flush();
}

namespace {

Json exactWorkJson(const ExactWork& work) {
    return Json{{"carriedStates", work.carriedStates},
                {"carriedMasses", work.carriedMasses},
                {"peakStates", work.peakStates},
                {"seconds", work.seconds},
                {"threads", work.threads},
                {"timeReached", work.timeReached}};
}

}  // namespace

// A result that is not done gets null for probability and error bound, so that an unfinished
// figure is not taken for an answer. The state limit and the work are written either way and show
// how far the computation got.
void writeProbabilityJson(const ExactResult& result, std::optional<double> by, std::uint64_t stateLimit,
                          const FindingCounts& findings, std::ostream& out) {
    // Any status other than done is reported as limitReached, so a further ExactStatus value would
    // need its own case here.
    const bool done = result.status == ExactStatus::done;
    Json json;
    json["status"] = done ? "done" : "limitReached";
    json["by"] = valueOrNull(by);
    json["probability"] = done ? Json(result.probability) : Json(nullptr);
    json["errorBound"] = done ? Json(result.errorBound) : Json(nullptr);
    json["stateLimit"] = stateLimit;
    json["work"] = exactWorkJson(result.work);
    writeDescriptionDocument("probability", findings, std::move(json), out);
}

// Unlike the single probability, this document has no status field, and every point is written
// with its numbers. The points are gathered in memory before writing, not streamed.
void writeExactCurveJson(const ExactCurveDrawing& drawing, const ExactWork& work, std::optional<double> by,
                         const FindingCounts& findings, std::ostream& out) {
    Json json;
    json["by"] = valueOrNull(by);
    json["start"] = drawing.start;
    json["end"] = drawing.end;
    Json points = Json::array();
    for (const ExactCurvePoint& point : drawing.points) {
        points.push_back(
            Json{{"time", point.timePoint}, {"probability", point.probability}, {"errorBound", point.errorBound}});
    }
    json["points"] = std::move(points);
    json["work"] = exactWorkJson(work);
    writeDescriptionDocument("exactCurve", findings, std::move(json), out);
}

// Two sets of findings meet here. Those of the report form the body and its counts, while
// loadFindings goes only to writeDescriptionDocument and has no effect on "valid".
void writeValidationJson(const ValidationReport& report, const FindingCounts& loadFindings, std::ostream& out) {
    Json findings = Json::array();
    for (const Diagnostic& finding : report.findings) {
        findings.push_back(findingJson(finding));
    }
    Json json;
    json["instance"] = report.instanceFile;
    json["plan"] = report.planFile;
    json["reading"] = readingText(report.reading);
    json["valid"] = report.counts.errors == 0;
    json["steps"] = report.steps;
    json["errors"] = report.counts.errors;
    json["warnings"] = report.counts.warnings;
    json["notes"] = report.counts.notes;
    json["findings"] = std::move(findings);
    writeDescriptionDocument("validation", loadFindings, std::move(json), out);
}

void writeTimelineJson(const Timeline& timeline, const FindingCounts& findings, std::ostream& out) {
    Json json;
    json["file"] = timeline.fileName;
    json["subject"] = timeline.subject;
    json["model"] = valueOrNull(timeline.model);
    // Null covers two cases, a timeline without a scale and one in continuous time. The presence
    // test must come first, as it guards the dereference.
    json["scale"] = timeline.scale && *timeline.scale != CONTINUOUS_TIME ? Json(*timeline.scale) : Json(nullptr);
    json["start"] = timeline.start;
    json["end"] = timeline.end;
    json["goalFirstHolds"] = valueOrNull(timeline.goalFirstHolds);
    if (timeline.notHolding) {
        json["notHolding"] = *timeline.notHolding;
    }
    Json events = Json::array();
    for (std::size_t k = 0; k < timeline.rows.size(); ++k) {
        const TimelineRow& row = timeline.rows[k];
        // The row index serves as the id. For an event that did not occur, timePoint is not
        // written; null keeps it from being read as a real time. An empty rule text likewise
        // becomes null, while the label is written as it is.
        events.push_back(Json{{"id", k},
                              {"name", row.eventName},
                              {"earliest", row.earliest},
                              {"latest", row.latest},
                              {"occurred", row.occurred},
                              {"time", row.occurred ? Json(row.timePoint) : Json(nullptr)},
                              {"rule", valueOrNull(row.rule)},
                              {"label", row.ruleLabel},
                              {"ruleText", row.ruleText.empty() ? Json(nullptr) : Json(row.ruleText)}});
    }
    json["events"] = std::move(events);
    Json variables = Json::array();
    for (const TimelineLane& lane : timeline.lanes) {
        // A lane is written as its initial value plus its changes, not as a value per time point.
        // A variable that never changes gets an empty array and keeps "initial" throughout.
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
    writeDescriptionDocument("timeline", findings, std::move(json), out);
}

// The counts are taken as passed in, not derived from the list, so the caller must keep the two in
// step.
void writeCheckJson(const std::string& file, const std::vector<Diagnostic>& findings, const FindingCounts& counts,
                    std::ostream& out) {
    Json list = Json::array();
    for (const Diagnostic& finding : findings) {
        list.push_back(findingJson(finding));
    }
    writeJsonDocument(
        "check",
        Json{{"file", file}, {"errors", counts.errors}, {"warnings", counts.warnings}, {"findings", std::move(list)}},
        out);
}

}  // namespace tempora::report

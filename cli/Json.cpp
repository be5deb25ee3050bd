/*
 * Turns the library's results into JSON documents and writes each as one line. Every public writer
 * starts from header, adds its members in the order they appear in the output and ends in
 * writeDocument, which alone writes to the stream. The small builders give states, condition sets,
 * event references and steps the same shape wherever they occur. Names and rule indexes are looked
 * up in an instance, which must be the one the ids and steps came from.
 */
#include "Json.h"

#include <cstddef>
#include <nlohmann/json.hpp>

#include "tempora/plan/SolutionReport.h"

namespace tempora::cli {

namespace {

// Keys keep the order they are written in, so that a document reads like its text report.
using Json = nlohmann::ordered_json;

// Names come from the user's file and may hold any byte: what is not UTF-8 is replaced
// rather than thrown about.
void writeDocument(const Json& document, std::ostream& out) {
    // An indent of -1 puts the whole document on one line, and a line break inside a name is
    // escaped, so the one added here is the only one and ends the document.
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
}

Json header(const char* document) {
    Json json;
    json["format"] = JSON_FORMAT;
    json["document"] = document;
    return json;
}

// The variables that take part in states (ids below 16 that have a name), in id order.
Json stateJson(const TemporalInstance& instance, const SystemState& state) {
    // Starts as an object, not the default null, so that an instance without named variables gives
    // {} rather than null.
    Json json = Json::object();
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // Larger ids have no place in a state, so they must be left out before the bitset is
        // indexed.
        if (id < MAX_NUM_OF_VARIABLES) {
            json[name] = static_cast<bool>(state.stateBitset[id]);
        }
    }
    return json;
}

// A set bit without a name stands as its id, as in the text report.
Json variableList(const TemporalInstance& instance, const VarBitset& bits) {
    Json json = Json::array();
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (bits[i]) {
            auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(i));
            // The array can mix strings and numbers: bits 0 and 3, with only 0 named "door", give
            // ["door", 3]. Both branches are wrapped in Json because they need one common type.
            json.push_back(entry != instance.mapVarIdToVarName.end() ? Json(entry->second) : Json(i));
        }
    }
    return json;
}

Json conditionsJson(const TemporalInstance& instance, const ConditionSet& conditions) {
    // The JSON library reads a braced list of pairs that each begin with a string as an object, so
    // this gives an object of two arrays, not nested arrays.
    return Json{{"true", variableList(instance, conditions.positiveVarBitset)},
                {"false", variableList(instance, conditions.negativeVarBitset)}};
}

Json eventRef(const TemporalInstance& instance, EventId id) {
    // An id the instance does not have keeps its number and gets an empty name; hasEvent is asked
    // first, so event is called only for an id that exists.
    return Json{{"id", id.value()}, {"name", instance.hasEvent(id) ? instance.event(id).name : std::string()}};
}

// The rule's index among its event's rules, or null when the step applied none.
Json ruleIndex(const TemporalInstance& instance, const Step& step) {
    if (step.rule == nullptr || !instance.hasEvent(step.event)) {
        // Becomes JSON null, since the return type is Json and not a pointer.
        return nullptr;
    }
    const std::vector<CausalRule>& rules = instance.event(step.event).vectOfCausalRules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
        // Compares addresses, not contents, so two equal rules of one event stay apart. step.rule
        // must point into this very instance: a pointer into a copy matches nothing and gives
        // null. A pointer to the third rule gives 2.
        if (&rules[k] == step.rule) {
            return k;
        }
    }
    return nullptr;
}

Json stepJson(const TemporalInstance& instance, const Step& step) {
    // Both state and goal describe the moment after the step.
    return Json{{"event", eventRef(instance, step.event)},
                {"time", step.timePoint},
                {"rule", ruleIndex(instance, step)},
                {"state", stateJson(instance, step.after)},
                {"goal", instance.goal.isSatisfiedBy(step.after)}};
}

}  // namespace

void writeInstanceJson(const TemporalInstance& instance, std::ostream& out) {
    Json json = header("instance");
    Json variables = Json::array();
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        // Variables that stateJson leaves out are still listed here, with inStates false, so a
        // reader can tell why a name is missing from the states.
        variables.push_back(Json{{"id", id}, {"name", name}, {"inStates", id < MAX_NUM_OF_VARIABLES}});
    }
    json["variables"] = std::move(variables);
    json["initialState"] = stateJson(instance, instance.initialState);
    json["goal"] = conditionsJson(instance, instance.goal);
    Json events = Json::array();
    for (std::size_t i = 0; i < instance.vectOfEvents.size(); ++i) {
        const Event& event = instance.vectOfEvents[i];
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
    writeDocument(json, out);
}

void writeLexJson(const std::vector<TokenVector>& tokenVectors, const std::vector<CategoryVector>& categoryVectors,
                  std::ostream& out) {
    Json json = header("lex");
    Json lines = Json::array();
    for (std::size_t i = 0; i < tokenVectors.size(); ++i) {
        Json tokens = Json::array();
        for (std::size_t k = 0; k < tokenVectors[i].size(); ++k) {
            // The two vectors are matched by position. A line or token without a category gets
            // UNKNOWN instead of a read past the end: with three tokens and two categories, the
            // third is UNKNOWN.
            const std::int32_t category = i < categoryVectors.size() && k < categoryVectors[i].size()
                                              ? categoryVectors[i][k]
                                              : TokenCategory::UNKNOWN;
            tokens.push_back(Json{{"text", tokenVectors[i][k]}, {"category", categoryName(category)}});
        }
        lines.push_back(Json{{"line", i}, {"tokens", std::move(tokens)}});
    }
    json["lines"] = std::move(lines);
    writeDocument(json, out);
}

void writeChainsJson(const TemporalInstance& instance, const std::vector<EventChain>& eventIdChains,
                     std::ostream& out) {
    Json json = header("chains");
    Json chains = Json::array();
    for (std::size_t c = 0; c < eventIdChains.size(); ++c) {
        Json events = Json::array();
        for (const EventId id : eventIdChains[c]) {
            events.push_back(eventRef(instance, id));
        }
        chains.push_back(Json{{"chain", c}, {"events", std::move(events)}});
    }
    json["chains"] = std::move(chains);
    writeDocument(json, out);
}

void writeRunJson(const TemporalInstance& instance, const RunHeader& runHeader, const SimulationRecord& record,
                  std::ostream& out) {
    // A parameter named header would hide the function called here, hence runHeader.
    Json json = header("run");
    json["run"] = runHeader.run;
    json["seed"] = runHeader.seed;
    json["scale"] = runHeader.scale;
    json["ran"] = record.draw.complete;
    if (!record.draw.complete) {
        // The reason went to standard error; this names the event that could not be placed.
        json["blockedEvent"] = eventRef(instance, record.draw.blockedEventId);
        writeDocument(json, out);
        // A run that could not be drawn has no timePoints, steps, finalState or goalReached, so a
        // reader must look at "ran" first.
        return;
    }
    Json timePoints = Json::array();
    for (std::size_t i = 0; i < record.eventTimePoints.size(); ++i) {
        // The index in eventTimePoints serves as the event's id.
        timePoints.push_back(Json{{"event", eventRef(instance, EventId{static_cast<std::uint32_t>(i)})},
                                  {"time", record.eventTimePoints[i]}});
    }
    json["timePoints"] = std::move(timePoints);
    json["initialState"] = stateJson(instance, instance.initialState);
    Json steps = Json::array();
    for (const Step& step : record.steps) {
        steps.push_back(stepJson(instance, step));
    }
    json["steps"] = std::move(steps);
    // Without steps the initial state is also the final one; calling back on an empty vector would
    // be undefined.
    json["finalState"] = stateJson(instance, record.steps.empty() ? instance.initialState : record.steps.back().after);
    json["goalReached"] = record.outcome == SimulationOutcome::GOAL_ACCOMPLISHED;
    writeDocument(json, out);
}

void writeSummaryJson(const RunSummary& summary, std::ostream& out) {
    Json json = header("summary");
    json["runs"] = summary.runs;
    json["notRun"] = summary.notRun;
    json["goalReached"] = summary.goalReached;
    json["probability"] = summary.probability;
    json["interval"] = Json{{"low", summary.interval.low},
                            {"high", summary.interval.high},
                            {"method", summary.method},
                            {"confidence", summary.confidence}};
    // A value that is not set leaves its key out rather than giving null, so readers must test for
    // the key. The same holds for sampleSize and test below, and for streams when its flag is
    // false.
    if (summary.timeBound) {
        json["timeBound"] = *summary.timeBound;
    }
    if (summary.sampleSize) {
        json["sampleSize"] = Json{{"method", "chernoff-hoeffding"},
                                  {"epsilon", summary.sampleSize->epsilon},
                                  {"confidence", summary.sampleSize->confidence},
                                  {"runs", summary.sampleSize->runs}};
    }
    if (summary.test) {
        json["test"] = Json{{"method", "sprt"},
                            {"threshold", summary.test->threshold},
                            {"indifference", summary.test->indifference},
                            {"alpha", summary.test->alpha},
                            {"beta", summary.test->beta},
                            {"verdict", summary.test->verdict},
                            {"runs", summary.test->runs}};
    }
    if (summary.perRunStreams) {
        json["streams"] = "perRun";
    }
    writeDocument(json, out);
}

void writePlanJson(const Solution& solution, const SearchCost& cost, std::ostream& out) {
    Json json = header("plan");
    const bool found = isReplayable(solution);
    // A solution wins over the limit: limitReached counts only when none was found, and then
    // separates a search that was cut short from one that ended.
    json["verdict"] = found ? "found" : (cost.limitReached ? "limitReached" : "notFound");
    if (found) {
        // The instance pointer is dereferenced only on this path, after isReplayable has said yes.
        const TemporalInstance& instance = *solution.instance;
        json["initialState"] = stateJson(instance, instance.initialState);
        Json steps = Json::array();
        for (const Step& step : stepsInTimeOrder(solution)) {
            steps.push_back(stepJson(instance, step));
        }
        json["steps"] = std::move(steps);
        json["goal"] = conditionsJson(instance, instance.goal);
    } else {
        // The key stays, with an empty array, so readers can loop over steps whatever the verdict;
        // initialState and goal are absent here.
        json["steps"] = Json::array();
    }
    // Null marks an unknown count, which a 0 would pass off as a real one.
    json["nodesExplored"] = cost.nodesKnown ? Json(cost.nodes) : Json(nullptr);
    json["seconds"] = cost.seconds;
    writeDocument(json, out);
}

}  // namespace tempora::cli

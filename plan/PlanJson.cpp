/*
 * Writes a plan as a JSON document and reads one back, from that JSON or from the solution text.
 * Writing replays the plan to get the state after each step. Reading goes from file to text to one
 * of the two formats, and the JSON path then checks the document's kind, its verdict and its steps
 * in that order. A document of the wrong shape gives no plan at all, while an unknown event, an
 * unusable rule or a state that does not fit the instance is kept in the reading as a marker or a
 * diagnostic.
 */
#include "tempora/plan/PlanJson.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "JsonWriter.h"
#include "ReadError.h"
#include "tempora/util/FileText.h"

namespace tempora {

namespace {

using Json = nlohmann::json;

PlanReading notAPlan(const std::string& fileName, std::string message) {
    return plan_detail::noPlan(fileName, 0, DiagnosticCode::not_a_plan, std::move(message));
}

// The name as the documents write it: the bytes that are not UTF-8 replaced by U+FFFD, as
// writeJsonDocument does, so that a plan names an instance's event as its document wrote it
// (an event's name is any word after "Event"; variable names are plain words).
std::string asWritten(const std::string& name) {
    // Parsing the dumped text again takes off the quotes and escapes that dump adds, so a name
    // that is valid UTF-8 comes back unchanged.
    return Json::parse(Json(name).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

// A state object of the JSON (variable name to true/false) over the instance's variables.
// A name the instance does not have, or one of its variables left out, is said once.
SystemState stateOf(const TemporalInstance& instance, const Json& object, const std::string& where,
                    PlanReading& reading, bool& reported) {
    SystemState state;
    // The flag belongs to the caller, which passes the same one for the initial state and every
    // step, so a plan of another instance gives one diagnostic and not one per state.
    auto mismatch = [&](const std::string& message) {
        if (!reported) {
            reported = true;
            Diagnostic diagnostic =
                plan_detail::readingError(reading.plan.file, 0, DiagnosticCode::state_mismatch, where + ": " + message);
            diagnostic.note = "is the plan one of another instance?";
            reading.diagnostics.push_back(std::move(diagnostic));
        }
    };
    for (const auto& [name, value] : object.items()) {
        auto entry = instance.mapVarNameToVarId.find(name);
        // The range test keeps the id inside the bitset, and the boolean test keeps get<bool> from
        // throwing. A value that is no boolean gets the same message as an unknown name.
        if (entry == instance.mapVarNameToVarId.end() || entry->second >= MAX_NUM_OF_VARIABLES || !value.is_boolean()) {
            mismatch("the state shows " + name + ", which is no variable of the instance's states");
            continue;
        }
        state.stateBitset[entry->second] = value.get<bool>();
    }
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        if (id < MAX_NUM_OF_VARIABLES && !object.contains(name)) {
            mismatch("the state leaves out the variable " + name);
        }
    }
    return state;
}

// A signed integer passes when it is not negative; null, fractions and strings fail. Callers can
// therefore hand in the null that stands for a missing key.
bool isIndex(const Json& value) { return value.is_number_unsigned() || (value.is_number_integer() && value >= 0); }

// The first JSON document of the text, or a discarded value when it holds none.
Json firstDocument(const std::string& text) {
    Json document = Json::parse(text, nullptr, false);
    // The whole text is tried first, so a single document may spread over several lines. Two
    // documents on two lines fail as a whole, and then the text up to the first newline after the
    // first non-blank character is parsed.
    if (document.is_discarded()) {
        // JSON Lines: the first document alone.
        const std::size_t end = text.find('\n', text.find_first_not_of(" \t\r\n"));
        document = Json::parse(text.substr(0, end), nullptr, false);
    }
    return document;
}

// One step of the "steps" array; false when it lacks an event id or a time.
bool readStep(const TemporalInstance& instance, const Json& item, const std::string& where, PlanReading& reading,
              bool& reported) {
    // The order matters: value() throws on anything but an object, and a const Json may be indexed
    // only by a key it has.
    if (!item.is_object() || !item.contains("event") || !item["event"].is_object() ||
        !isIndex(item["event"].value("id", Json())) || !item.contains("time") || !item["time"].is_number()) {
        return false;
    }
    const Json& event = item["event"];
    PlanStep step;
    const std::uint64_t id = event["id"].get<std::uint64_t>();
    const std::string name =
        event.contains("name") && event["name"].is_string() ? event["name"].get<std::string>() : std::string();
    // An id counts only together with its name, when one is given: id 2 with the name of event 3
    // is not known. A step without a name is taken by its id alone.
    const bool known = id < instance.vectOfEvents.size() &&
                       (name.empty() || asWritten(instance.vectOfEvents[static_cast<std::size_t>(id)].name) == name);
    // An unknown event gets the id one past the last event. With 5 events, id 7 named "Go" becomes
    // event 5 with the name "Go #7", or "#7" without a name, so the id from the document is still
    // there to show.
    step.event =
        EventId{known ? static_cast<std::uint32_t>(id) : static_cast<std::uint32_t>(instance.vectOfEvents.size())};
    step.name = known ? name : (name.empty() ? "#" : name + " #") + std::to_string(id);
    step.time = item["time"].get<double>();
    // null: the step applied no rule, as a run's step where none holds.
    const Json rule = item.value("rule", Json());
    // A missing rule also reads as null from value(), so contains tells "applied none" from "not
    // given".
    const bool noRuleApplied = item.contains("rule") && rule.is_null();
    // The bound keeps a number in the document from being taken for the NO_RULE_APPLIED marker. A
    // missing, negative or non-integer rule becomes NO_RULE.
    step.rule = noRuleApplied ? NO_RULE_APPLIED
                : isIndex(rule) && rule.get<std::uint64_t>() < NO_RULE_APPLIED
                    ? static_cast<std::size_t>(rule.get<std::uint64_t>())
                    : NO_RULE;
    if (item.contains("state") && item["state"].is_object()) {
        step.shownState = stateOf(instance, item["state"], where, reading, reported);
    }
    reading.plan.steps.push_back(std::move(step));
    return true;
}

}  // namespace

void writePlanJson(const TemporalInstance& instance, const Plan* plan, const SearchCost& cost,
                   std::optional<ValidationReading> reading, const FindingCounts& findings, std::ostream& out) {
    // This is the ordered Json of JsonWriter.h, not the alias above, which sorts its keys: the
    // fields come out in the order they are assigned here.
    json::Json body;
    // A plan that cannot be replayed in full is written as if there were none, so the loop below
    // can pair played[k] with plan->steps[k].
    const bool found = plan != nullptr && isPlayable(instance, *plan);
    body["verdict"] = found ? "found" : (cost.limitReached ? "limitReached" : "notFound");
    if (reading) {
        body["reading"] = readingText(*reading);
    }
    if (found) {
        body["initialState"] = json::stateJson(instance, instance.initialState);
        json::Json steps = json::Json::array();
        const std::vector<Step> played = playPlan(instance, *plan);
        for (std::size_t k = 0; k < played.size(); ++k) {
            json::Json step = json::stepJson(instance, played[k]);
            const std::size_t rule = plan->steps[k].rule;
            // The plan's own rule index replaces the one stepJson worked out from the step; the
            // key exists already and keeps its place.
            step["rule"] = rule == NO_RULE_APPLIED ? json::Json(nullptr) : json::Json(rule);
            steps.push_back(std::move(step));
        }
        body["steps"] = std::move(steps);
        body["goal"] = json::conditionsJson(instance, instance.goal);
    } else {
        body["steps"] = json::Json::array();
    }
    body["nodesExplored"] = cost.nodesKnown ? json::Json(cost.nodes) : json::Json(nullptr);
    body["seconds"] = cost.seconds;
    json::writeDescriptionDocument("plan", findings, std::move(body), out);
}

PlanReading readPlanJson(const TemporalInstance& instance, const std::string& text, const std::string& fileName) {
    const Json document = firstDocument(text);
    if (document.is_discarded() || !document.is_object()) {
        return notAPlan(fileName, "the file is no JSON document");
    }
    // A missing key reads as null, which differs from "plan", so it is turned down here too.
    if (document.value("document", Json()) != "plan") {
        return notAPlan(fileName, "the JSON document is no plan (its \"document\" is not \"plan\")");
    }
    // This comes before the look at the steps, because a document without a plan still carries an
    // empty "steps" array, which would otherwise read as a plan of no steps.
    if (document.value("verdict", Json()) != "found") {
        return plan_detail::noPlan(fileName, 0, DiagnosticCode::no_plan, "the document says that no plan was found");
    }
    if (!document.contains("steps") || !document["steps"].is_array()) {
        return notAPlan(fileName, "the plan has no \"steps\" array");
    }

    PlanReading reading;
    reading.plan.file = fileName;
    bool reported = false;
    if (document.contains("initialState") && document["initialState"].is_object()) {
        reading.plan.shownInitialState =
            stateOf(instance, document["initialState"], "initial state", reading, reported);
    }
    std::size_t number = 0;
    for (const Json& item : document["steps"]) {
        ++number;
        const std::string where = "step " + std::to_string(number);
        if (!readStep(instance, item, where, reading, reported)) {
            // The steps read so far and any state mismatch are dropped with the local reading.
            return notAPlan(fileName, where + " needs an \"event\" with an \"id\" and a \"time\"");
        }
    }
    // Set only after every step was read; a state mismatch may still stand among the diagnostics.
    reading.isPlan = true;
    return reading;
}

PlanReading readPlanText(const TemporalInstance& instance, const std::string& text, const std::string& fileName) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text, or text that starts with anything but a brace, goes to the reader of the
    // solution text.
    if (first != std::string::npos && text[first] == '{') {
        return readPlanJson(instance, text, fileName);
    }
    std::istringstream in(text);
    return readSolutionText(instance, in, fileName);
}

PlanReading readPlanFile(const TemporalInstance& instance, const std::filesystem::path& fileName) {
    const std::optional<std::string> text = readWholeFile(fileName);
    if (!text) {
        return plan_detail::unreadablePlan(fileName);
    }
    return readPlanText(instance, *text, fileName.string());
}

}  // namespace tempora

#include "JsonWriter.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tempora::json {

namespace {

// The name and version of the scheme every document follows. The envelope has its one home
// here, in the plan layer: the lowest layer that writes a document (the plan's) and reads one
// back, below the report layer that writes all the others.
constexpr const char* JSON_FORMAT = "tempora/1";
// A document whose meaning changed raises its own version. The documents of random runs name
// their model since runs are drawn in continuous time unless a scale is given: the meaning of
// their draws changed with it. The plan's search became the beginning of a run, and its steps
// name the rule the plan names.
constexpr const char* RUNS_FORMAT = "tempora/2";
constexpr const char* PLAN_FORMAT = "tempora/2";

const char* formatOf(std::string_view name) {
    if (name == "plan") {
        return PLAN_FORMAT;
    }
    return name == "run" || name == "summary" || name == "curve" || name == "timeline" ? RUNS_FORMAT : JSON_FORMAT;
}

// A set bit without a name stands as its id, as in the text report.
Json variableList(const TemporalInstance& instance, const VarBitset& bits) {
    Json json = Json::array();
    for (std::size_t i = 0; i < MAX_NUM_OF_VARIABLES; ++i) {
        if (bits[i]) {
            auto entry = instance.mapVarIdToVarName.find(static_cast<VarId>(i));
            json.push_back(entry != instance.mapVarIdToVarName.end() ? Json(entry->second) : Json(i));
        }
    }
    return json;
}

// The index among its event's rules of the rule that took effect, or null when none did.
Json ruleIndex(const TemporalInstance& instance, const Step& step) {
    const std::optional<std::size_t> rule = appliedRuleIndex(instance, step);
    return rule ? Json(*rule) : Json(nullptr);
}

}  // namespace

// Names come from the user's files and may hold any byte: what is not UTF-8 is replaced
// rather than thrown about.
void writeJsonDocument(std::string_view name, Json body, std::ostream& out) {
    Json document = Json::object();
    document["format"] = formatOf(name);
    document["document"] = name;
    for (auto& field : body.items()) {
        document[field.key()] = std::move(field.value());
    }
    out << document.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
}

void writeDescriptionDocument(std::string_view name, const FindingCounts& findings, Json body, std::ostream& out) {
    Json described = Json::object();
    described["findingCounts"] =
        Json{{"errors", findings.errors}, {"warnings", findings.warnings}, {"notes", findings.notes}};
    for (auto& field : body.items()) {
        described[field.key()] = std::move(field.value());
    }
    writeJsonDocument(name, std::move(described), out);
}

// The variables that take part in states (ids below 16 that have a name), in id order.
Json stateJson(const TemporalInstance& instance, const SystemState& state) {
    Json json = Json::object();
    for (const auto& [id, name] : instance.mapVarIdToVarName) {
        if (id < MAX_NUM_OF_VARIABLES) {
            json[name] = static_cast<bool>(state.stateBitset[id]);
        }
    }
    return json;
}

Json conditionsJson(const TemporalInstance& instance, const ConditionSet& conditions) {
    return Json{{"true", variableList(instance, conditions.positiveVarBitset)},
                {"false", variableList(instance, conditions.negativeVarBitset)}};
}

Json eventJson(const TemporalInstance& instance, EventId id) {
    return Json{{"id", id.value()}, {"name", instance.hasEvent(id) ? instance.event(id).name : std::string()}};
}

Json stepJson(const TemporalInstance& instance, const Step& step) {
    return Json{{"event", eventJson(instance, step.event)},
                {"time", step.timePoint},
                {"rule", ruleIndex(instance, step)},
                {"state", stateJson(instance, step.after)},
                {"goal", instance.goal.isSatisfiedBy(step.after)}};
}

Json findingJson(const Diagnostic& finding) {
    return Json{{"file", finding.file},
                {"line", finding.line},
                {"column", finding.column},
                {"severity", severityName(finding.severity)},
                {"code", std::string(codeText(finding.code))},
                {"message", finding.message},
                {"note", finding.note.empty() ? Json() : Json(finding.note)}};
}

}  // namespace tempora::json

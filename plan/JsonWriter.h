#pragma once

// The one writer of tempora's JSON documents, and the shapes that several documents share
// (docs/json.md, "Common to every document"). The plan's document (PlanJson.cpp) and the
// documents of the report layer, which may include this header, use it; nlohmann/json stays a
// build-time dependency of the two layers, since no public header includes this one.

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string_view>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/simulation/Step.h"
#include "tempora/util/Diagnostic.h"

namespace tempora::json {

// Keys keep the order they are written in, so that a document reads like its text report.
using Json = nlohmann::ordered_json;

// Writes one document on one line: "format" (the scheme's name and version: "tempora/2" for the
// documents of random runs, "run", "summary", "curve" and "timeline", "tempora/1" for the others), "document":
// `name`, then the fields of `body`, an object, in their order.
void writeJsonDocument(std::string_view name, Json body, std::ostream& out);

// A document about a loaded description: as writeJsonDocument, with "findingCounts" (the
// errors, warnings and notes of its load) before the fields of `body`.
void writeDescriptionDocument(std::string_view name, const FindingCounts& findings, Json body, std::ostream& out);

// A state: variable name to true or false, over the variables that take part in states.
Json stateJson(const TemporalInstance& instance, const SystemState& state);

// Conditions: {"true": [...], "false": [...]}, a set bit without a name as its id.
Json conditionsJson(const TemporalInstance& instance, const ConditionSet& conditions);

// An event: {"id": ..., "name": ...}.
Json eventJson(const TemporalInstance& instance, EventId id);

// A step of a run or a plan: event, time, the rule's index (null for none), state, goal.
Json stepJson(const TemporalInstance& instance, const Step& step);

// A finding of check or validate: file, line, column, severity, code, message, note.
Json findingJson(const Diagnostic& finding);

// A value, or null for none.
template <class T>
Json valueOrNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace tempora::json

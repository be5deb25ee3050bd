#pragma once

// A plan's JSON document ("plan", as `tempora-cli plan --format json` writes it), written and
// read back beside each other, and the reader of a plan in either form, that JSON or the
// solution text, so that any plan file reads in one call.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/PlanReader.h"
#include "tempora/plan/Validate.h"

namespace tempora {

// What a search cost: its wall-clock time, and the nodes it explored when they are known.
struct SearchCost {
    double seconds = 0.0;
    bool nodesKnown = false;
    unsigned long long nodes = 0;
    bool limitReached = false;  // the search stopped at its node limit: the verdict is "limitReached"
};

// The plan document of `plan`: `plan` null when none was found (verdict "notFound" or
// "limitReached"); a plan naming an event or rule the instance does not have reads as none.
// `reading`, when given, is the reading in which the search's plans hold ("run" for the
// beginning of a run, "any-rule" for the depth-first planner's). A step's rule is the one the
// plan names (null: none), as the solution text shows it, so that both forms read back alike.
// `findings` counts the findings of the instance's load.
void writePlanJson(const TemporalInstance& instance, const Plan* plan, const SearchCost& cost,
                   std::optional<ValidationReading> reading, const FindingCounts& findings, std::ostream& out);

// The plan of a "plan" document (the first document of the text, so that JSON Lines read
// too): the events by id, the rules by index, the time points exactly as written and the
// states shown. An id the instance does not have, or one whose event has another name than
// the document gives, becomes an id past the instance's last event, named with the document's
// name and '#' and the id; a rule of null is NO_RULE_APPLIED (the step applied none), one that
// is no index NO_RULE. isPlan is false, with the one record that says why, for text that is
// no JSON object, a document of another kind or one whose steps lack an event id or a time
// (DiagnosticCode::not_a_plan), and for a document that says no plan was found (no_plan). A
// state that names other variables than the instance's is said once (state_mismatch); the
// plan is read all the same. No step has a line (0).
PlanReading readPlanJson(const TemporalInstance& instance, const std::string& text, const std::string& fileName);

// Either form from its text: the JSON when the first character that is no white space is
// '{', the solution text otherwise.
PlanReading readPlanText(const TemporalInstance& instance, const std::string& text, const std::string& fileName);

// Either form from the file; a file that cannot be read gives one record (DiagnosticCode::unreadable).
PlanReading readPlanFile(const TemporalInstance& instance, const std::filesystem::path& fileName);

}  // namespace tempora

#pragma once

// Reads a plan back from the solution text that printSolution and writeSolution write: the
// events by name, the rules by the conditions shown, the time points as written and the
// states shown, each step with its line in the file.

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

struct PlanReading {
    // False when the text holds no plan: it cannot be read, says that no solution was found,
    // or is not a solution text; `diagnostics` then says why (DiagnosticCode::unreadable,
    // no_plan, not_a_plan).
    bool isPlan = false;
    Plan plan;
    // For a plan: what the reading found wrong beside the steps (a state that names other
    // variables than the instance, DiagnosticCode::state_mismatch).
    std::vector<Diagnostic> diagnostics;
};

// An event is looked up by name; of several events with the name, the first that has not
// occurred at an earlier step and has a rule with the conditions shown is taken. A rule is
// the last of the event's rules with exactly the conditions shown; an event the instance does
// not have gets an id past its last event, a rule shown that the event does not have NO_RULE
// (an empty one: NO_RULE_APPLIED, the step of a run where no rule holds).
// Time points are read as written (plan.roundedTimes is set).
PlanReading readSolutionText(const TemporalInstance& instance, std::istream& in, const std::string& fileName);

PlanReading readSolutionFile(const TemporalInstance& instance, const std::filesystem::path& fileName);

}  // namespace tempora

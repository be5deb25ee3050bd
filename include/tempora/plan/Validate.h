#pragma once

// Replays a plan against its instance and says, step by step, whether it can be carried out:
// the events and rules exist, every event occurs once and in the order its chain and the
// chain selection allow, the time points strictly increase and lie in their intervals, no
// event is left out after its interval has closed, the states shown are the states reached,
// and the final state satisfies the goal.
//
// Two readings of a step's rule. Read as a run (the default), a plan is the beginning of a
// run: each step applies the rule a run applies there (the last whose pre-conditions hold, or
// none), an event left out must not close at or before a later step's time point, and the goal
// must hold after a last step (a run never tests it in the initial state alone). Read with any
// rule, as the specified planner's plans are made, a step may name any rule of its event, one
// whose pre-conditions do not hold (or none) meaning no effect.

#include <vector>

#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

enum class ValidationReading {
    run,      // a step's rule is the one a run applies there
    any_rule  // a step's rule is any of its event's; one that does not hold has no effect
};

// "run" or "any-rule", as the JSON of validate names the reading.
const char* readingText(ValidationReading reading);

// The findings, one record each, in step order; docs/cli.md lists the codes. Errors make the
// plan invalid. Read with any rule, a warning (a rule whose pre-conditions do not hold, or no
// rule where one holds) and a note (a rule other than the one a random run would apply) do
// not; read as a run, a rule other than the run's is an error. Each message begins with the
// step number, the event and its time point; records carry plan.file and the step's line.
std::vector<Diagnostic> validate(const TemporalInstance& instance, const Plan& plan,
                                 ValidationReading reading = ValidationReading::run);

// The same, asked a property: the final state must meet one of its goals, and no state of the
// plan (the initial one, or the one after a step) may meet an avoided condition, in either
// reading; the first that does is an error of its own (avoided-state) at its step. With
// Property::ofGoal the findings are those of the form above.
std::vector<Diagnostic> validate(const TemporalInstance& instance, const Plan& plan, ValidationReading reading,
                                 const Property& property);

// True when no finding is an error.
bool isValidPlan(const std::vector<Diagnostic>& findings);

}  // namespace tempora

#pragma once

// Replays a plan against its instance and says, step by step, whether it can be carried out:
// the events and rules exist, every event occurs once and in the order its chain and the
// chain selection allow, the time points strictly increase and lie in their intervals, no
// event is left out after its interval has closed, the states shown are the states reached,
// and the final state satisfies the goal.

#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/util/Diagnostic.h"

namespace tempora {

// The findings, one record each, in step order; the README lists the codes. Errors make the
// plan invalid; a warning (a rule whose pre-conditions do not hold) and a note (a rule other
// than the one a random run would apply) do not. Each message begins with the step number,
// the event and its time point; records carry plan.file and the step's line.
std::vector<Diagnostic> validate(const TemporalInstance& instance, const Plan& plan);

// True when no finding is an error.
bool isValidPlan(const std::vector<Diagnostic>& findings);

}  // namespace tempora

#pragma once

// A solution as the depth-first search leaves it for the console's Solver: the steps from the
// goal back to the start, each the trace by which its node was first reached, with one time
// point per step. The solution text prints it; everything else takes the Plan it converts to.

#include <optional>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/plan/SearchNode.h"

namespace tempora {

// The result of a search: the steps in reverse order of occurrence (element 0 reached the
// goal) and one time point per step at the same index. `instance` points to the instance
// searched, without owning it.
struct Solution {
    const TemporalInstance* instance = nullptr;
    bool solutionFound = false;
    std::vector<TraceBack> steps;
    std::vector<double> timePoints;
};

// The plan of a solution: its steps in time order with their rules and time points, no shown
// states. None when the solution was not found, names no instance, or has a step without a
// time point of its own or naming an event or rule its instance does not have.
std::optional<Plan> planOf(const Solution& solution);

// The Solution of a plan over `instance`, as the solution text prints it: steps from the last
// one back to the first, their traces naming no previous node. A plan with an event or rule
// the instance does not have gives a solution that is not found.
Solution solutionOf(const TemporalInstance& instance, const Plan& plan);

}  // namespace tempora

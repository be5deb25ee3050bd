#pragma once

// A solution as the depth-first search leaves it: the steps from the goal back to the start,
// each the trace by which its node was first reached, with one time point per step. The
// solution text, the plans and the pictures read it; its replay gives the steps in time order.

#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/SearchNode.h"
#include "tempora/simulation/Step.h"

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

// A solution can be replayed when it was found, names its instance, and every step names an
// event of that instance, a rule of that event and a time point of its own.
bool isReplayable(const Solution& solution);

// The steps of a replayable solution in time order, each with the state before and after;
// empty for a solution that cannot be replayed.
std::vector<Step> stepsInTimeOrder(const Solution& solution);

}  // namespace tempora

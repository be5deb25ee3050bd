#pragma once

// The search planner: a depth-first search over (state, progress in every chain) for a
// sequence of events and rules that leads from the initial state to the goal, and the time
// points of the plan found.

#include <ostream>
#include <vector>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/planner/EventChains.h"
#include "tempora/planner/SearchNode.h"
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

// Checks the intervals (one line on `out` for each event whose interval does not begin
// before it ends, then "No solution found!") and returns false, leaving the solution as it
// was, when one does not. Otherwise searches and fills the solution; the result is then
// solution.solutionFound. Successors are generated chain by chain and rule by rule, and the
// search stops at the first successor that satisfies the goal.
bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out);

// The time step between a plan's time points: the smallest positive gap between interval
// ends, divided by 10 to the number of decimal digits of the number of events; 0 without
// events or gaps.
double minimalTimeStep(const TemporalInstance& instance);

// The node report: its state and its progress in every chain.
void printSearchNode(const TemporalInstance& instance, const SearchNode& node, std::ostream& out);

// A solution can be replayed when it was found, names its instance, and every step names an
// event of that instance, a rule of that event and a time point of its own.
bool isReplayable(const Solution& solution);

// The steps of a replayable solution in time order, each with the state before and after;
// empty for a solution that cannot be replayed.
std::vector<Step> stepsInTimeOrder(const Solution& solution);

}  // namespace tempora

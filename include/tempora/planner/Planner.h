#pragma once

// The search planner: a depth-first search over (state, progress in every chain) for a
// sequence of events and rules that leads from the initial state to the goal, and the time
// points of the plan found.

#include <ostream>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/EventChains.h"
#include "tempora/plan/SearchNode.h"
#include "tempora/plan/Solution.h"

namespace tempora {

// Checks the intervals (one line on `out` for each event whose interval does not begin
// before it ends, then "No solution found!") and returns false, leaving the solution as it
// was, when one does not. Otherwise searches and fills the solution; the result is then
// solution.solutionFound. Successors are generated chain by chain and rule by rule, and the
// search stops at the first successor that satisfies the goal. The time points are stamped
// back from the goal: every step minimalTimeStep() before the earlier of its event's end and
// the next step's time point.
bool search(const TemporalInstance& instance, Solution& solution, std::ostream& out);

// The node report: its state and its progress in every chain.
void printSearchNode(const TemporalInstance& instance, const SearchNode& node, std::ostream& out);

}  // namespace tempora

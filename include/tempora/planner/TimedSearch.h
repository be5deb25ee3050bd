#pragma once

// The timed search: the depth-first search over the same chains as search(), which also
// gives every step its earliest feasible time point and keeps only steps whose time points
// hold. A plan it returns passes validate(): every time point lies in its event's interval
// and follows the previous one by at least minimalTimeStep(), and every event whose interval
// closes before a step's time point has occurred before that step.

#include <cstdint>
#include <ostream>

#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Plan.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora {

struct TimedSearchResult {
    SearchOutcome outcome = SearchOutcome::no_solution;
    Plan plan;                      // found: the steps in time order with their time points
    std::uint64_t nodesStored = 0;  // distinct nodes reached, the start node included
    std::uint64_t expansions = 0;   // nodes expanded, again when reached at an earlier time
    double seconds = 0.0;
    // What the node records, their index and the open stack held at the end, counted from
    // their sizes: the timed search only grows them.
    std::uint64_t peakBytesHeld = 0;
};

// Checks the intervals as search() does (the same lines and "No solution found!" on `out`,
// outcome inconsistent_intervals). Then searches depth first, successors in the order of
// search(). A node (state and progress in every chain) keeps the earliest time at which it
// was reached and is expanded again only when reached earlier: a later arrival can do
// nothing an earlier one cannot, so no_solution means that no timed plan over the chains
// exists. limits.maxStoredNodes bounds the distinct nodes; onProgress is called as by
// searchPlan (bytesHeld is not counted and stays 0).
TimedSearchResult searchTimedPlan(const TemporalInstance& instance, const SearchLimits& limits, std::ostream& out);

// A node limit under which the timed search of this instance holds at most half of the
// available memory (its nodes cost more than those of searchPlan).
std::uint64_t defaultTimedNodeLimit(const TemporalInstance& instance);

}  // namespace tempora

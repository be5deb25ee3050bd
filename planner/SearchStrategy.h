#pragma once

// How searchPlan carries out its search: when the exploration by layers joins the depth-first
// search and where it runs. Neither changes the outcome or the traces; the tests and the
// benchmarks set them to compare the two searches, to keep a search on one thread so that its
// counts are the same from run to run, and to measure the depth-first search alone.

#include <cstdint>
#include <ostream>

#include "LayeredSearch.h"
#include "tempora/instance/Property.h"
#include "tempora/instance/TemporalInstance.h"
#include "tempora/plan/Solution.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora::planner_detail {

inline constexpr std::uint64_t DEFAULT_DEPTH_FIRST_ALONE_NODES = std::uint64_t{1} << 11;

struct SearchStrategy {
    // The depth-first search runs alone until it has stored this many nodes. From then on,
    // when a node's identity fits one 64-bit word, an exploration of the whole space layer by layer
    // (the nodes with the same number of events occurred together) takes turns with it on
    // the same thread, and whichever ends first ends the search, with the same outcome and
    // Solution. An exploration by layers that would store more than maxStoredNodes nodes is
    // dropped and the depth-first search goes on alone. NO_NODE_LIMIT keeps it alone.
    std::uint64_t depthFirstAloneNodes = DEFAULT_DEPTH_FIRST_ALONE_NODES;
    // The exploration by layers runs on a thread of its own where SearchLimits::jobs allows
    // more than one thread; the Solution is the same either way, but which of the two ends
    // the search (and so nodesStored of a found plan) may change from run to run. false
    // keeps both on the calling thread, in turns, and the search deterministic.
    bool layersOnOwnThread = true;
    // The passes of the exploration by layers are split over SearchLimits::jobs threads where
    // each part gets at least this many nodes; the tests set a few, so that small spaces are
    // split too.
    std::size_t smallestPart = DEFAULT_SMALLEST_PART;
};

// The search of searchPlan with the given strategy, its traces and time points in the Solution
// that search() fills; searchPlan and search use SearchStrategy{}.
SearchResult searchPlan(const TemporalInstance& instance, Solution& solution, const SearchLimits& limits,
                        const SearchStrategy& strategy, std::ostream& out);
// The same asked a property (none: the instance's goal), as the public searchPlan with one.
SearchResult searchPlan(const TemporalInstance& instance, Solution& solution, const SearchLimits& limits,
                        const SearchStrategy& strategy, const Property* property, std::ostream& out);

}  // namespace tempora::planner_detail

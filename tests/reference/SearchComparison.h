#pragma once

// The check that the packed search gives what the reference search gives on an instance, for
// the equivalence test and its fuzz target (which draw their instances from
// tests/support/GeneratedInstances.h), and a bound on the nodes an instance can reach.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceSearch.h"
#include "SearchStrategy.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora::reference {

// A bound on the nodes a search of the instance can reach: a chain advances at most up to
// its first event without rules, and only variables some rule changes vary.
inline std::uint64_t reachableBound(const TemporalInstance& instance) {
    std::vector<EventChain> chains;
    buildEventChains(instance, chains);
    VarBitset changed;
    for (const Event& event : instance.vectOfEvents) {
        for (const CausalRule& rule : event.vectOfCausalRules) {
            changed |= rule.postConditions.positiveVarBitset | rule.postConditions.negativeVarBitset;
        }
    }
    const std::uint64_t cap = std::uint64_t{1} << 40;
    std::uint64_t bound = std::uint64_t{1} << changed.count();
    for (const EventChain& chain : chains) {
        std::uint64_t reach = 0;
        while (reach < chain.size() && !instance.event(chain[reach]).vectOfCausalRules.empty()) {
            ++reach;
        }
        bound = std::min(cap, bound * (reach + 1));
    }
    return bound;
}

inline bool sameNumber(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Empty when the packed search, with at most maxStoredNodes nodes, does what the reference
// search does (and stops with limit_reached exactly when the reference had to store more);
// otherwise what differs. With the exploration by layers joining after depthFirstAloneNodes
// nodes, a search it ends must fill the Solution of the reference's whole search, and store
// every reachable node when no plan exists; it may then end within a limit the reference
// passes.
// The search runs on `jobs` threads (SearchLimits::jobs), its passes split into parts of at
// least smallestPart nodes; its result is left in *searched when given.
inline std::string compareWithReference(
    const TemporalInstance& instance, std::uint64_t maxStoredNodes,
    std::uint64_t depthFirstAloneNodes = planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES, bool layersOnOwnThread = true,
    unsigned jobs = 0, std::size_t smallestPart = planner_detail::DEFAULT_SMALLEST_PART,
    SearchResult* searched = nullptr) {
    // Both start from the same stale record, so that what either leaves untouched shows.
    const TemporalInstance stale;
    Solution expected;
    expected.instance = &stale;
    expected.solutionFound = true;
    expected.steps.resize(1);
    expected.timePoints = {-3.0};
    Solution actual = expected;

    std::ostringstream expectedOut;
    std::size_t referenceNodes = 0;
    const bool expectedFound = referenceSearch(instance, expected, expectedOut, &referenceNodes);
    std::ostringstream actualOut;
    SearchLimits limits;
    limits.maxStoredNodes = maxStoredNodes;
    limits.jobs = jobs;
    planner_detail::SearchStrategy strategy;
    strategy.smallestPart = smallestPart;
    strategy.depthFirstAloneNodes = depthFirstAloneNodes;
    strategy.layersOnOwnThread = layersOnOwnThread;
    const SearchResult result = planner_detail::searchPlan(instance, actual, limits, strategy, actualOut);
    if (searched != nullptr) {
        *searched = result;
    }

    if (actualOut.str() != expectedOut.str()) {
        return "output differs: \"" + actualOut.str() + "\" instead of \"" + expectedOut.str() + "\"";
    }
    const bool inconsistent = expected.instance == &stale;
    if (inconsistent) {
        if (result.outcome != SearchOutcome::inconsistent_intervals) {
            return "inconsistent intervals not reported";
        }
        if (actual.instance != &stale || !actual.solutionFound || actual.steps.size() != 1 ||
            actual.timePoints.size() != 1) {
            return "the solution was touched although the intervals are inconsistent";
        }
        return "";
    }
    if (referenceNodes > maxStoredNodes && !result.endedByLayers) {
        if (result.outcome != SearchOutcome::limit_reached) {
            return "the limit of " + std::to_string(maxStoredNodes) + " nodes was not reported (reference stored " +
                   std::to_string(referenceNodes) + ")";
        }
        if (result.nodesStored != maxStoredNodes) {
            return "stopped at " + std::to_string(result.nodesStored) + " nodes, not at the limit";
        }
        if (actual.instance != &instance || actual.solutionFound || !actual.steps.empty() ||
            !actual.timePoints.empty()) {
            return "a search stopped by its limit left a solution";
        }
        return "";
    }

    const SearchOutcome wanted = expectedFound ? SearchOutcome::found : SearchOutcome::not_found;
    if (result.outcome != wanted) {
        return "outcome differs";
    }
    const bool countsDiffer = result.nodesStored != referenceNodes;
    if (result.endedByLayers && expectedFound) {
        if (result.nodesStored == 0 || result.nodesStored > maxStoredNodes) {
            return "stored " + std::to_string(result.nodesStored) + " nodes by layers";
        }
    } else if (countsDiffer) {
        return "stored " + std::to_string(result.nodesStored) + " nodes, the reference " +
               std::to_string(referenceNodes);
    }
    if (actual.instance != expected.instance || actual.solutionFound != expected.solutionFound) {
        return "solution header differs";
    }
    if (actual.steps.size() != expected.steps.size() || actual.timePoints.size() != expected.timePoints.size()) {
        return "number of steps differs: " + std::to_string(actual.steps.size()) + " instead of " +
               std::to_string(expected.steps.size());
    }
    for (std::size_t k = 0; k < expected.steps.size(); ++k) {
        const TraceBack& a = actual.steps[k];
        const TraceBack& e = expected.steps[k];
        if (a.eventId != e.eventId || a.ruleIndex != e.ruleIndex || a.previousNode != e.previousNode) {
            return "step " + std::to_string(k) + " differs";
        }
        if (!sameNumber(actual.timePoints[k], expected.timePoints[k])) {
            return "time point " + std::to_string(k) + " differs";
        }
    }
    return "";
}

}  // namespace tempora::reference

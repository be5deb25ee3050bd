#pragma once

// Instances drawn from a stream of bytes, and the check that the packed search gives what the
// reference search gives on them. The equivalence test feeds pseudo-random bytes, the fuzz
// target the fuzzer's.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceSearch.h"
#include "SearchStrategy.h"
#include "tempora/planner/SearchPlan.h"

namespace tempora::reference {

// Bytes in order, then zeros once they run out.
class ByteSource {
public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    // A value in [0, bound), bound at most 65536.
    unsigned below(unsigned bound) {
        const unsigned value = static_cast<unsigned>(byte()) | (static_cast<unsigned>(byte()) << 8);
        return bound == 0 ? 0 : value % bound;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

enum class Family : unsigned {
    mixed,       // a handful of variables and events, short chains and overlaps
    shared,      // every event in one interval, each a chain of its own
    manyRules,   // few events, each with many rules, most of them alike
    manyChains,  // more chains than one key word holds, most blocked by a rule-less event
    longChains,  // events one after another in a few chains
    unbounded,   // infinite ends, which make the minimal time step infinite
    count
};

// A prefix and a number; appended rather than added, which GCC 12 misreads (-Wrestrict) in
// optimized builds.
inline std::string numbered(const char* prefix, long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

inline std::vector<std::uint16_t> idsOf(std::uint16_t bits) {
    std::vector<std::uint16_t> ids;
    for (std::uint16_t id = 0; id < 16; ++id) {
        if ((bits >> id) & 1u) {
            ids.push_back(id);
        }
    }
    return ids;
}

// A random subset of the instance's variables.
inline std::uint16_t subsetOf(ByteSource& bytes, std::uint16_t variables, unsigned sparseness) {
    std::uint16_t bits = static_cast<std::uint16_t>(bytes.below(65536) & variables);
    for (unsigned k = 0; k < sparseness; ++k) {
        bits = static_cast<std::uint16_t>(bits & bytes.below(65536));
    }
    return bits;
}

inline CausalRule drawRule(ByteSource& bytes, std::uint16_t variables) {
    const std::uint16_t prePositive = subsetOf(bytes, variables, 1);
    std::uint16_t preNegative = subsetOf(bytes, variables, 1);
    if (bytes.below(4) != 0) {
        preNegative = static_cast<std::uint16_t>(preNegative & ~prePositive);  // else it may never apply
    }
    const std::uint16_t postPositive = subsetOf(bytes, variables, 1);
    const std::uint16_t postNegative = subsetOf(bytes, variables, 1);
    CausalRule rule;
    std::ostringstream ignored;
    rule.setRule(idsOf(prePositive), idsOf(preNegative), idsOf(postPositive), idsOf(postNegative), ignored);
    return rule;
}

inline TemporalInstance generateInstance(ByteSource& bytes) {
    const Family family = static_cast<Family>(bytes.below(static_cast<unsigned>(Family::count)));
    // Up to six variables at ids spread over 0..15 (5 is prime to 16, so the ids differ).
    const unsigned numOfVariables = 1 + bytes.below(6);
    const unsigned base = bytes.below(16);
    std::uint16_t variables = 0;
    for (unsigned k = 0; k < numOfVariables; ++k) {
        variables = static_cast<std::uint16_t>(variables | (1u << ((base + 5 * k) % 16)));
    }

    TemporalInstance instance;
    std::ostringstream ignored;
    for (std::uint16_t id : idsOf(variables)) {
        const std::string name = numbered("v", id);
        instance.mapVarNameToVarId[name] = id;
        instance.mapVarIdToVarName[id] = name;
    }

    unsigned numOfEvents = 0;
    switch (family) {
        case Family::mixed:
            numOfEvents = bytes.below(9);
            break;
        case Family::shared:
            numOfEvents = 1 + bytes.below(10);
            break;
        case Family::manyRules:
            numOfEvents = 1 + bytes.below(3);
            break;
        case Family::manyChains:
            numOfEvents = 40 + bytes.below(120);
            break;
        case Family::longChains:
            numOfEvents = 1 + bytes.below(24);
            break;
        case Family::unbounded:
            numOfEvents = 1 + bytes.below(5);
            break;
        case Family::count:
            break;
    }
    const unsigned numOfLongChains = 1 + bytes.below(3);
    const bool inconsistent = bytes.below(16) == 0;
    const double infinity = std::numeric_limits<double>::infinity();

    for (unsigned i = 0; i < numOfEvents; ++i) {
        double earliest = 0.0;
        double latest = 0.0;
        switch (family) {
            case Family::shared:
            case Family::manyChains:
                earliest = 0.0;
                latest = 10.0;
                break;
            case Family::longChains:
                earliest = static_cast<double>(i / numOfLongChains) * 2.0 + 0.5 * bytes.below(2);
                latest = earliest + 2.0 - 0.5 * bytes.below(2);
                break;
            case Family::unbounded:
                earliest = bytes.below(3) == 0 ? -infinity : 0.5 * bytes.below(7);
                latest = bytes.below(3) == 0 ? infinity : earliest + 0.25 * (1 + bytes.below(8));
                break;
            default:
                earliest = 0.5 * bytes.below(13);
                latest = earliest + 0.5 * (1 + bytes.below(8));
                break;
        }
        if (inconsistent && bytes.below(3) == 0) {
            latest = bytes.below(2) == 0 ? earliest : earliest - 1.0;
        }

        Event event;
        event.setName(numbered("E", i));
        event.setTimeInterval(earliest, latest);
        unsigned numOfRules = 0;
        switch (family) {
            case Family::shared:
                numOfRules = 1;
                break;
            case Family::manyRules:
                numOfRules = bytes.below(300);
                break;
            case Family::manyChains:
                numOfRules = bytes.below(8) == 0 ? 1 + bytes.below(2) : 0;
                break;
            default:
                numOfRules = bytes.below(4);
                break;
        }
        std::vector<CausalRule> drawn;
        for (unsigned r = 0; r < numOfRules; ++r) {
            // Many rules of one event repeat a few shapes, so that successors coincide.
            if (!drawn.empty() && bytes.below(4) != 0) {
                event.addCausalRule(drawn[bytes.below(static_cast<unsigned>(drawn.size()))]);
            } else {
                drawn.push_back(drawRule(bytes, variables));
                event.addCausalRule(drawn.back());
            }
        }
        instance.vectOfEvents.push_back(event);
    }

    const unsigned goalKind = bytes.below(8);
    std::uint16_t goalPositive = subsetOf(bytes, variables, 0);
    std::uint16_t goalNegative = static_cast<std::uint16_t>(subsetOf(bytes, variables, 1) & ~goalPositive);
    if (goalKind == 0) {
        goalPositive = goalNegative = 0;  // holds from the start
    } else if (goalKind == 1 && goalPositive != 0) {
        goalNegative = static_cast<std::uint16_t>(goalNegative | (goalPositive & (~goalPositive + 1)));  // never holds
    }
    instance.goal.setConditions(idsOf(goalPositive), idsOf(goalNegative), ignored);
    instance.initialState.setVariablesTrue(idsOf(subsetOf(bytes, variables, 0)), ignored);
    return instance;
}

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
inline std::string compareWithReference(
    const TemporalInstance& instance, std::uint64_t maxStoredNodes,
    std::uint64_t depthFirstAloneNodes = planner_detail::DEFAULT_DEPTH_FIRST_ALONE_NODES,
    bool layersOnOwnThread = true) {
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
    planner_detail::SearchStrategy strategy;
    strategy.depthFirstAloneNodes = depthFirstAloneNodes;
    strategy.layersOnOwnThread = layersOnOwnThread;
    const SearchResult result = planner_detail::searchPlan(instance, actual, limits, strategy, actualOut);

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

    const SearchOutcome wanted = expectedFound ? SearchOutcome::found : SearchOutcome::no_solution;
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

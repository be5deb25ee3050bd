#pragma once

// The nodes of the planner's search and the step that first reached each.

#include <cstdint>
#include <vector>

#include "tempora/instance/SystemState.h"
#include "tempora/plan/EventChains.h"

namespace tempora {

// A state together with how many events of every chain have occurred.
struct SearchNode {
    SystemState systemState;
    std::vector<std::uint32_t> chainProgress;

    // States first (as unsigned numbers, bit i weighing 2^i), then progress element by
    // element; when one progress is a prefix of the other, the shorter is less.
    bool operator<(const SearchNode& other) const;
    bool operator==(const SearchNode& other) const;
    bool operator!=(const SearchNode& other) const { return !(*this == other); }
};

// The step by which a node was first reached.
struct TraceBack {
    SearchNode previousNode;
    EventId eventId;
    std::uint16_t ruleIndex = 0;
    // The step applied none of its event's rules (a run's step where none held); ruleIndex
    // is then unused.
    bool noRuleApplied = false;
};

}  // namespace tempora

#pragma once

#include <cstdint>
#include <vector>

#include "instance/SystemState.h"

namespace tempora {

// Event ids, in increasing order, whose intervals follow one another.
using EventChain = std::vector<std::uint32_t>;

// A state together with how many events of every chain have occurred.
struct SearchNode {
    SystemState systemState;
    std::vector<std::uint32_t> chainProgress;

    // States first (as unsigned numbers, bit i weighing 2^i), then progress element by
    // element over the length of the left operand.
    bool operator<(const SearchNode& other) const;
    bool operator==(const SearchNode& other) const;
    bool operator!=(const SearchNode& other) const { return !(*this == other); }
};

// The step by which a node was first reached.
struct TraceBack {
    SearchNode previousNode;
    std::uint32_t eventId = 0;
    std::uint16_t ruleIndex = 0;
};

}  // namespace tempora

#pragma once

#include <cstdint>
#include <vector>

namespace tempora::planner_detail {

// Sorts one-word entries by their bits under identity (its low bits), least significant
// digit first (a radix sort, memory read and written in order), then keeps one entry per
// identity, the largest: the bits above the identity rank the entries of one node. scratch
// is the other half of the sort; both keep their capacity for the next call.
void sortAndMerge(std::vector<std::uint64_t>& entries, std::vector<std::uint64_t>& scratch, std::uint64_t identity);

}  // namespace tempora::planner_detail

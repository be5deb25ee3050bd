#pragma once

#include <cstddef>
#include <ostream>

#include "tempora/planner/Planner.h"

namespace tempora::reference {

// A depth-first search over (state, progress in every chain) kept in a std::map, with
// search()'s contract: the same Solution and the same messages on `out`, so that the packed
// search can be held against it. storedNodes, when given, receives the number of nodes the
// search had entered when it stopped (0 when the intervals are inconsistent).
bool referenceSearch(const TemporalInstance& instance, Solution& solution, std::ostream& out,
                     std::size_t* storedNodes = nullptr);

}  // namespace tempora::reference

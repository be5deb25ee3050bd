#pragma once

#include <cstddef>
#include <iostream>

#include "tempora/planner/Planner.h"

namespace tempora::reference {

// Solver::search as it was before the packed search: the same contract, the same Solution.
// storedNodes, when given, receives the number of nodes the search had entered when it
// stopped (0 when the intervals are inconsistent).
bool referenceSearch(const TemporalInstance& instance, Solution& solution, std::ostream& out = std::cout,
                     std::size_t* storedNodes = nullptr);

}  // namespace tempora::reference

#pragma once

#include <iostream>

#include "simulation/Solver.h"

namespace tempora::reference {

// Solver::search as it was before the packed search: the same contract, the same Solution.
bool referenceSearch(const TemporalInstance& instance, Solution& solution, std::ostream& out = std::cout);

}  // namespace tempora::reference

#pragma once

// The packed search before its one-word fast path, for the benchmark only: the same results
// as tempora::searchPlan, measured beside it.

#include <ostream>

#include "tempora/planner/SearchPlan.h"

namespace tempora::previous {

SearchResult previousSearchPlan(const TemporalInstance& instance, Solution& solution, const SearchLimits& limits,
                                std::ostream& out);

}  // namespace tempora::previous

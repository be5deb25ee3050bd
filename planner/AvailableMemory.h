#pragma once

// The memory a search may plan for: the default node limits of the searches hold at most
// half of it.

#include <cstdint>

#include "tempora/util/SystemMemory.h"

namespace tempora::planner_detail {

// Bytes of memory available to a new allocation (see probeAvailableMemory).
inline std::uint64_t availableMemoryBytes() { return probeAvailableMemory(); }

}  // namespace tempora::planner_detail

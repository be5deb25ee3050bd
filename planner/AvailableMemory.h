#pragma once

// The memory a search may plan for: the default node limits of the searches hold at most
// half of it.

#include <cstdint>

namespace tempora::planner_detail {

// Bytes of memory available to a new allocation: MemAvailable of /proc/meminfo, else the
// free physical pages, else 1 GiB.
std::uint64_t availableMemoryBytes();

}  // namespace tempora::planner_detail

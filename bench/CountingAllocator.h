#pragma once

// Counts what the global operator new hands out in this executable: the allocator's usable
// size of every live block (so its rounding is included, its headers are not).

#include <cstddef>

namespace tempora::bench {

std::size_t liveBytes();
std::size_t allocationCount();
// Starts a new peak: from now on peakBytes() is the most bytes live at once.
void resetPeak();
std::size_t peakBytes();

}  // namespace tempora::bench
